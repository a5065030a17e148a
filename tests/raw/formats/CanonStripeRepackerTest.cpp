// The Canon slice repacker under a fake decoder that writes the linear ramp
// 0, 1, 2 ... row by row, as the lossless JPEG decoder writes its rows: each
// target pixel then tells which decoder position landed there.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_simple_image.h"
#include "raw/formats/wz_canon_stripe_repacker.h"
#include "tests/support/ErrorCode.h"

namespace {

// Writes the ramp into the repacker, each decoder row cut at the given
// columns into separate puts.
void DecodeRamp(dng_image& repacker, uint32 width, uint32 height, std::initializer_list<uint32> cuts = {}) {
  std::vector<uint32> row(width);
  for (uint32 r = 0; r < height; ++r) {
    for (uint32 c = 0; c < width; ++c) row[c] = r * width + c;
    std::vector<uint32> edges{0};
    for (uint32 cut : cuts) edges.push_back(cut);
    edges.push_back(width);
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
      dng_pixel_buffer b;
      b.fArea = dng_int_rect(int32(r), int32(edges[i]), int32(r + 1), int32(edges[i + 1]));
      b.fPixelType = ttLong;
      b.fPixelSize = 4;
      b.fRowStep = int32(width);
      b.fData = row.data() + edges[i];
      repacker.Put(b);
    }
  }
}

struct Target {
  Target(uint32 width, uint32 height)
      : image(dng_int_rect(0, 0, int32(height), int32(width)), 1, ttLong, gDefaultDNGAllocator) {
    image.SetConstant(0xFFFFFFFF, image.Bounds());
  }
  uint32 At(uint32 row, uint32 col) const { return *image.Buffer().ConstPixel_T<uint32>(int32(row), int32(col)); }
  dng_simple_image image;
};

TEST(CanonStripeRepacker, SlicesFillTheirColumnsTopToBottom) {
  // One slice of 1798 and the rest (also 1798) of 3596.
  const uint32 h = 4;
  Target one(3596, h);
  CanonStripeRepacker halves(one.image, 1798, 1, 0);
  DecodeRamp(halves, 3596, h);
  for (uint32 r = 0; r < h; ++r) {
    EXPECT_EQ(one.At(r, 0), r * 1798);
    EXPECT_EQ(one.At(r, 1797), r * 1798 + 1797);
    EXPECT_EQ(one.At(r, 1798), 1798 * h + r * 1798);
    EXPECT_EQ(one.At(r, 3595), 1798 * h + r * 1798 + 1797);
  }

  // Two slices of 1728 in 5360: the last slice is 1904 wide.
  Target two(5360, h);
  CanonStripeRepacker thirds(two.image, 1728, 2, 0);
  DecodeRamp(thirds, 5360, h);
  const uint32 last = 2 * 1728 * h;
  EXPECT_EQ(two.At(0, 1728), 1728 * h);
  EXPECT_EQ(two.At(0, 3456), last);
  EXPECT_EQ(two.At(0, 5359), last + 1903);
  EXPECT_EQ(two.At(1, 3456), last + 1904);
  EXPECT_EQ(two.At(h - 1, 5359), 2 * 1728 * h + 1904 * h - 1);

  // Rows cut into several puts, one cut inside a slice row: the same image.
  Target cut(5360, h);
  CanonStripeRepacker pieces(cut.image, 1728, 2, 0);
  DecodeRamp(pieces, 5360, h, {1000, 2600, 5000});
  for (uint32 r = 0; r < h; ++r)
    for (uint32 c = 0; c < 5360; c += 7) ASSERT_EQ(cut.At(r, c), two.At(r, c)) << r << ", " << c;
}

TEST(CanonStripeRepacker, InterleavedUnitsTakeEvenThenOddPlaces) {
  // V 9, S 408: with 18 rows a slice holds one group of 18 units, unit u of
  // the group landing in row u of the slice's columns.
  const uint32 S = 408, h = 18, w = 8 * S + S;
  Target t(w, h);
  CanonStripeRepacker repacker(t.image, S, 8, 9);
  DecodeRamp(repacker, w, h);
  const struct { uint32 unit, row; } places[] = {{0, 0}, {1, 2}, {8, 16}, {9, 1}, {10, 3}, {17, 17}};
  for (const auto& p : places) {
    SCOPED_TRACE(p.unit);
    EXPECT_EQ(t.At(p.row, 0), p.unit * S);
    EXPECT_EQ(t.At(p.row, S - 1), p.unit * S + S - 1);
  }
  EXPECT_EQ(t.At(0, S), 18 * S);  // the next group starts the next slice
}

TEST(CanonStripeRepacker, FramesThatCannotFit) {
  // Slices wider in all than the image (5 x 648 in 2592) would wrap the last
  // slice's width: refused.
  Target narrow(2592, 2);
  EXPECT_EQ(DngErrorOf([&] { CanonStripeRepacker(narrow.image, 648, 5, 0); }), dng_error_bad_format);
  EXPECT_EQ(DngErrorOf([&] { CanonStripeRepacker(narrow.image, 0, 0, 0); }), dng_error_bad_format);

  // Full slices that fill the image exactly leave no last slice: positions
  // past them (here from an incomplete interleave group) are dropped.
  Target exact(4, 3);
  CanonStripeRepacker repacker(exact.image, 2, 2, 2);
  DecodeRamp(repacker, 4, 3);
  EXPECT_EQ(exact.At(0, 0), 0u);
  EXPECT_EQ(exact.At(0, 2), 6u);  // unit 1 of the first group: second slice's first row

  dng_pixel_buffer back;
  back.fArea = dng_int_rect(0, 0, 1, 1);
  back.fPixelType = ttLong;
  back.fPixelSize = 4;
  uint32 value = 0;
  back.fData = &value;
  EXPECT_EQ(DngErrorOf([&] { repacker.Get(back); }), dng_error_program);
}

}  // namespace
