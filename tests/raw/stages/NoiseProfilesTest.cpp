/*
 * Checks how noise profiles are derived from ISO: from the default row, from tables with one or
 * three planes, and from a negative's own profile, which takes precedence. Negative() supplies a
 * colour negative with a chosen ISO and baseline noise, and ExpectFunction() compares a profile's
 * entries in 16-bit units. The remaining tests cover the older flattening curve, the precomputed
 * mean log noise and the conditions for wavelet noise reduction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/simd/wz_encodings.h"
#include "raw/stages/wz_noise_profiles.h"

namespace {

constexpr real64 kScaleUnit = 1.0 / 65535.0;
// A scale is variance per unit of signal and an offset is plain variance, so converting from
// 16-bit levels divides once for the scale and twice for the offset.
constexpr real64 kOffsetUnit = 1.0 / (65535.0 * 65535.0);

void ExpectFunction(const dng_noise_profile& p, uint32 i, real64 scale, real64 offset) {
  // A failed assertion here leaves just this helper; the calling test carries on.
  ASSERT_GT(p.FunctionCount(), i);
  EXPECT_NEAR(p.NoiseFunction(i).Scale(), scale * kScaleUnit, 1e-15);
  EXPECT_NEAR(p.NoiseFunction(i).Offset(), offset * kOffsetUnit, 1e-18);
}

std::unique_ptr<wz_negative> Negative(wz_host& host, uint32 iso, real64 baselineNoise) {
  std::unique_ptr<wz_negative> n = wz_negative::Make(host);
  auto exif = std::make_unique<dng_exif>();
  exif->fISOSpeedRatings[0] = iso;
  n->Metadata().SetExif(std::move(exif));
  n->SetBaselineNoise(baselineNoise);
  n->SetColorChannels(3);
  return n;
}

}  // namespace

TEST(NoiseProfiles, OneRowTable) {
  const dng_noise_profile at100 = MakeDefaultNoiseProfile(100);
  ASSERT_EQ(at100.FunctionCount(), 1u);
  ExpectFunction(at100, 0, 2.0, 1000.0);
  // The scale follows the ISO and the offset its square: twice the ISO gives 2 x 2 = 4 and 1000 x
  // 4 = 4000, while half gives 1 and 250. ISO 0 is treated like the row's own ISO.
  ExpectFunction(MakeDefaultNoiseProfile(200), 0, 4.0, 4000.0);
  ExpectFunction(MakeDefaultNoiseProfile(50), 0, 1.0, 250.0);
  ExpectFunction(MakeDefaultNoiseProfile(0), 0, 2.0, 1000.0);
}

// Between rows scales interpolate linearly and offsets in their square
// roots; an inner row's own ISO gives that row; ISO 0 the first row as it
// stands; outside the table the end rows scale.
TEST(NoiseProfiles, ThreePlaneTable) {
  // Each row is an ISO followed by a scale and offset for each of three planes.
  const real64 rows[3][7] = {
      {100, 1, 100, 2, 400, 3, 900}, {400, 3, 400, 4, 900, 5, 1600}, {1600, 9, 2500, 10, 3600, 11, 4900}};
  wz_noise_table table;
  MakeNoiseTable3(table, rows, 3);
  struct Case {
    uint32 iso;
    real64 plane0[2];
  };
  // ISO 250 is halfway between 100 and 400: scale (1 + 3) / 2 = 2, offset ((10 + 20) / 2)^2 = 225.
  // ISO 3200 doubles the last row's ISO: 9 x 2 = 18 and 2500 x 4 = 10000.
  const Case cases[] = {{400, {3, 400}}, {250, {2, 225}}, {0, {1, 100}}, {50, {0.5, 25}}, {3200, {18, 10000}}};
  for (const Case& c : cases) {
    const dng_noise_profile p = MakeNoiseProfileFromTable(table, c.iso);
    ASSERT_EQ(p.FunctionCount(), 3u);
    ExpectFunction(p, 0, c.plane0[0], c.plane0[1]);
  }
  ExpectFunction(MakeNoiseProfileFromTable(table, 250), 2, 4.0, 1225.0);  // (30 + (40 - 30) / 2)^2
}

TEST(NoiseProfiles, BadTablesFailClearly) {
  EXPECT_THROW(MakeNoiseProfileFromTable({}, 100), dng_exception);
  // The rows must rise in ISO; 200 after 300 breaks that, and the lookup at 350 throws.
  const real64 unsorted[4][3] = {{100, 1, 1}, {300, 1, 1}, {200, 1, 1}, {400, 1, 1}};
  // A row at ISO 0 can't be scaled to another ISO, as that would divide by zero.
  const real64 zero[2][3] = {{0, 1, 1}, {200, 1, 1}};
  wz_noise_table a, b;
  MakeNoiseTable1(a, unsorted, 4);
  MakeNoiseTable1(b, zero, 2);
  EXPECT_THROW(MakeNoiseProfileFromTable(a, 350), dng_exception);
  EXPECT_THROW(MakeNoiseProfileFromTable(b, 100), dng_exception);
  ExpectFunction(MakeNoiseProfileFromTable(b, 0), 0, 1, 1);  // ISO 0 takes the first row unscaled
  // Rows of different plane counts fail only when the ISO falls between them.
  wz_noise_table mixed;
  const real64 one[1][3] = {{100, 2, 1000}};
  const real64 three[1][7] = {{400, 1, 1, 1, 1, 1, 1}};
  MakeNoiseTable1(mixed, one, 1);
  // Adds to the table and keeps the one-plane row already there, which is why ISO 100 and ISO 800
  // below give different plane counts.
  MakeNoiseTable3(mixed, three, 1);
  EXPECT_EQ(MakeNoiseProfileFromTable(mixed, 100).FunctionCount(), 1u);
  EXPECT_EQ(MakeNoiseProfileFromTable(mixed, 800).FunctionCount(), 3u);
  EXPECT_THROW(MakeNoiseProfileFromTable(mixed, 200), dng_exception);
}

TEST(NoiseProfiles, LegacyFlatteningCurve) {
  const wz_flatten_noise_curve identity(0.0, 0.0);
  // With no noise at all the curve must be the identity and not a division by zero.
  for (real64 x : {0.0, 0.3, 1.0}) EXPECT_DOUBLE_EQ(identity.Evaluate(x), x);
  for (const auto& ac : {std::pair{0.1, 1.0}, std::pair{0.0, 0.5}, std::pair{0.02, 0.0}}) {
    const real64 a = ac.first, c = ac.second;
    const wz_flatten_noise_curve f(a, c);
    EXPECT_NEAR(f.Evaluate(0.0), 0.0, 1e-12);
    EXPECT_NEAR(f.Evaluate(1.0), 1.0, 1e-12);
    // With c at 0 the noise is the same at each level and the curve is a straight line, so 0.01
    // isn't lifted. A positive c makes the noise smaller in the shadows and the curve steeper
    // there.
    if (c > 0.0) {
      EXPECT_GT(f.Evaluate(0.01), 0.01);
    }
    // One noise deviation is the same step everywhere.
    auto step = [&, a = a, c = c](real64 x) { return f.Evaluate(x + 1e-4 * (a + c * std::sqrt(x))) - f.Evaluate(x); };
    // The factor 1e-4 in the step keeps it short enough for the curve to be nearly straight across
    // it, which allows the tight tolerance.
    EXPECT_NEAR(step(0.05) / step(0.8), 1.0, 1e-3);
  }
}

TEST(NoiseProfiles, StatedAndRelativeISO) {
  wz_host host;
  const auto n = Negative(host, 400, 1.5);
  EXPECT_EQ(StatedISO(*n), 400u);
  EXPECT_EQ(GetRelativeStatedISO(*n, 1.5), 400u);
  // The ISO is multiplied by the baseline noise over the reference: 400 x 1.5 / 1.0 = 600. A
  // reference of 0 would divide by zero, so it throws.
  EXPECT_EQ(GetRelativeStatedISO(*n, 1.0), 600u);
  EXPECT_THROW(GetRelativeStatedISO(*n, 0.0), dng_exception);
  dng_negative plain(host);
  // Without a recorded ISO the answer is 100.
  EXPECT_EQ(StatedISO(plain), 100u);

  wz_noise_profile_adjust adjust;
  EXPECT_EQ(AdjustISO(adjust, 400), 400u);
  // The shift is in stops, so 1.0 doubles the ISO.
  adjust.fISOShift = 1.0;
  EXPECT_EQ(AdjustISO(adjust, 400), 800u);
  adjust.fISOShift = -0.5;
  EXPECT_EQ(AdjustISO(adjust, 3), 2u);  // 2.12 rounds down
  // An empty size gives the neutral ratio 1. The next line shows that the ratio is one of lengths,
  // 20 / 10 = 2, and not of areas.
  EXPECT_DOUBLE_EQ(ImageSizeRatio({0, 10}, {20, 20}), 1.0);
  EXPECT_DOUBLE_EQ(ImageSizeRatio({10, 10}, {20, 20}), 2.0);
}

// A model without a table gets no built-in profile and noise reduction
// falls back to the default row at the relative ISO; a rendered
// negative is never given one, and a negative's own profile is kept.
TEST(NoiseProfiles, BuiltInAndReferenceProfiles) {
  wz_host host;
  auto raw = Negative(host, 200, 1.0);
  raw->SetModelName("Any Camera");
  EXPECT_FALSE(AssignBuiltInNoiseProfile(*raw));
  // The refused assignment must leave the profile empty, since the fallback below depends on
  // finding none.
  EXPECT_EQ(raw->NoiseProfile().FunctionCount(), 0u);
  ExpectFunction(ReferenceNoiseProfile(*raw, 1.0), 0, 4.0, 4000.0);
  // Relative to a reference of 2.0 the stated ISO 200 counts as 200 x 1.0 / 2.0 = 100, which gives
  // the default row unscaled.
  ExpectFunction(ReferenceNoiseProfile(*raw, 2.0), 0, 2.0, 1000.0);

  auto rendered = Negative(host, 200, 1.0);
  rendered->SetRendered(true);
  EXPECT_FALSE(AssignBuiltInNoiseProfile(*rendered));

  const dng_noise_profile own({dng_noise_function(1e-4, 1e-8)});
  // Set after the fallback checks, because from here on the negative's own profile is returned
  // whatever the reference.
  raw->SetNoiseProfile(own);
  EXPECT_EQ(ReferenceNoiseProfile(*raw, 1.0), own);
}

// The mean log noise is there as soon as the function is made, the same
// for every thread that reads it.
TEST(NoiseProfiles, MeanLogNoiseIsFixedWhenMade) {
  const dng_noise_function noise(2e-4, 1e-7);
  const wz_cached_noise_function cached(noise);
  real64 sum = 0.0;
  // Samples 4096 levels with both ends included, hence the division by 4095 for the level but by
  // 4096 for the mean.
  for (uint32 i = 0; i < 4096; ++i) {
    const real64 x = i / 4095.0;
    sum += log_encode_unit(x + noise.Evaluate(x)) - log_encode_unit(x);
  }
  EXPECT_DOUBLE_EQ(cached.MeanLogNoise(), sum / 4096.0);
  EXPECT_GT(cached.MeanLogNoise(), 0.0);
  std::vector<real64> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes its own element of a vector that is already full size, and takes t by value
  // because the loop changes it. The joins must come before the results are read.
  for (uint32 t = 0; t < seen.size(); ++t) threads.emplace_back([&, t] { seen[t] = cached.MeanLogNoise(); });
  for (std::thread& t : threads) t.join();
  for (real64 v : seen) EXPECT_EQ(v, cached.MeanLogNoise());
}

TEST(NoiseProfiles, WaveletNoiseReductionGate) {
  wz_host host;
  const auto n = Negative(host, 100, 1.0);
  struct Case {
    uint32 version;
    bool fullResolution, preview, expected;
  };
  // An unset version counts as old enough. 0x05060000 passes and 0x05070000 doesn't; the last two
  // cases keep the passing version and fail for reduced resolution and for a preview.
  const Case cases[] = {{wz_process_version::kUnset, true, false, true},
                        {0x05060000u, true, false, true},
                        {0x05070000u, true, false, false},
                        {0x05060000u, false, false, false},
                        {0x05060000u, true, true, false}};
  for (const Case& c : cases) {
    wz_params p;
    p.fAdjust.fProcessVersion = wz_process_version(c.version);
    // Set for each case, since the negative is shared and would otherwise keep the previous flag.
    n->SetIsPreview(c.preview);
    EXPECT_EQ(UseWaveletNoiseReduction(c.fullResolution, *n, p), c.expected) << std::hex << c.version;
  }
}
