/*
 * Checks that wz_image stores, views, fills and shares 16-bit pixels correctly. Most tests start
 * from PatternImage, which writes a value computed from row, column and plane, and then compare
 * what Read copies back with Pattern at the coordinates the pixel should have come from. Views are
 * checked by moving those coordinates, fills by looking on both sides of an edge, and sharing by
 * writing through one image and reading through another.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_orientation.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_image.h"

namespace tiled_image_test {

namespace {

// A whole-image buffer of 16-bit samples, planes interleaved.
struct Pixels {
  // The product is widened to 64 bits before multiplying. buffer.fData points into samples, so a
  // Pixels may be moved, which carries the vector's storage along, but a copy's buffer would still
  // point at the original's samples.
  Pixels(const dng_int_rect& area, uint32 planes) : samples(uint64(area.Height()) * area.Width() * planes) {
    buffer.fArea = area;
    buffer.fPlanes = planes;
    buffer.fColStep = int32(planes);
    buffer.fRowStep = int32(area.Width() * planes);
    buffer.fPlaneStep = 1;
    buffer.fPixelType = ttShort;
    buffer.fPixelSize = 2;
    buffer.fData = samples.data();
  }
  uint16 At(int32 r, int32 c, uint32 p = 0) { return *buffer.DirtyPixel_T<uint16>(r, c, p); }

  std::vector<uint16> samples;
  dng_pixel_buffer buffer;
};

// The largest value used here, at (699, 499, 2), is 4893 + 6487 + 2000 + 1 = 13381, so nothing
// wraps at 16 bits. No pixel is 0, which tells written pixels from cleared ones. Moving 13 rows
// down and 7 columns left gives the same value.
uint16 Pattern(int32 r, int32 c, uint32 p) { return static_cast<uint16>(r * 7 + c * 13 + p * 1000 + 1); }

std::unique_ptr<wz_image> PatternImage(int32 rows, int32 columns, uint32 planes) {
  auto image = std::make_unique<wz_image>(dng_int_rect(0, 0, rows, columns), planes, ttShort, gDefaultDNGAllocator);
  Pixels pixels(image->Bounds(), planes);
  for (int32 r = 0; r < rows; ++r)
    for (int32 c = 0; c < columns; ++c)
      for (uint32 p = 0; p < planes; ++p) *pixels.buffer.DirtyPixel_T<uint16>(r, c, p) = Pattern(r, c, p);
  image->Put(pixels.buffer);
  return image;
}

Pixels Read(const dng_image& image) {
  Pixels pixels(image.Bounds(), image.Planes());
  image.Get(pixels.buffer);
  return pixels;
}

TEST(TiledImageTest, PutAndGetRoundTrip) {
  auto image = PatternImage(700, 500, 3);
  Pixels pixels = Read(*image);
  for (int32 r = 0; r < 700; r += 37)
    for (int32 c = 0; c < 500; c += 29)
      for (uint32 p = 0; p < 3; ++p) ASSERT_EQ(pixels.At(r, c, p), Pattern(r, c, p)) << r << "," << c;
  EXPECT_TRUE(image->IsDefined(image->Bounds()));
  // An empty area is refused at construction.
  EXPECT_THROW(wz_image(dng_int_rect(), 1, ttShort, gDefaultDNGAllocator), dng_exception);
}

TEST(TiledImageTest, TrimAndRotateOnlyChangeTheView) {
  auto image = PatternImage(300, 200, 1);
  image->Trim(image->Bounds());
  EXPECT_EQ(Read(*image).At(299, 199), Pattern(299, 199, 0));
  // Trimming moves the origin: the view starts at (0, 0) again, so view pixel (99, 159) is stored
  // pixel (10 + 99, 20 + 159) = (109, 179).
  image->Trim(dng_int_rect(10, 20, 110, 180));
  EXPECT_EQ(image->Bounds(), dng_int_rect(0, 0, 100, 160));
  EXPECT_EQ(Read(*image).At(0, 0), Pattern(10, 20, 0));
  EXPECT_EQ(Read(*image).At(99, 159), Pattern(109, 179, 0));

  // Each orientation against where its pixels come from in the stored image.
  for (uint32 code = 1; code < 8; ++code) {
    const dng_orientation o = dng_orientation::FromCode(code);
    // A fresh image for each code, because Rotate adds to the rotation already there, as the two
    // half turns at the end show.
    auto rotated = PatternImage(300, 200, 1);
    rotated->Rotate(o);
    const bool transposed = o.FlipDiagonal();
    EXPECT_EQ(rotated->Bounds(), transposed ? dng_int_rect(0, 0, 200, 300) : dng_int_rect(0, 0, 300, 200)) << code;
    Pixels pixels = Read(*rotated);
    for (int32 r = 0; r < int32(rotated->Height()); r += 13) {
      for (int32 c = 0; c < int32(rotated->Width()); c += 11) {
        // MapToStore turns a one-pixel view area into its stored area, whose top left corner gives
        // the Pattern coordinates. This ties Get to MapToStore; the fixed coordinates below check
        // the direction independently.
        const dng_int_rect s = rotated->MapToStore(dng_int_rect(r, c, r + 1, c + 1));
        ASSERT_EQ(pixels.At(r, c), Pattern(s.t, s.l, 0)) << code << ": " << r << "," << c;
      }
    }
    if (transposed && !o.FlipHorizontal() && !o.FlipVertical()) {
      EXPECT_EQ(pixels.At(5, 7), Pattern(7, 5, 0));
    }
  }
  auto turned = PatternImage(300, 200, 1);
  turned->Rotate(dng_orientation::FromCode(dng_orientation::kRotate180));
  EXPECT_EQ(Read(*turned).At(0, 0), Pattern(299, 199, 0));
  turned->Rotate(dng_orientation::FromCode(dng_orientation::kRotate180));
  EXPECT_EQ(Read(*turned).At(0, 0), Pattern(0, 0, 0));
}

TEST(TiledImageTest, ConstantFillsSetExactlyTheirArea) {
  auto image = PatternImage(700, 500, 1);
  // Areas exclude their bottom and right edges, so (9, 9) is the last pixel filled and its
  // neighbours below and to the right keep the pattern.
  image->SetConstant(9, dng_int_rect(0, 0, 10, 10));
  Pixels pixels = Read(*image);
  EXPECT_EQ(pixels.At(9, 9), 9);
  EXPECT_EQ(pixels.At(10, 9), Pattern(10, 9, 0));
  EXPECT_EQ(pixels.At(9, 10), Pattern(9, 10, 0));

  // An area one column short of a tile boundary: the strip right of the
  // whole tiles is written too.
  const dng_int_rect cell = image->RepeatingTile();
  // The last column filled is cell.r - 2, and column cell.r - 1 must survive. Reading it needs a
  // tile's right edge to lie within the 500 columns.
  const dng_int_rect area(0, 0, 700, cell.r - 1);
  image->SetConstant(5, area);
  pixels = Read(*image);
  for (int32 r = 0; r < 700; r += 7) {
    EXPECT_EQ(pixels.At(r, cell.r - 2), 5);
    EXPECT_EQ(pixels.At(r, cell.r - 1), Pattern(r, cell.r - 1, 0));
  }

  image->SetConstant(1234, image->Bounds());
  uint32 value = 0;
  EXPECT_TRUE(image->GetConstant(image->Bounds(), value));
  EXPECT_EQ(value, 1234u);
  EXPECT_EQ(Read(*image).At(699, 499), 1234);
}

TEST(TiledImageTest, ClonesDivergeAndSharedImagesDoNot) {
  auto source = PatternImage(700, 500, 3);
  std::unique_ptr<dng_image> clone = source->Clone();
  wz_image shared(*source);
  Pixels one(dng_int_rect(3, 4, 4, 5), 3);
  // Three values for one pixel of three planes: the size is unchanged, so the vector keeps its
  // storage and buffer.fData stays valid.
  one.samples = {111, 222, 333};
  clone->Put(one.buffer);
  EXPECT_EQ(Read(*clone).At(3, 4, 1), 222);
  EXPECT_EQ(Read(*source).At(3, 4, 1), Pattern(3, 4, 1));

  clone->SetConstant(7, clone->Bounds());
  EXPECT_EQ(Read(*source).At(600, 400), Pattern(600, 400, 0));

  // The copy constructor shares pixels where Clone separates them: this write shows in source, and
  // the pixels outlive source itself.
  shared.Put(one.buffer);
  EXPECT_EQ(Read(*source).At(3, 4, 2), 333);
  source.reset();
  EXPECT_EQ(Read(shared).At(3, 4, 0), 111);
}

}  // namespace

}  // namespace tiled_image_test
