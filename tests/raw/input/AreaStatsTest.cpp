#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_area_stats.h"
#include "raw/input/wz_host.h"
#include "tests/support/ErrorCode.h"

namespace {

// Lends its pixels in 3 × 5 tiles so that every statistic crosses tile seams.
class small_tile_image : public dng_simple_image {
 public:
  using dng_simple_image::dng_simple_image;
  dng_int_rect RepeatingTile() const override { return dng_int_rect(0, 0, 3, 5); }
};

std::unique_ptr<dng_image> MakeImage(wz_host& host, int32 rows, int32 cols, const std::vector<uint16>& values) {
  auto image = std::make_unique<small_tile_image>(dng_int_rect(0, 0, rows, cols), 1, ttShort, host.Allocator());
  dng_pixel_buffer buffer = image->Buffer();
  for (int32 r = 0; r < rows; ++r)
    for (int32 c = 0; c < cols; ++c) *buffer.DirtyPixel_T<uint16>(r, c) = values[std::size_t(r * cols + c)];
  return image;
}

TEST(AreaStatsTest, PhaseMeansFollowAbsoluteParity) {
  wz_host host;
  // 10 20 / 30 40 placed with its top-left at (top, left).
  struct Case {
    int32 top, left;
    std::array<double, 4> expected;
  } cases[] = {{0, 0, {10, 20, 30, 40}}, {1, 1, {40, 30, 20, 10}}, {0, 1, {20, 10, 40, 30}}};
  for (const Case& c : cases) {
    std::vector<uint16> values(16, 999);
    values[c.top * 4 + c.left] = 10;
    values[c.top * 4 + c.left + 1] = 20;
    values[(c.top + 1) * 4 + c.left] = 30;
    values[(c.top + 1) * 4 + c.left + 1] = 40;
    const auto image = MakeImage(host, 4, 4, values);
    EXPECT_EQ(wz_area_phase_means(*image, dng_int_rect(c.top, c.left, c.top + 2, c.left + 2)), c.expected)
        << c.top << "," << c.left;
  }
  // A one-row area meets no odd row: those phases are 0, not a division by 0.
  const auto image = MakeImage(host, 4, 4, std::vector<uint16>(16, 7));
  EXPECT_EQ(wz_area_phase_means(*image, dng_int_rect(2, 0, 3, 3)), (std::array<double, 4>{7, 7, 0, 0}));
}

TEST(AreaStatsTest, MedianIsTheLowerMiddleOfTheCountedValues) {
  wz_host host;
  const auto image = MakeImage(host, 2, 3, {1, 2, 600, 3, 4, 500});
  const dng_int_rect four(0, 0, 2, 2);  // 1, 2, 3, 4: the target is 2
  EXPECT_EQ(wz_area_median(four, host, *image, 10), 2u);
  EXPECT_EQ(wz_area_median(dng_int_rect(0, 0, 1, 2), host, *image, 10), 1u);
  // 2, 4 counted of 2, 600, 4, 500.
  EXPECT_EQ(wz_area_median(dng_int_rect(0, 1, 2, 3), host, *image, 100), 4u);
  // Nothing counted: the walk falls short.
  EXPECT_EQ(wz_area_median(dng_int_rect(0, 2, 2, 3), host, *image, 100), 100u);
  EXPECT_EQ(wz_area_median(four, host, *image, 0), 0u);
}

TEST(AreaStatsTest, WhiteLevelFromTheHistogramTop) {
  wz_host host;
  // 100 pixels: 60 at 1000, one each at 2950..2988 and the top one at 3000.
  std::vector<uint16> spread(100, 1000);
  for (uint16 i = 0; i < 39; ++i) spread[i] = uint16(2950 + i);
  spread[99] = 3000;
  const auto clipped = MakeImage(host, 10, 10, std::vector<uint16>(100, 4095));
  const auto shaded = MakeImage(host, 10, 10, spread);
  const auto dark = MakeImage(host, 10, 10, std::vector<uint16>(100, 0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const dng_image* image;
    uint32 maxValue, minLevel;
    double fraction;
    uint32 gap, expected;
  } cases[] = {
      {clipped.get(), 4095, 0, 0.001, 200, 4095},  // the count exceeds F at once
      {shaded.get(), 4095, 0, 1.0, 100, 2900},     // F never reached: gap below the top
      {shaded.get(), 4095, 0, 0.1, 100, 2979},     // 11 pixels at 2979 and above exceed F = 10
      {shaded.get(), 4095, 2950, 1.0, 100, 2950},  // the walk reaches minLevel
      {shaded.get(), 4095, 3000, 0.0, 100, 3000},  // top not above minLevel
      {shaded.get(), 4095, 0, nan, 10, 2990},      // no F: only the gap stops
      {dark.get(), 4095, 64, 0.001, 100, 64},      // nothing above 0
      {clipped.get(), 4000, 5, 0.001, 100, 5},     // everything above maxValue is uncounted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wz_area_white_level(host, *c.image, c.image->Bounds(), c.maxValue, c.minLevel, c.fraction, c.gap),
              c.expected)
        << c.minLevel << " " << c.fraction << " " << c.gap;
  }
}

TEST(AreaStatsTest, RowMeansAndTheirClampedForm) {
  wz_host host;
  // Rows: 0 0 0 12 | 8 8 8 8 | 100 10 10 0 ; median of all 12 is 8.
  const auto image = MakeImage(host, 3, 4, {0, 0, 0, 12, 8, 8, 8, 8, 100, 10, 10, 0});
  const dng_int_rect area = image->Bounds();
  EXPECT_EQ(wz_area_row_means(*image, area), (std::vector<double>{3, 8, 30}));
  EXPECT_EQ(wz_area_row_means(*image, dng_int_rect(1, 1, 3, 3)), (std::vector<double>{8, 10}));
  EXPECT_EQ(wz_area_clamped_row_means(host, *image, area, 200, 1000, 1.0), (std::vector<double>{3, 8, 30}));
  // Clamped into 6..10: 6 6 6 10 | 8 8 8 8 | 10 10 10 6.
  EXPECT_EQ(wz_area_clamped_row_means(host, *image, area, 200, 2, 1.0), (std::vector<double>{7, 8, 9}));
  EXPECT_EQ(wz_area_clamped_row_means(host, *image, area, 200, 2, 2.0), (std::vector<double>{6, 8, 10}));
  // The clamp's top is maxValue when the median lies near it.
  EXPECT_EQ(wz_area_clamped_row_means(host, *image, area, 9, 5, 1.0), (std::vector<double>{4.5, 8, 7.5}));
}

TEST(AreaStatsTest, EmptyOutsideOrEightBitAreasAreProgramErrors) {
  wz_host host;
  const auto image = MakeImage(host, 4, 4, std::vector<uint16>(16, 1));
  dng_simple_image bytes(dng_int_rect(0, 0, 4, 4), 1, ttByte, host.Allocator());
  for (const dng_int_rect& area :
       {dng_int_rect(1, 1, 1, 3), dng_int_rect(2, 0, 1, 4), dng_int_rect(0, 0, 5, 4), dng_int_rect(-1, 0, 2, 2)}) {
    EXPECT_EQ(DngErrorOf([&] { wz_area_row_means(*image, area); }), dng_error_program);
    EXPECT_EQ(DngErrorOf([&] { wz_area_phase_means(*image, area); }), dng_error_program);
    EXPECT_EQ(DngErrorOf([&] { wz_area_median(area, host, *image, 10); }), dng_error_program);
    EXPECT_EQ(DngErrorOf([&] { wz_area_white_level(host, *image, area, 10, 0, 0.1, 1); }), dng_error_program);
  }
  EXPECT_EQ(DngErrorOf([&] { wz_area_row_means(bytes, bytes.Bounds()); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { wz_area_median(image->Bounds(), host, *image, 65536); }), dng_error_program);
}

}  // namespace
