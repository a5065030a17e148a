// Walking pixmaps piece by piece, walker sets, and transfers to 32-bit
// bitmap pixels.
#include <gtest/gtest.h>

#include <vector>

#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CPixmapWalker.h"

namespace Tarvo {
namespace {

// Geometry of a pixmap cut into 64 x 64 tiles (no memory), for the piece
// arithmetic of the walkers.
class TiledGeometry : public CPixmap {
 public:
  // Only the size varies; tile size, depth and plane count are fixed, which keeps the expected
  // pieces easy to compute.
  TiledGeometry(std::int32_t width, std::int32_t height) : fWidth(width), fHeight(height) {}
  void GetOrigin(CPointL& o) const override { o = CPointL{0, 0}; }
  void SetOrigin(const CPointL&) override {}
  void SetOrigin(std::int32_t, std::int32_t) override {}
  void GetBounds(CRectL& b) const override { b = CRectL(0, 0, fWidth, fHeight); }
  void GetSize(CPointL& s) const override { s = CPointL{fWidth, fHeight}; }
  std::int32_t GetWidth() const override { return fWidth; }
  std::int32_t GetHeight() const override { return fHeight; }
  std::int32_t GetPlaneCount() const override { return 1; }
  std::int32_t GetDepth() const override { return 8; }
  std::int32_t GetPixelBytes() const override { return 1; }
  std::int32_t GetRowBits() const override { return 64 * 8; }
  std::int32_t GetRowBytes() const override { return 64; }
  // With a single plane the plane index is 0, so a plane offset is 0 whatever size is given here.
  std::int32_t GetPlaneBits() const override { return 0; }
  std::int32_t GetPlaneBytes() const override { return 0; }
  std::int32_t GetTileWidth() const override { return 64; }
  std::int32_t GetTileHeight() const override { return 64; }
  // Takes a tile index, not a pixel: column 2 starts at x = 128. GetTileColumn goes the other way,
  // and x = 129 gives column 2 with offset 1.
  std::int32_t GetTileLeft(std::int32_t c) const override { return c * 64; }
  std::int32_t GetTileTop(std::int32_t r) const override { return r * 64; }
  // Division rounds toward zero, so this holds for x from 0 up; -10 would land in column 0. The
  // bounds start at 0, so an area clipped to them stays in range.
  std::int32_t GetTileColumn(std::int32_t x) const override { return x / 64; }
  std::int32_t GetTileRow(std::int32_t y) const override { return y / 64; }
  std::int32_t GetTileOffsetX(std::int32_t x) const override { return x % 64; }
  std::int32_t GetTileOffsetY(std::int32_t y) const override { return y % 64; }
  std::int64_t GetBitOffset(std::int32_t x, std::int32_t y) const override { return (y * 64 + x) * 8; }
  // Correct for coordinates within one tile, whose rows are 64 bytes: (30, 40) gives 40 * 64 + 30
  // = 2590. GetBitOffset is eight times that.
  std::int64_t GetByteOffset(std::int32_t x, std::int32_t y) const override { return y * 64 + x; }
  void SetSize(std::int32_t, std::int32_t) override {}
  using CPixmap::GetBounds;
  using CPixmap::GetOrigin;
  using CPixmap::GetSize;
  using CPixmap::SetSize;

 private:
  std::int32_t fWidth, fHeight;
};

TEST(PixmapWalkerTest, PiecesOfATiledAreaAndOrders) {
  TiledGeometry tiled(256, 256);
  // The area is 100 x 100 and right and bottom are exclusive, so its last column is 129, in tile
  // column 2. The widths are 64 - 30 = 34, a full 64, and 130 - 128 = 2; the heights are 24, 64
  // and 12 in the same way.
  CPixmapWalker w(&tiled, CRectL(30, 40, 130, 140), 0, -1);
  EXPECT_EQ(w.GetTileColumns(), 3);
  EXPECT_EQ(w.GetTileRows(), 3);
  EXPECT_EQ(w.GetColumnWidth(0), 34);
  EXPECT_EQ(w.GetColumnWidth(1), 64);
  EXPECT_EQ(w.GetColumnWidth(2), 2);
  EXPECT_EQ(w.GetRowHeight(0), 24);
  EXPECT_EQ(w.GetRowHeight(1), 64);
  EXPECT_EQ(w.GetRowHeight(2), 12);
  // The walker starts before the first piece, so a step must succeed before GetPiece is asked.
  ASSERT_TRUE(w.Next());
  EXPECT_EQ(w.GetPiece(), CRectL(30, 40, 64, 64));
  EXPECT_EQ(w.GetPieceOffset(), (CPointL{30, 40}));

  // On a grid of 3 x 3 pieces four corners are enough to tell the orders apart: the first three
  // show the inner direction and the fourth shows where the next line starts.
  struct Order {
    const char* name;
    // A member pointer lets one loop run every order on the same walker.
    bool (CPixmapWalker::*step)(bool);
    std::vector<CPointL> firstPieces;  // top-left corners of the first four
  };
  // The first direction in a name is the inner one: NextDownRight goes down a column and then one
  // column to the right. Plain Next goes right, then down.
  const Order orders[] = {
      {"Next", &CPixmapWalker::Next, {{30, 40}, {64, 40}, {128, 40}, {30, 64}}},
      {"NextRightUp", &CPixmapWalker::NextRightUp, {{30, 128}, {64, 128}, {128, 128}, {30, 64}}},
      {"NextLeftDown", &CPixmapWalker::NextLeftDown, {{128, 40}, {64, 40}, {30, 40}, {128, 64}}},
      {"NextLeftUp", &CPixmapWalker::NextLeftUp, {{128, 128}, {64, 128}, {30, 128}, {128, 64}}},
      {"NextDownRight", &CPixmapWalker::NextDownRight, {{30, 40}, {30, 64}, {30, 128}, {64, 40}}},
      {"NextDownLeft", &CPixmapWalker::NextDownLeft, {{128, 40}, {128, 64}, {128, 128}, {64, 40}}},
      {"NextUpRight", &CPixmapWalker::NextUpRight, {{30, 128}, {30, 64}, {30, 40}, {64, 128}}},
      {"NextUpLeft", &CPixmapWalker::NextUpLeft, {{128, 128}, {128, 64}, {128, 40}, {64, 128}}},
  };
  for (const Order& o : orders) {
    // The walker has been stepped before, above or in the previous round, and must stand before
    // the first piece again.
    w.Rewind();
    int pieces = 0;
    std::int64_t pixels = 0;
    while ((w.*o.step)(false)) {
      const CRectL p = w.GetPiece();
      if (pieces < 4) {
        EXPECT_EQ((CPointL{p.left, p.top}), o.firstPieces[std::size_t(pieces)]) << o.name << " " << pieces;
      }
      // The areas must add up to the whole 100 x 100, so together with the count of 9 a skipped or
      // repeated piece would show. The product is taken in 64 bits.
      pixels += std::int64_t(p.right - p.left) * (p.bottom - p.top);
      ++pieces;
    }
    EXPECT_EQ(pieces, 9) << o.name;
    EXPECT_EQ(pixels, 100 * 100) << o.name;
    EXPECT_FALSE((w.*o.step)(false)) << o.name;  // stays outside
  }

  // A basic pixmap is one piece whatever the area; clipped to the bounds.
  CMemoryPixmap basic(8, 500, 300, 2, 4, 0);
  // The area is cut to x 0 to 490 and y 100 to 300, and the walk starts at plane 1.
  CPixmapWalker b(&basic, CRectL(-10, 100, 490, 900), 1, -1);
  EXPECT_TRUE(b.IsOnePiece());
  EXPECT_EQ(b.GetArea(), CRectL(0, 100, 490, 300));
  ASSERT_TRUE(b.Next());
  // The offsets count from the piece's corner at (0, 100), so 5 and 1 mean x = 5 in row 101. Plane
  // 1 starts after 500 * 300 bytes.
  CPixelBuffer& d = b.DescribePiece(5, 1, 0, 0);
  EXPECT_EQ(d.GetPlane(0), basic.GetBaseAddress() + 500 * 300 + 101 * 500 + 5);
  EXPECT_FALSE(b.Next());
}

TEST(PixmapWalkerTest, SetsPairEqualSizedAreas) {
  CMemoryPixmap a(8, 60, 50, 1, 4, 0), b(8, 50, 50, 1, 4, 0), c(8, 60, 50, 3, 4, 0);
  CPixmapWalkerSet set(&a, a.GetBounds(), 0, -1, &b, b.GetBounds(), 0, -1);
  EXPECT_EQ(set.GetStepCount(), 1u);  // 50 x 50 beside 60 x 50: left out
  // This area is as large as the first one, so it joins as step 1. It covers plane 2 of c alone.
  set.Add(&c, CRectL(0, 0, 60, 50), 2, 1);
  ASSERT_EQ(set.GetStepCount(), 2u);
  int calls = 0;
  // The callback captures nothing, so the counter reaches it through the data pointer and the base
  // address of c through the step's pixmap. Both pixmaps are basic, one piece each, so there is a
  // single call.
  set.Run(
      [](CPixmapWalkerSet& s, void* data) {
        ++*static_cast<int*>(data);
        // Step 1 is c and not the rejected b; its plane 2 starts after two planes of 60 * 50
        // bytes.
        EXPECT_EQ(s.Step(1).Descriptor().GetPlane(0),
                  static_cast<CMemoryPixmap*>(s.Step(1).GetPixmap())->GetBaseAddress() + 2 * 60 * 50);
        return true;
      },
      &calls);
  EXPECT_EQ(calls, 1);
}

TEST(PixmapWalkerTest, TransfersGivePremultipliedBgra) {
  CMemoryPixmap out(32, 2, 1, 1, 4, 0);
  // Read as little-endian words, the bytes B, G, R, A become 0xAARRGGBB.
  std::uint32_t* px = reinterpret_cast<std::uint32_t*>(out.GetBaseAddress());
  struct Case {
    int planes;
    std::vector<std::uint8_t> samples;     // plane by plane, 2 pixels each
    std::uint32_t before, pixel0, pixel1;  // as 0xAARRGGBB
  };
  // Four planes are colour and alpha: red 255 with alpha 128 gives 0x80 in both bytes. Three
  // planes have no alpha, so the top byte keeps the 0x77 already there. Two planes are grey and
  // alpha: 200 spreads as 0xC8, and alpha 0 clears the pixel.
  const Case cases[] = {
      {4, {255, 10, 0, 20, 0, 30, 128, 255}, 0, 0x80800000u, 0xFF0A141Eu},
      {3, {1, 4, 2, 5, 3, 6}, 0x77000000u, 0x77010203u, 0x77040506u},
      {2, {200, 100, 255, 0}, 0, 0xFFC8C8C8u, 0x00000000u},
  };
  for (const Case& c : cases) {
    CMemoryPixmap in(8, 2, 1, c.planes, 4, 0);
    for (int p = 0; p < c.planes; ++p)
      for (int x = 0; x < 2; ++x) in.GetBaseAddress()[p * 4 + x] = c.samples[std::size_t(p * 2 + x)];
    // Set anew for each case, because out is shared and the three-plane case depends on the old
    // top byte.
    px[0] = px[1] = c.before;
    TransferToBitmap(in, in.GetBounds(), out, out.GetBounds());
    EXPECT_EQ(px[0], c.pixel0) << c.planes;
    EXPECT_EQ(px[1], c.pixel1) << c.planes;
  }
  CMemoryPixmap grey(8, 2, 1, 1, 4, 0), eight(8, 2, 1, 1, 4, 0);
  grey.GetBaseAddress()[0] = 0;
  grey.GetBaseAddress()[1] = 200;
  // From one plane to an 8-bit pixmap the samples are inverted: 0 becomes 255 and 200 becomes 55.
  TransferToBitmap(grey, grey.GetBounds(), eight, eight.GetBounds());
  EXPECT_EQ(eight.GetBaseAddress()[0], 255);
  EXPECT_EQ(eight.GetBaseAddress()[1], 55);
  // A mask over colour already there.
  CMemoryPixmap mask(8, 2, 1, 1, 4, 0);
  mask.GetBaseAddress()[0] = 128;
  mask.GetBaseAddress()[1] = 255;
  px[0] = px[1] = 0x00FF8040u;
  // The mask scales the colour in place and becomes the top byte: under 128, 0xFF gives 0x80, 0x80
  // gives 0x40 and 0x40 gives 0x20. Under 255 the colour stays as it was.
  TransferMaskToBitmap(mask, mask.GetBounds(), out, out.GetBounds());
  EXPECT_EQ(px[0], 0x80804020u);
  EXPECT_EQ(px[1], 0xFFFF8040u);

  std::uint32_t seed = 1;
  // The value for a given seed is fixed, so a change to the generator's arithmetic shows here.
  EXPECT_EQ(noise_random(seed), 16838);
}

}  // namespace
}  // namespace Tarvo
