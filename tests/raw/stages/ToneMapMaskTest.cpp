/*
 * Checks how the tone map's mask is made, first in parts and then as a whole. A negative's stage 3
 * image becomes a one-plane log2 image, a filtered form of it is compared with the log image, and
 * their difference, in stops, is the mask. The statistics of both images tie the steps together:
 * their perceptual means set the shift of the mask and of the filtered statistics. The last test
 * runs BuildToneMapMask and holds its log statistics against ones built separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_host.h"
#include "raw/stages/wz_negative_stats.h"
#include "raw/stages/wz_tone_map_mask.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

using namespace raw_stages_test;

// The mask is the filtered image less the log image, moved by the
// difference of perceptual means and limited to 4 from above only.
TEST(ToneMapMask, DeltaIsLimitedAboveOnly) {
  const dng_int_rect area(0, 0, 2, 4);
  const std::vector<real32> log = {0.0f, 1.0f, -3.0f, 2.0f, 0.0f, 0.0f, 10.0f, -10.0f};
  const std::vector<real32> filtered = {0.5f, 7.0f, -3.0f, 2.0f, 3.5f, 3.6f, 0.0f, 0.0f};
  auto g = MakeImage(area, 1, ttFloat, log);
  auto f = MakeImage(area, 1, ttFloat, filtered);
  wz_image_stats s1, s2;
  s1.fPerceptualMean = 0.75;
  s2.fPerceptualMean = 0.25;  // d = 0.5
  wz_host host;
  // Each sample is filtered - log + 0.5: the second gives 7 - 1 + 0.5 = 6.5 and is cut to 4, while
  // the seventh gives 0 - 10 + 0.5 = -9.5 and stays.
  const std::vector<real32> mask = ReadImage<real32>(*BuildDeltaMaskImage(*f, *g, host, s1, s2));
  const std::vector<real32> expected = {1.0f, 4.0f, 0.5f, 0.5f, 4.0f, 4.0f, -9.5f, 4.0f};
  EXPECT_EQ(mask, expected);
}

TEST(ToneMapMask, DeltaRefusesMismatchedImages) {
  auto one = MakeImage(dng_int_rect(0, 0, 2, 2), 1, ttFloat, std::vector<real32>(4));
  auto wider = MakeImage(dng_int_rect(0, 0, 2, 3), 1, ttFloat, std::vector<real32>(6));
  // Same bounds as the first image but two planes, so the second check below fails on the plane
  // count alone.
  auto two = MakeImage(dng_int_rect(0, 0, 2, 2), 2, ttFloat, std::vector<real32>(8));
  wz_host host;
  const wz_image_stats s;
  EXPECT_EQ(DngErrorOf([&] { BuildDeltaMaskImage(*one, *wider, host, s, s); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { BuildDeltaMaskImage(*two, *one, host, s, s); }), dng_error_program);
}

// Means and percentiles move onto the log image's scale; spread, moments and
// the floor stay.
TEST(ToneMapMask, FilteredStatsShiftOntoTheLogScale) {
  wz_image_stats log, f;
  log.fPerceptualMean = -2.0;
  f.fPerceptualMean = -3.0;
  f.fMean = -3.5;
  f.fMin = -9.0;
  f.fMedian = -3.25;
  f.fKeptMax = 1.0;
  f.fP9999 = 0.5;
  f.fKeptMean = -3.0;
  f.fStdDev = 2.0;
  f.fSpread = 4.0;
  const real64 floor = f.fFloor;
  // The shift is the log mean less the filtered mean, -2 - (-3) = 1, added in place to the second
  // argument. fKeptMax moves with it, but fKeptMean does not.
  ShiftToneMapStats(log, f);
  EXPECT_EQ(f.fPerceptualMean, -2.0);
  EXPECT_EQ(f.fMean, -2.5);
  EXPECT_EQ(f.fMin, -8.0);
  EXPECT_EQ(f.fMedian, -2.25);
  EXPECT_EQ(f.fKeptMax, 2.0);
  EXPECT_EQ(f.fP9999, 1.5);
  EXPECT_EQ(f.fKeptMean, -3.0);
  EXPECT_EQ(f.fStdDev, 2.0);
  EXPECT_EQ(f.fSpread, 4.0);
  EXPECT_EQ(f.fFloor, floor);
}

namespace {

const dng_int_rect kLevelArea(0, 0, 24, 30);

std::vector<real32> GreyRamp(uint32 planes) {
  std::vector<real32> v;
  // Every plane repeats the same ramp, which makes the pixels grey. It starts at 0.9 / 720 =
  // 0.00125 rather than 0 and ends at 0.9.
  for (uint32 p = 0; p < planes; ++p)
    for (uint32 i = 0; i < kLevelArea.Width() * kLevelArea.Height(); ++i) v.push_back(0.9f * real32(i + 1) / 720.0f);
  return v;
}

}  // namespace

// Grey samples give log2 of the sample over the black floor, whatever the
// white the camera saw and whatever exposure and colour the settings ask
// for.
TEST(ToneMapMask, GrayLogImageIgnoresAllButNoiseSettings) {
  wz_host host;
  constexpr real64 kFloor = 1.0 / 4096.0;
  wz_adjust_params settings(wz_defaults_raw);
  settings.Set(wz_Exposure2012, 300);
  settings.Set(wz_Saturation, -100);
  settings.fWhiteBalance = {wz_wb_custom, 2500, 40};
  const std::vector<real32> ramp = GreyRamp(1);
  for (uint32 planes : {1u, 3u}) {
    auto n = Camera(host, dng_vector_3(0.5, 1.0, 0.7));
    // Camera was built with three channels; the one-plane image needs the count lowered to match.
    if (planes == 1) n->SetColorChannels(1);
    n->SetStage3Image(MakeImage(kLevelArea, planes, ttFloat, GreyRamp(planes)));
    const auto image = MakeGrayLogImage(settings, host, *n, 0);
    ASSERT_EQ(image->Planes(), 1u);
    ASSERT_EQ(image->Bounds(), kLevelArea);
    const std::vector<real32> logs = ReadImage<real32>(*image);
    // The floor counts in the darkest sample: log2(0.00125 + 1/4096) is about -9.39, against -9.64
    // without it, far more than the tolerance.
    for (size_t i = 0; i < logs.size(); ++i)
      ASSERT_NEAR(logs[i], std::log2(ramp[i] + kFloor), 0.01) << planes << " planes, sample " << i;
  }
}

// The render's luminance noise reduction reaches the grey log image: noise
// it removes is no detail the tone map's mask follows.
TEST(ToneMapMask, GrayLogImageTakesTheNoiseReduction) {
  wz_host host;
  const dng_int_rect area(0, 0, 64, 64);
  std::vector<real32> noisy(size_t(area.Width()) * area.Height() * 3);
  uint32 seed = 7;
  for (size_t i = 0; i < noisy.size() / 3; ++i) {
    // Unsigned overflow wraps, so the fixed seed gives the same noise on every run.
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits give a fraction from 0 to just under 1, so v stays within 2.5% of 0.2.
    // That is a spread of about 0.02 stops in the log image, above the 0.01 asked for below.
    const real32 v = 0.2f * (1.0f + 0.05f * (real32(seed >> 8) / real32(1 << 24) - 0.5f));
    noisy[i] = noisy[i + noisy.size() / 3] = noisy[i + 2 * noisy.size() / 3] = v;
  }
  real64 spread[2] = {};
  for (const int32 smoothing : {0, 100}) {
    auto n = Camera(host, dng_vector_3(1.0, 1.0, 1.0));
    n->SetStage3Image(MakeImage(area, 3, ttFloat, noisy));
    wz_adjust_params settings(wz_defaults_raw);
    settings.Set(wz_LuminanceSmoothing, smoothing);
    const std::vector<real32> logs = ReadImage<real32>(*MakeGrayLogImage(settings, host, *n, 0));
    real64 sum = 0, squares = 0;
    for (const real32 v : logs) {
      sum += v;
      squares += real64(v) * v;
    }
    const real64 mean = sum / real64(logs.size());
    // Rounding can push the variance of nearly flat data just below 0, where the square root would
    // be NaN.
    spread[smoothing != 0] = std::sqrt(std::max(0.0, squares / real64(logs.size()) - mean * mean));
  }
  EXPECT_GT(spread[0], 0.01);
  EXPECT_LT(spread[1], 0.5 * spread[0]) << "without " << spread[0];
}

TEST(ToneMapMask, GrayLogImageNeedsTheLevel) {
  wz_host host;
  auto n = Camera(host, dng_vector_3(1, 1, 1));
  const wz_adjust_params settings(wz_defaults_raw);
  // No stage 3 image has been set on this negative.
  EXPECT_EQ(DngErrorOf([&] { MakeGrayLogImage(settings, host, *n, 0); }), dng_error_program);
}

TEST(ToneMapMask, EdgeLevelFollowsTheRange) {
  const real64 offset = 1.0 / 1024.0;
  // The level is 1.4 up to a range of 2 and 2.5 from 6.5 to 12, with a line between: 4.25 lies
  // halfway and gives 1.95. Wider ranges bring it down again, to 2 at 20.
  const struct {
    real64 range, level;
  } cases[] = {
      {1.0, 1.4}, {2.0, 1.4}, {4.25, 1.95}, {6.5, 2.5}, {9.0, 2.5}, {12.0, 2.5}, {13.0, 2.25}, {20.0, 2.0},
  };
  for (const auto& c : cases) {
    wz_image_stats s;
    s.fP0001 = -3.0;
    s.fP9999 = -3.0 + c.range;
    wz_tone_map_mask_params p(offset);
    EXPECT_EQ(p.fSigma, 2.5);
    // Update changes the scale of fSigma as well as its value: it starts as a plain 2.5 and then
    // holds log2(level + offset).
    p.Update(s);
    EXPECT_NEAR(p.fSigma, std::log2(c.level + offset), 1e-12) << c.range;
  }
}

// A dark and a bright half: the filter flattens the step between them, so
// the mask lifts the dark side and lowers the bright one, never by more
// than 4 stops; the filtered statistics come back on the log image's scale.
TEST(ToneMapMask, MaskCompressesTheRange) {
  wz_host host;
  const dng_int_rect area(0, 0, 64, 96);
  std::vector<real32> samples;
  for (uint32 p = 0; p < 3; ++p)
    for (int32 r = 0; r < area.b; ++r)
      for (int32 c = 0; c < area.r; ++c)
        samples.push_back((c < 48 ? 0.004f : 0.7f) * (1.0f + 0.2f * real32((r * 7 + c * 3) % 5) / 5.0f));
  auto n = Camera(host, dng_vector_3(1, 1, 1));
  n->SetStage3Image(MakeImage(area, 3, ttFloat, samples));
  const wz_adjust_params settings(wz_defaults_raw);
  wz_image_stats logStats, filteredStats;
  // Starting at -1 shows that the call itself writes the zeros checked below.
  real32 a = -1.0f, b = -1.0f;
  const auto mask = BuildToneMapMask(host, *n, settings, 0, logStats, filteredStats, a, b);
  ASSERT_EQ(mask->Bounds(), area);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 0.0f);

  wz_image_stats expected;
  expected.Build(host, *MakeGrayLogImage(settings, host, *n, 0), NegativeBlackFloor(*n));
  EXPECT_EQ(logStats.fPerceptualMean, expected.fPerceptualMean);
  EXPECT_EQ(logStats.fP9999, expected.fP9999);
  EXPECT_NEAR(filteredStats.fPerceptualMean, logStats.fPerceptualMean, 1e-9);

  const std::vector<real32> m = ReadImage<real32>(*mask);
  real64 dark = 0, bright = 0;
  // Columns 8 and 88 both lie 40 columns from the step at 48, and the 48 rows used keep clear of
  // the top and bottom edges.
  for (int32 r = 8; r < 56; ++r) {
    dark += m[size_t(r) * 96 + 8];
    bright += m[size_t(r) * 96 + 88];
  }
  EXPECT_GT(dark / 48 - bright / 48, 1.0);
  for (real32 v : m) ASSERT_LE(v, 4.0f);
}
