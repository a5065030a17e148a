// The data-movement primitives and their pixmap drivers.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/PixelPrimitives.h"

namespace Tarvo {
namespace pixel_primitives_test {
namespace {

// Runs the plane primitives and their pixmap drivers on pixmaps of a few bytes, so that each
// expected value can be worked out by hand. Number usually fills the storage with a running count,
// which makes a misplaced sample visible, and the result is compared through Bytes, Samples or
// direct offsets into the storage. The Pixmap... drivers take pixmaps; the Pix... functions take
// CPixelBuffer descriptions filled in by Describe. Those descriptions point into the pixmap's own
// bytes, so results are read back from the pixmap.
std::vector<std::uint8_t> Bytes(const CMemoryPixmap& p) {
  return std::vector<std::uint8_t>(p.GetBaseAddress(), p.GetBaseAddress() + p.GetStorageLength());
}

// The samples only, without the padding at the end of each row.
std::vector<std::uint8_t> Samples(const CMemoryPixmap& p) {
  std::vector<std::uint8_t> out;
  // Bytes of a row that hold samples: 5 pixels of 8 bits use 5 of the 8 bytes in a 4-aligned row.
  const std::size_t used = std::size_t(p.GetWidth()) * p.GetDepth() / 8;
  // Planes follow one another without a gap, so the rows of all planes can be walked as one run.
  for (int row = 0; row < p.GetHeight() * p.GetPlaneCount(); ++row)
    out.insert(out.end(), p.GetBaseAddress() + row * p.GetRowBytes(),
               p.GetBaseAddress() + row * p.GetRowBytes() + used);
  return out;
}

void Number(CMemoryPixmap& p, int start) {
  // The count wraps from 255 to 0; the 96 bytes used below stay distinct within one pixmap.
  std::iota(p.GetBaseAddress(), p.GetBaseAddress() + p.GetStorageLength(), static_cast<std::uint8_t>(start));
}

TEST(PixelPrimitivesTest, CopySwapFillAndInvertDrivers) {
  // Rows are 5 bytes padded to 8, so a plane takes 24 bytes and the whole pixmap 96. The offsets
  // below are plane * 24 + y * 8 + x.
  CMemoryPixmap a(8, 5, 3, 4, 4, 0), b(8, 5, 3, 4, 4, 0);
  Number(a, 0);
  Number(b, 100);
  PixmapCopy(a, b, 0, -1, 0, -1);
  EXPECT_EQ(Samples(a), Samples(b));

  // One destination plane from source plane 3.
  Number(a, 0);
  PixmapCopy(a, b, 0, 1, 3, -1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(a.GetBaseAddress()[y * 8 + x], b.GetBaseAddress()[3 * 24 + y * 8 + x]);
  EXPECT_EQ(a.GetBaseAddress()[24], 24);  // plane 1 untouched

  // Both sides are saved first, because the swap overwrites both.
  const auto before = Bytes(a), other = Bytes(b);
  PixmapSwap(a, b);
  for (int i = 0; i < 4 * 24; ++i) {
    // Columns 5 to 7 are row padding, which the swap is not held to.
    if (i % 8 >= 5) continue;
    EXPECT_EQ(a.GetBaseAddress()[i], other[std::size_t(i)]);
    EXPECT_EQ(b.GetBaseAddress()[i], before[std::size_t(i)]);
  }

  const std::uint8_t values[2] = {7, 9};
  // Right and bottom are exclusive: the area is x 1 and 2 of row 1. The two values go to planes 2
  // and 3 in turn, 7 and then 9.
  PixmapFillArea(a, CRectL(1, 1, 3, 2), values, 2, 2);
  EXPECT_EQ(a.GetBaseAddress()[2 * 24 + 8 + 1], 7);
  EXPECT_EQ(a.GetBaseAddress()[3 * 24 + 8 + 2], 9);
  // x = 3 is the first pixel past the right edge and still holds the value swapped in from b.
  EXPECT_NE(a.GetBaseAddress()[3 * 24 + 8 + 3], 9);

  CMemoryPixmap words(16, 2, 1, 1, 4, 0);
  std::memset(words.GetBaseAddress(), 0, 4);
  PixmapInvert(words);
  EXPECT_EQ(reinterpret_cast<std::uint16_t*>(words.GetBaseAddress())[1], 65535);
  CMemoryPixmap floats(32, 1, 1, 1, 4, 0);
  const float one = 1.0f;
  std::memcpy(floats.GetBaseAddress(), &one, 4);
  PixmapInvert(floats);
  std::uint32_t bits;
  std::memcpy(&bits, floats.GetBaseAddress(), 4);
  // A 32-bit sample is inverted bit by bit, not as 1 - x: 1.0f is 0x3F800000 and must become its
  // complement, where 1 - x would give 0.
  EXPECT_EQ(bits, ~0x3F800000u);

  // Depths without primitives are left alone.
  for (int depth : {64, 4}) {
    CMemoryPixmap odd(depth, 3, 2, 1, 4, 0), src(depth, 3, 2, 1, 4, 0);
    // Different non-zero starts mean that a copy, fill, invert or swap that did run would change
    // odd.
    Number(odd, 1);
    Number(src, 50);
    const auto kept = Bytes(odd);
    const std::uint8_t v[8] = {};
    PixmapCopy(odd, src, 0, -1, 0, -1);
    PixmapFill(odd, v, 0, -1);
    PixmapInvert(odd);
    PixmapSwap(odd, src);
    EXPECT_EQ(Bytes(odd), kept) << depth;
  }
}

TEST(PixelPrimitivesTest, FramesAndEdges) {
  // With alignment 1 the rows have no padding, so the 20 bytes listed below are exactly the 5 x 4
  // image.
  CMemoryPixmap p(8, 5, 4, 1, 1, 0);
  CPixelBuffer d;
  p.Describe(d);
  const CRectL outer(0, 0, 5, 4), inner(1, 1, 3, 2);
  Number(p, 10);
  const auto numbered = Bytes(p);
  // With inner equal to outer no pixel lies outside, so neither call may write, and the fill gets
  // by with null values.
  PixFillOutside8(d, outer, outer, nullptr);
  PixExtendEdges8(d, outer, outer);
  EXPECT_EQ(Bytes(p), numbered);

  const std::uint8_t zero[1] = {0};
  // The inner rectangle is x 1 and 2 of row 1, bytes 6 and 7, which keep their numbers 16 and 17.
  PixFillOutside8(d, outer, inner, zero);
  EXPECT_EQ(Bytes(p), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 16, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  p.GetBaseAddress()[6] = 1;
  p.GetBaseAddress()[7] = 2;
  // Each outside pixel takes the nearest inside one: columns 0 and 1 become 1, columns 2 to 4
  // become 2, and the rows above and below repeat that row.
  PixExtendEdges8(d, outer, inner);
  EXPECT_EQ(Bytes(p), (std::vector<std::uint8_t>{1, 1, 2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 2, 2}));
  // The inner rectangle is now the last pixel alone, a 2, which spreads over everything.
  PixExtendEdges8(d, outer, CRectL(4, 3, 5, 4));
  EXPECT_EQ(Bytes(p), std::vector<std::uint8_t>(20, 2));
}

TEST(PixelPrimitivesTest, PackingUnpackingAndReversal) {
  // Rows are padded to 4 bytes, so plane 1 starts at byte 4.
  CMemoryPixmap two(8, 1, 1, 2, 4, 0);
  two.GetBaseAddress()[0] = 90;
  two.GetBaseAddress()[4] = 200;
  CMemoryPixmap out(32, 1, 1, 1, 4, 0);
  std::uint32_t pixel;
  PixmapPack(out, two);
  std::memcpy(&pixel, out.GetBaseAddress(), 4);
  // One colour plane is repeated in red, green and blue: 90 is 0x5A. The second plane, 200 or
  // 0xC8, reaches the top byte only through PixmapPackOpaque.
  EXPECT_EQ(pixel, 0x005A5A5Au);
  PixmapPackOpaque(out, two);
  std::memcpy(&pixel, out.GetBaseAddress(), 4);
  EXPECT_EQ(pixel, 0xC85A5A5Au);

  CMemoryPixmap rgba(8, 1, 1, 4, 4, 0);
  for (int p = 0; p < 4; ++p) rgba.GetBaseAddress()[p * 4] = static_cast<std::uint8_t>(p + 1);
  PixmapPackOpaque(out, rgba);
  std::memcpy(&pixel, out.GetBaseAddress(), 4);
  EXPECT_EQ(pixel, 0x04010203u);
  // Reversal swaps the order of the four bytes in a pixel, so doing it twice restores the pixel.
  PixmapReverse(out);
  std::memcpy(&pixel, out.GetBaseAddress(), 4);
  EXPECT_EQ(pixel, 0x03020104u);
  PixmapReverse(out);
  std::memcpy(&pixel, out.GetBaseAddress(), 4);
  EXPECT_EQ(pixel, 0x04010203u);

  CMemoryPixmap mask(8, 1, 1, 1, 4, 0), planes(8, 1, 1, 4, 4, 0);
  mask.GetBaseAddress()[0] = 128;
  CPixelBuffer dst, pixels, m;
  planes.Describe(dst);
  out.Describe(pixels);
  mask.Describe(m);
  // The fourth plane comes from the mask, 128, and not from the pixel's own top byte, which is 4.
  PixUnpackRGBMask(dst, pixels, m);
  EXPECT_EQ(planes.GetBaseAddress()[0], 1);
  EXPECT_EQ(planes.GetBaseAddress()[8], 3);
  EXPECT_EQ(planes.GetBaseAddress()[12], 128);
  const CBlendTable& table = *GetBlendTableService().Get(true);
  // Byte 2 is red in a little-endian 0xAARRGGBB word. Red 255 under mask 128 then gives 128.
  out.GetBaseAddress()[2] = 255;
  PixUnpackRGBMaskPremultiplied(dst, pixels, m, table);
  EXPECT_EQ(planes.GetBaseAddress()[0], 128);

  CMemoryPixmap fan(8, 2, 1, 3, 4, 0), one(8, 2, 1, 1, 4, 0);
  one.GetBaseAddress()[0] = 5;
  one.GetBaseAddress()[1] = 6;
  CPixelBuffer f, o;
  fan.Describe(f);
  one.Describe(o);
  PixFanOut3(f, o);
  // Byte 9 is x = 1 in plane 2, so the last of the three planes was written too.
  EXPECT_EQ(fan.GetBaseAddress()[9], 6);
  // Source and destination are the same buffer, so the inversion must work in place: 5 becomes
  // 250.
  PixInvertCopy8(o, o);
  EXPECT_EQ(one.GetBaseAddress()[0], 250);
}

}  // namespace
}  // namespace pixel_primitives_test
}  // namespace Tarvo
