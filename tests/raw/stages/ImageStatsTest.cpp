#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "dng/foundation/dng_color_space.h"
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

// The record as a comparison sort and one evaluation per sample make it,
// written out plainly: the faster build must give the same doubles.
wz_image_stats PlainStats(std::vector<real32> samples, real64 floor) {
  wz_image_stats s;
  const real64 logFloor = std::log2(floor);
  for (real32& v : samples) v = std::clamp(std::isnan(v) ? real32(logFloor) : v, -128.0f, 128.0f);
  const size_t count = samples.size();
  auto lower = [](size_t n, real64 q) { return std::min(n - 1, size_t(std::floor(real64(n) * q))); };
  auto upper = [](size_t n, real64 q) { return std::min(n - 1, size_t(std::ceil(real64(n) * q))); };
  auto linear = [&](real64 v) { return std::max(std::exp2(std::clamp(v, -120.0, 120.0)) - floor, 0.0); };
  real64 sum = 0.0, sumNonPositive = 0.0;
  for (real32 v : samples) {
    sum += v;
    sumNonPositive += std::min(real64(v), 0.0);
  }
  std::sort(samples.begin(), samples.end());
  s.fMean = sum / count;
  s.fMeanNonPositive = sumNonPositive / count;
  s.fMin = samples[0];
  s.fAll0001 = samples[lower(count, 0.0001)];
  s.fAll005 = samples[lower(count, 0.005)];
  s.fAll01 = samples[lower(count, 0.01)];
  s.fMedian = samples[std::min(count - 1, size_t(std::lround(real64(count) * 0.5)))];
  s.fAll99 = samples[upper(count, 0.99)];
  s.fAll995 = samples[upper(count, 0.995)];
  s.fAll9999 = samples[upper(count, 0.9999)];
  s.fMax = samples[count - 1];
  const real64 runLimit = std::max(s.fAll99 - 0.5, s.fAll01 + (s.fAll99 - s.fAll01) / 2.0);
  std::vector<real64> kept;
  for (size_t i = 0; i < count; ++i)
    if (samples[i] >= logFloor + 1.0 && (i == 0 || samples[i] != samples[i - 1] || samples[i] < runLimit))
      kept.push_back(samples[i]);
  if (kept.empty()) kept.push_back(logFloor);
  const size_t n = kept.size();
  real64 keptSum = 0.0;
  for (real64 v : kept) keptSum += v;
  s.fKeptMean = keptSum / n;
  s.fKeptMedian = (kept[(n - 1) / 2] + kept[n / 2]) / 2.0;
  s.fKeptMin = kept[0];
  s.fP0001 = kept[lower(n, 0.0001)];
  s.fP005 = kept[lower(n, 0.005)];
  s.fP01 = kept[lower(n, 0.01)];
  s.fP99 = kept[lower(n, 0.99)];
  s.fP995 = kept[lower(n, 0.995)];
  s.fP9999 = kept[lower(n, 0.9999)];
  s.fKeptMax = kept[n - 1];
  real64 m2 = 0.0, m3 = 0.0, m4 = 0.0;
  for (real64 v : kept) {
    const real64 d = v - s.fKeptMean;
    const real64 d2 = d * d;
    m2 += d2;
    m3 += d2 * d;
    m4 += d2 * d2;
  }
  m2 /= n;
  m3 /= n;
  m4 /= n;
  const real64 tiny = std::max(std::fabs(s.fKeptMean), 1.0) * 1e-12;
  if (m2 > tiny * tiny) {
    s.fVariance = m2;
    s.fStdDev = std::sqrt(m2);
    s.fSkewness = m3 / std::pow(m2, 1.5);
    s.fKurtosis = m4 / (m2 * m2) - 3.0;
  }
  const size_t lo = lower(n, 0.0001), hi = lower(n, 0.9999);
  const real64 linLo = linear(kept[lo]), linHi = linear(kept[hi]);
  const dng_1d_function& srgb = dng_space_sRGB::Get().GammaFunction();
  s.fPerceptualMean = s.fKeptMean;
  if (linHi - linLo > 0.0) {
    real64 encoded = 0.0;
    for (size_t i = lo; i <= hi; ++i)
      encoded += srgb.Evaluate(std::clamp((linear(kept[i]) - linLo) / (linHi - linLo), 0.0, 1.0));
    encoded /= real64(hi - lo + 1);
    const real64 x = linLo + srgb.EvaluateInverse(encoded) * (linHi - linLo);
    s.fPerceptualMean = std::log2(std::clamp(x, 0.0, std::exp2(120.0)) + floor);
  }
  uint32 histogram[256] = {};
  real64 spread = 0.0, gammaSum = 0.0;
  for (real32 v : samples) {
    const real64 g = std::pow(std::clamp(linear(v), 0.0, 1.0), 1.0 / 2.2);
    ++histogram[std::lround(255.0 * g)];
    gammaSum += g;
    const real64 d = v - s.fMean;
    spread += 1.0 - std::exp(-d * d / 4.0);
  }
  uint32 damped[256];
  DampHistogramSpikes(histogram, damped, 256, 7);
  real64 dark = 0.0, total = 0.0;
  for (uint32 i = 1; i < 255; ++i) {
    const real64 w = std::clamp(std::sin(i * 3.14159265358979323846 / 255.0), 0.0, 1.0);
    dark += (1.0 - w) * damped[i];
    total += damped[i];
  }
  s.fDarkWeight = total > 0.0 ? dark / total : 0.0;
  s.fSpread = spread / count;
  s.fGammaMean = gammaSum / count;
  s.fFloor = floor;
  return s;
}

}  // namespace

// Large images are sorted by counting, repeated values evaluated once and
// the terms of the sums made on worker threads; every figure stays the one a comparison sort and a term per sample give,
// to the last bit: sizes on both sides of the counting sort's threshold,
// values of both signs with both zeros, 16-bit-like levels full of ties,
// clipped runs, non-numbers and infinities.
TEST(ImageStats, FastBuildGivesThePlainFiguresExactly) {
  std::mt19937 random(139);
  std::normal_distribution<real32> normal(-3.0f, 2.5f);
  auto make = [&](size_t count, uint32 levels) {
    std::vector<real32> v(count);
    for (real32& x : v) {
      const real32 n = normal(random);
      x = levels ? std::round(n * real32(levels)) / real32(levels) : n;
    }
    return v;
  };
  struct Case {
    const char* name;
    std::vector<real32> samples;
    real64 floor;
  };
  std::vector<Case> cases;
  cases.push_back({"small", make(4095, 0), 1.0 / 4096.0});
  cases.push_back({"large", make(270001, 0), 1.0 / 4096.0});
  cases.push_back({"ties", make(100000, 64), 1.0 / 4096.0});
  cases.push_back({"coarse ties", make(70000, 2), 1.0 / 65536.0});
  std::vector<real32> special = make(100000, 0);
  for (size_t i = 0; i < special.size(); i += 7) special[i] = 0.0f;
  for (size_t i = 3; i < special.size(); i += 11) special[i] = -0.0f;
  for (size_t i = 5; i < special.size(); i += 13) special[i] = 1.5f;  // a clipped run
  for (size_t i = 9; i < special.size(); i += 101) special[i] = -12.5f;
  special[17] = NAN;
  special[19] = INFINITY;
  special[23] = -INFINITY;
  special[29] = 300.0f;
  cases.push_back({"zeros, runs and non-finite values", special, 1.0 / 4096.0});
  cases.push_back({"one level", std::vector<real32>(50000, -2.25f), 1.0 / 4096.0});
  cases.push_back({"all black", std::vector<real32>(9000, -14.0f), 1.0 / 4096.0});
  cases.push_back({"all black, an estimated floor", std::vector<real32>(70000, -14.0f), 1.0 / 5000.0});
  wz_host host;
  for (const Case& c : cases) {
    const wz_image_stats plain = PlainStats(c.samples, c.floor);
    // On this thread, and on the host's worker threads.
    for (dng_host* on : {static_cast<dng_host*>(nullptr), static_cast<dng_host*>(&host)}) {
      wz_image_stats fast;
      fast.BuildFromSamples(c.samples, c.floor, on);
      const real64* a = &fast.fMean;
      const real64* b = &plain.fMean;
      for (size_t i = 0; i < sizeof(wz_image_stats) / sizeof(real64); ++i)
        EXPECT_EQ(a[i], b[i]) << c.name << ", value " << i << (on ? ", threads" : "");
    }
  }
}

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
