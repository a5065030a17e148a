#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "raw/stages/wz_image_stats.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

using namespace raw_stages_test;

namespace {

void ExpectAllFinite(const wz_image_stats& s) {
  const real64* v = &s.fMean;
  for (size_t i = 0; i < sizeof(wz_image_stats) / sizeof(real64); ++i)
    EXPECT_TRUE(std::isfinite(v[i])) << "field " << i;
}

}  // namespace

// A constant image (also one whose mean does not round back to the value)
// has equal percentiles and no spread, and nothing in it is NaN.
TEST(ImageStats, ConstantImageHasNoNaN) {
  for (const real32 value : {-2.3f, 0.1f, -11.0f, -13.0f}) {
    wz_image_stats s;
    s.BuildFromSamples(std::vector<real32>(10007, value), 1.0 / 4096.0);
    ExpectAllFinite(s);
    EXPECT_EQ(s.fMin, s.fMax);
    EXPECT_EQ(s.fAll0001, s.fAll9999);
    EXPECT_EQ(s.fVariance, 0.0);
    EXPECT_EQ(s.fSkewness, 0.0);
    EXPECT_EQ(s.fKurtosis, 0.0);
    EXPECT_EQ(s.fPerceptualMean, s.fKeptMean) << value;
    EXPECT_EQ(s.ContrastKey(), 0.18);
  }
}

// Non-numbers count as black and infinities as the largest stop, so sorting
// stays ordered and the record finite.
TEST(ImageStats, NonFiniteSamplesStayBounded) {
  std::vector<real32> v(1000, -3.0f);
  v[3] = NAN;
  v[5] = INFINITY;
  v[7] = -INFINITY;
  wz_image_stats s;
  s.BuildFromSamples(v, 1.0 / 4096.0);
  ExpectAllFinite(s);
  EXPECT_EQ(s.fMax, 128.0);
  EXPECT_EQ(s.fMin, -128.0);
}

// A clipped highlight run counts once among the kept samples; samples at or
// below one stop above the floor are not kept.
TEST(ImageStats, ClippedRunCountsOnceAndFloorIsDropped) {
  std::vector<real32> v;
  for (int i = 0; i < 1000; ++i) v.push_back(-8.0f + 6.0f * i / 1000.0f);
  for (int i = 0; i < 500; ++i) v.push_back(1.0f);    // clipped
  for (int i = 0; i < 300; ++i) v.push_back(-11.5f);  // within a stop of the floor
  wz_image_stats s;
  s.BuildFromSamples(v, 1.0 / 4096.0);
  EXPECT_EQ(s.fKeptMax, 1.0);
  EXPECT_EQ(s.fKeptMin, -8.0f);
  EXPECT_EQ(s.fAll99, 1.0);
  EXPECT_EQ(s.fMin, -11.5f);
  // 1000 ramp samples and one of the run.
  EXPECT_NEAR(s.fKeptMean, (1000 * (-8.0 + 3.0 - 0.003) + 1.0) / 1001.0, 1e-6);
}

// The contrast key moves from 0.18 by 4^p with the mean's place in the kept
// range, within 4 stops either way.
TEST(ImageStats, ContrastKey) {
  wz_image_stats s;
  s.fP0001 = -10.0;
  s.fP9999 = 0.0;
  const struct {
    real64 mean, key;
  } cases[] = {{-5.0, 0.18}, {0.0, 0.72}, {-10.0, 0.045}, {40.0, 0.18 * 16.0}, {-40.0, 0.18 / 16.0}};
  for (const auto& c : cases) {
    s.fMean = c.mean;
    EXPECT_NEAR(s.ContrastKey(), c.key, 1e-12) << c.mean;
  }
}

// Statistics refuse colour and integer images; new images take the shape
// they are given.
TEST(ImageStats, PlaneCountsAndNewImages) {
  wz_host host;
  wz_image_stats s;
  const auto three = MakeImage(dng_int_rect(0, 0, 2, 2), 3, ttFloat, std::vector<real32>(12, 0.0f));
  EXPECT_EQ(DngErrorOf([&] { s.Build(host, *three, 1.0 / 4096.0); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { s.BuildFromSamples({}, 1.0 / 4096.0); }), dng_error_program);
  const auto integers = MakeImage(dng_int_rect(0, 0, 2, 2), 1, ttShort, std::vector<uint16>(4, 7));
  EXPECT_EQ(DngErrorOf([&] { s.Build(host, *integers, 1.0 / 4096.0); }), dng_error_program);
  EXPECT_EQ(ImagePipeDepth(*three), 2u);
  const auto like = MakeImageLike(host, *three);
  EXPECT_EQ(like->Bounds(), three->Bounds());
  EXPECT_EQ(like->Planes(), 3u);
  EXPECT_EQ(ImagePipeDepth(*HostMakeImage(host, dng_int_rect(0, 0, 1, 1), 1, ttShort)), 1u);
}

// Spikes are pulled toward the average share; flat histograms pass unchanged.
TEST(ImageStats, DampHistogramSpikes) {
  uint32 flat[256], out[256];
  for (uint32& b : flat) b = 10;
  DampHistogramSpikes(flat, out, 256, 7);
  for (uint32 i = 0; i < 256; ++i) EXPECT_EQ(out[i], 10u);
  uint32 spike[256] = {};
  spike[0] = 1000;
  spike[128] = 1000;
  DampHistogramSpikes(spike, out, 256, 7);
  EXPECT_LT(out[0], 1000u);    // at the ends the spike is damped
  EXPECT_EQ(out[128], 1000u);  // in the middle f = 0 keeps the count
}

// A shift moves the mean, the perceptual mean and the percentiles, and
// nothing else.
TEST(ImageStats, ShiftMovesLevelsOnly) {
  wz_image_stats stats;
  std::vector<real32> samples;
  for (int32 i = 0; i < 1000; ++i) samples.push_back(-8.0f + 0.007f * real32(i));
  stats.BuildFromSamples(samples, 1.0 / 4096.0);
  wz_image_stats shifted = stats;
  shifted.Shift(0.0);
  EXPECT_EQ(std::memcmp(&shifted, &stats, sizeof stats), 0);
  shifted.Shift(-1.5);
  const real64* a = &stats.fMean;
  const real64* b = &shifted.fMean;
  for (int32 i = 0; i < 30; ++i) {
    const bool moves = i == 0 || (i >= 2 && i <= 19);
    EXPECT_DOUBLE_EQ(b[i], moves ? a[i] - 1.5 : a[i]) << i;
  }
}
