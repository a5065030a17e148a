/*
 * Checks the log2 statistics gathered from a negative's image, for luminance and per plane, and
 * the small floors added to or derived for black. Levels() supplies ramps whose extremes are
 * known, so expected values follow from the samples themselves. The image tests install a stage 3
 * image before asking for statistics of level 0, and use levels without an image to provoke the
 * error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "raw/stages/wz_negative_stats.h"
#include "raw/stages/wz_tone_params.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

namespace negative_stats_test {

using namespace raw_stages_test;

namespace {

const dng_int_rect kArea(0, 0, 40, 60);
// Has to equal the area of kArea, since Levels() fills one whole plane.
constexpr size_t kCount = 40 * 60;
constexpr real64 kFloor = 1.0 / 4096.0;

std::vector<real32> Levels(real32 scale) {
  std::vector<real32> v(kCount);
  // Starts at i + 1, so the ramp never holds zero and its last sample is exactly the scale.
  for (size_t i = 0; i < kCount; ++i) v[i] = scale * real32(i + 1) / real32(kCount);
  return v;
}

}  // namespace

// A grey negative's statistics are those of log2 of its samples over the
// black floor; a colour one's of its luminance, here the same grey.
TEST(NegativeStats, LuminanceOfALevel) {
  wz_host host;
  std::vector<real32> expectedLogs;
  for (const real32 v : Levels(0.8f)) expectedLogs.push_back(real32(std::log2(v + kFloor)));
  wz_image_stats expected;
  expected.BuildFromSamples(expectedLogs, kFloor);

  auto grey = Camera(host, dng_vector_3(1, 1, 1));
  grey->SetColorChannels(1);
  grey->SetStage3Image(MakeImage(kArea, 1, ttFloat, Levels(0.8f)));
  const wz_image_stats s = BuildStatsForNegative(host, *grey, 0);
  EXPECT_NEAR(s.fMean, expected.fMean, 1e-6);
  EXPECT_NEAR(s.fP9999, expected.fP9999, 1e-6);

  auto colour = Camera(host, dng_vector_3(1, 1, 1));
  std::vector<real32> rgb;
  for (int p = 0; p < 3; ++p) {
    const std::vector<real32> plane = Levels(0.8f);
    rgb.insert(rgb.end(), plane.begin(), plane.end());
  }
  colour->SetStage3Image(MakeImage(kArea, 3, ttFloat, rgb));
  const wz_image_stats c = BuildStatsForNegative(host, *colour, 0);
  EXPECT_NEAR(c.fMean, expected.fMean, 0.01);
  EXPECT_NEAR(c.fMax, expected.fMax, 0.01);
}

// One record per plane; a level without an image is refused and leaves
// every record reset.
TEST(NegativeStats, PerPlane) {
  wz_host host;
  auto n = Camera(host, dng_vector_3(1, 1, 1));
  wz_image_stats records[4];
  // No stage 3 image has been set yet, so even level 0 is refused.
  EXPECT_EQ(DngErrorOf([&] { BuildStatsPerPlane(host, *n, 0, records); }), dng_error_program);
  std::vector<real32> rgb;
  for (const real32 scale : {0.25f, 0.5f, 1.0f}) {
    const std::vector<real32> plane = Levels(scale);
    rgb.insert(rgb.end(), plane.begin(), plane.end());
  }
  n->SetStage3Image(MakeImage(kArea, 3, ttFloat, rgb));
  ASSERT_EQ(BuildStatsPerPlane(host, *n, 0, records), 3u);
  // Doubling the scale adds one stop, less a little for the floor: log2(0.50024 / 0.25024) is
  // about 0.9993, hence the tolerance of 1e-3.
  EXPECT_NEAR(records[1].fMax - records[0].fMax, 1.0, 1e-3);
  EXPECT_NEAR(records[2].fMax, std::log2(1.0 + kFloor), 1e-6);
  EXPECT_EQ(records[3].fMax, 0.0);
  // A value planted so that the reset on failure can be seen.
  records[0].fMean = 5.0;
  EXPECT_EQ(DngErrorOf([&] { BuildStatsPerPlane(host, *n, 7, records); }), dng_error_program);
  EXPECT_EQ(records[0].fMean, 0.0);
}

// The floors below which light counts as black, and how the exposure offset
// moves them.
TEST(NegativeStats, Epsilons) {
  wz_host host;
  auto n = Camera(host, dng_vector_3(1, 1, 1));
  EXPECT_EQ(NegativeBlackFloor(*n), kFloor);
  EXPECT_EQ(NegativeBlackFloor(*n, std::exp2(-20.0)), std::exp2(-20.0));
  // A requested floor can lower the default but not raise it.
  EXPECT_EQ(NegativeBlackFloor(*n, 0.5), kFloor);
  n->SetRendered(true);
  EXPECT_EQ(NegativeBlackFloor(*n, std::exp2(-20.0)), kFloor);
  EXPECT_EQ(FlareFloor(kFloor), std::exp2(-19.0));
  // By the ratio of the line above, 2^-12 to 2^-19, a floor of 1.0 would give 2^-7; the result is
  // held at 2^-16.
  EXPECT_EQ(FlareFloor(1.0), std::exp2(-16.0));
  wz_tone_params p;
  p.fExposureOffset = 2.0;
  // Two stops of exposure divide the floors by 4: 2^-19 becomes 2^-21 here, and 2^-12 becomes
  // 2^-14 for the tone map.
  EXPECT_EQ(ExposureEpsilon(kFloor, p), std::exp2(-21.0));
  EXPECT_EQ(ToneMapEpsilon(kFloor, p), std::exp2(-14.0));
  p.fExposureOffset = -5.0;
  // Five stops down would raise the floor to 2^-7, but it stays at the black floor.
  EXPECT_EQ(ToneMapEpsilon(kFloor, p), kFloor);
}

}  // namespace negative_stats_test
