/*
 * Checks the arithmetic behind sharpening without running a pipe: sample conversion, kernel taps,
 * the choice of preview mode, and the plans that turn slider settings into widths, amounts and
 * borders. Fixed-point kernels from the table are compared with a per-pixel real path or with
 * known limits. Output sharpening is tested from the device table through its recipe and plan to
 * the blend kernel. For the chart test, small helpers blur a 64 by 64 plane, take its local
 * extremes and feed both to the reference luminance kernel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "raw/input/wz_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/stages/wz_output_sharpen.h"
#include "raw/stages/wz_sharpen_setup.h"
#include "tests/support/ErrorCode.h"

namespace sharpen_setup_test {

namespace {

// The indices are looked up by name once and serve two purposes: setting a value in fAdjust and
// marking the same parameter in fParamPreview.
const int32 kRadius = wz_adjust_param_index_of("SharpenRadius");
const int32 kDetail = wz_adjust_param_index_of("SharpenDetail");
const int32 kMasking = wz_adjust_param_index_of("SharpenEdgeMasking");

// The process version has to be set here, because an older one such as 0x05000000 gets no
// luminance plan at all. Radius counts in tenths, so the default 10 plans a width of 1.0, and
// masking 0 leaves the edge mask off.
wz_params Settings(int32 sharpness, int32 radius = 10, int32 detail = 25, int32 masking = 0) {
  wz_params p;
  p.fAdjust.fProcessVersion = wz_process_version(0x06070000u);
  p.fAdjust.Set(wz_Sharpness, sharpness);
  p.fAdjust.Set(kRadius, radius);
  p.fAdjust.Set(kDetail, detail);
  p.fAdjust.Set(kMasking, masking);
  return p;
}

}  // namespace

// Real 0..1 covers the whole signed 16-bit range, so black is -32768 rather than 0. Values outside
// the range are clamped: 2.0 gives 32767 and -1.0 gives -32768.
TEST(SharpenSetup, SampleConventions) {
  EXPECT_EQ(RealToSample16(0.0), -32768);
  EXPECT_EQ(RealToSample16(1.0), 32767);
  EXPECT_EQ(RealToSample16(2.0), 32767);
  EXPECT_EQ(RealToSample16(-1.0), -32768);
  for (int32 s : {-32768, -1, 0, 12345, 32767}) EXPECT_EQ(RealToSample16(SampleToReal16(int16(s))), s) << s;
  // Blue does not count; white stays white, black black.
  EXPECT_EQ(SharpenLumaS16(32767, 32767), 32767);
  EXPECT_EQ(SharpenLumaS16(-32768, -32768), -32768);
  // Adding 32768 moves the result to a scale that starts at 0. The second argument weighs
  // 729/1024, and the 512 rounds to nearest: with it full and the first black, the result is 46655
  // of 65535.
  EXPECT_EQ(SharpenLumaS16(-32768, 32767) + 32768, (729 * 65535 + 512) / 1024);
}

TEST(SharpenSetup, KernelsAndResponses) {
  // A width of 0 must give a kernel that changes nothing: radius 0 and a centre tap of 16384,
  // which stands for 1.0 in 14-bit fixed point.
  const wz_kernel16 identity = GaussianKernel16(31, 0.0);
  EXPECT_EQ(identity.radius, 0u);
  EXPECT_EQ(identity.taps[0], 16384);
  EXPECT_DOUBLE_EQ(KernelCentrePair(identity), 1.0);
  const wz_kernel16 k = GaussianKernel16(60, 2.0);
  int32 sum = k.taps[0];
  // Taps are stored for one side, so each one off the centre counts twice. The total must be
  // exactly 16384, or a flat area would change its level when blurred.
  for (uint32 i = 1; i <= 60; ++i) sum += 2 * k.taps[i];
  EXPECT_EQ(sum, 16384);
  EXPECT_GT(k.radius, 3u);
  // The radius is trimmed to the taps that matter, although up to 60 were allowed; the first tap
  // beyond it must already be 0 so that a loop ending at radius loses nothing.
  EXPECT_EQ(k.taps[k.radius + 1], 0);
  EXPECT_NEAR(InverseKernelCentrePair(k) * KernelCentrePair(k), 1.0, 1e-12);
  const wz_kernel16 s = GaussianKernel16(31, 0.5);
  EXPECT_NEAR(1.0 / InverseKernelPairDifference(s, k), KernelCentrePair(s) - KernelCentrePair(k), 1e-12);
  // With x = 0 the sum is the difference itself.
  const uint32 n = k.radius;
  EXPECT_NEAR(KernelResponseRatio(s, k, n, 0.0), 1.0, 1e-12);
  EXPECT_GT(KernelResponseSum(s, k, n, 0.0), 0.0);
}

// The preview bytes are tested radius, masking, detail, amount.
TEST(SharpenSetup, PreviewModeOrder) {
  struct Case {
    std::vector<const char*> previewed;
    uint32 mode;
  };
  // With several bytes set, the first in the tested order wins, not the lowest or highest mode
  // number: masking with detail gives 4, while radius with masking and amount gives 1.
  const Case cases[] = {
      {{}, 0},
      {{"Sharpness"}, 3},
      {{"SharpenDetail", "Sharpness"}, 2},
      {{"SharpenEdgeMasking", "SharpenDetail"}, 4},
      {{"SharpenRadius", "SharpenEdgeMasking", "Sharpness"}, 1},
  };
  for (const Case& c : cases) {
    wz_params p = Settings(40);
    for (const char* name : c.previewed) p.fParamPreview[wz_adjust_param_index_of(name)] = 1;
    EXPECT_EQ(SharpenPreviewMode(p), c.mode) << c.previewed.size();
    EXPECT_EQ(HasSharpenPreview(p), c.mode != 0);
    EXPECT_EQ(IsSharpenPreviewRender(p), c.mode != 0);
  }
}

TEST(SharpenSetup, WhenSharpeningRuns) {
  wz_params p = Settings(40);
  // The first argument decides which of the two sharpeners may run. For the same settings, true
  // selects the YCC one and false the RGB one, so an image is not sharpened twice.
  EXPECT_TRUE(WantsYCCSharpen(true, p));
  EXPECT_FALSE(WantsYCCSharpen(false, p));
  EXPECT_TRUE(WantsSharpen3(false, p));
  EXPECT_FALSE(WantsSharpen3(true, p));
  p.fAnalysisRender = 1;
  EXPECT_FALSE(WantsSharpen3(false, p));

  wz_params off = Settings(0);
  EXPECT_FALSE(WantsYCCSharpen(true, off));
  EXPECT_TRUE(NothingToSharpen(off));
  // A preview has to show something even at sharpness 0, so one preview byte is enough to bring
  // the stage back.
  off.fParamPreview[kDetail] = 1;
  EXPECT_TRUE(WantsYCCSharpen(true, off));
  EXPECT_FALSE(NothingToSharpen(off));

  // Older processes have no detail sharpening; an unset version still gets
  // the RGB sharpen.
  wz_params legacy = Settings(40);
  legacy.fAdjust.fProcessVersion = wz_process_version(0x05000000u);
  EXPECT_FALSE(SupportsDetailSharpening(legacy));
  EXPECT_FALSE(WantsYCCSharpen(true, legacy));
  EXPECT_FALSE(WantsSharpen3(false, legacy));
  wz_params unset = Settings(40);
  unset.fAdjust.fProcessVersion = wz_process_version(wz_process_version::kUnset);
  EXPECT_FALSE(SupportsDetailSharpening(unset));
  EXPECT_TRUE(WantsSharpen3(false, unset));
}

TEST(SharpenSetup, LuminancePlan) {
  EXPECT_FALSE(PlanSharpen2(Settings(0), 1.0).has_value());
  wz_params legacy = Settings(40);
  legacy.fAdjust.fProcessVersion = wz_process_version(0x05000000u);
  EXPECT_FALSE(PlanSharpen2(legacy, 1.0).has_value());

  struct Case {
    int32 radius, masking;
    float floor, largeWidth, lowRadiusWeight;
    bool edgeMask;
  };
  // Masking 0, 5 and 10 give floors of 1, 0.25 and 0, and 60 stays at 0 instead of going negative.
  // Radius 5 keeps the large width at 1.0 and raises the low-radius weight to 1 instead; radius 20
  // doubles the width.
  const Case cases[] = {
      {10, 0, 1.0f, 1.0f, 0.0f, false}, {5, 0, 1.0f, 1.0f, 1.0f, false},  {20, 0, 1.0f, 2.0f, 0.0f, false},
      {10, 5, 0.25f, 1.0f, 0.0f, true}, {10, 10, 0.0f, 1.0f, 0.0f, true}, {10, 60, 0.0f, 1.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    const auto plan = PlanSharpen2(Settings(40, c.radius, 25, c.masking), 1.0);
    ASSERT_TRUE(plan.has_value());
    EXPECT_FLOAT_EQ(plan->maskFloor, c.floor) << c.masking;
    EXPECT_FLOAT_EQ(plan->largeWidth, c.largeWidth) << c.radius;
    EXPECT_FLOAT_EQ(plan->lowRadiusWeight, c.lowRadiusWeight) << c.radius;
    EXPECT_EQ(plan->useEdgeMask, c.edgeMask) << c.masking;
    EXPECT_EQ(plan->kernelParams.fEdgeMask, c.edgeMask ? 1 : 0);
    // The kernel sees just its parameter block, so the floor and the mask flag there must agree
    // with the plan's own fields.
    EXPECT_FLOAT_EQ(plan->kernelParams.p[0], c.floor);
    // The border is the extra source margin around a tile; if it were smaller than the large
    // kernel's radius, the blur would run out of pixels at tile edges.
    EXPECT_GE(plan->border, plan->large.radius);
    for (float v : plan->kernelParams.p) EXPECT_TRUE(std::isfinite(v)) << c.radius << " " << c.masking;
  }
  // The detail preview sharpens at least at full amount and masks nothing;
  // the radius preview masks nothing either.
  wz_params detail = Settings(20, 10, 25, 50);
  detail.fParamPreview[kDetail] = 1;
  const auto d = PlanSharpen2(detail, 1.0);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->mode, 2u);
  EXPECT_FLOAT_EQ(d->amount, 1.0f);
  EXPECT_FALSE(d->useEdgeMask);
  wz_params radius = Settings(40, 10, 25, 50);
  radius.fParamPreview[kRadius] = 1;
  EXPECT_FALSE(PlanSharpen2(radius, 1.0)->useEdgeMask);
  wz_params masking = Settings(40, 10, 25, 50);
  masking.fParamPreview[kMasking] = 1;
  EXPECT_TRUE(PlanSharpen2(masking, 1.0)->useEdgeMask);
}

TEST(SharpenSetup, RgbSharpenNumbers) {
  EXPECT_DOUBLE_EQ(SharpenRadiusToSigma(5), 0.8);
  EXPECT_NEAR(SharpenRadiusToSigma(30), 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(DetailBlurSigma(0.8, 1.0), 0.5);
  EXPECT_DOUBLE_EQ(DetailBlurSigma(3.0, 1.0), 0.9);
  EXPECT_DOUBLE_EQ(DetailBlurSigma(3.0, 0.25), 0.3);
  // Mode 2, the detail preview, uses a fixed 3.5 in place of the amount worked out below.
  EXPECT_DOUBLE_EQ(Sharpen3EffectiveAmount(2, 0.5, 1.0, 0.4, true, 1.0), 3.5);
  const double full = Sharpen3EffectiveAmount(0, 0.5, 1.0, 0.4, true, 1.0);
  // The full amount is 0.5 * 5.2 * 0.4 = 1.04. Passing false halves it, and a last argument below
  // 1 also divides it: 0.25 gives 1.04 / 0.25 / 2 = 2.08. A last argument of 2.0 does not divide,
  // leaving 0.52.
  EXPECT_NEAR(full, 0.5 * 5.2 * 0.4, 1e-12);
  EXPECT_NEAR(Sharpen3EffectiveAmount(0, 0.5, 1.0, 0.4, false, 0.25), full / 0.25 / 2, 1e-12);
  EXPECT_NEAR(Sharpen3EffectiveAmount(0, 0.5, 1.0, 0.4, false, 2.0), full / 2, 1e-12);
  EXPECT_DOUBLE_EQ(EdgeMaskFloor(0.0), 1.0);
  EXPECT_DOUBLE_EQ(EdgeMaskFloor(0.1), 0.0);
}

// The table's combination equals the per-pixel real path with no local
// correction, to one step of the 16-bit encoding.
TEST(SharpenSetup, CombineKernelMatchesRealPath) {
  // The fixed seed repeats the same samples on every run, so a mismatch can be reproduced.
  std::mt19937 random(7);
  std::uniform_int_distribution<int32> sample(-32768, 32767);
  constexpr uint32 kCount = 4096;
  std::vector<int16> planes[9];
  for (auto& p : planes) {
    p.resize(kCount);
    for (auto& s : p) s = int16(sample(random));
  }
  for (uint32 i = 0; i < kCount; ++i) {
    // Minimum and maximum in order, most luminance values near them.
    if (planes[6][i] < planes[5][i]) std::swap(planes[5][i], planes[6][i]);
  }
  for (uint32 mode : {0u, 2u, 3u}) {
    for (double detail : {0.0, 0.25, 1.0}) {
      // This is the halo gain that the RGB plan derives for amount 0.4: 5.2 * 2 * 0.4 + 1 = 5.16.
      const double halo = 1.0 * 5.2 * 2 * 0.4 + 1.0;
      const wz_sharpen_combine_params c = MakeSharpenCombineParams(detail, halo, 0.3, mode);
      // The kernel writes its result over the three channels, so each run starts from fresh copies
      // and planes 0 to 2 stay intact as input for the real path.
      std::vector<int16> r = planes[0], g = planes[1], b = planes[2];
      gWZRawKernelTable.SharpenDetailS16(r.data(), g.data(), b.data(), planes[3].data(), planes[4].data(),
                                         planes[8].data(), planes[5].data(), planes[6].data(), planes[7].data(), kCount,
                                         c);
      int32 worst = 0;
      for (uint32 i = 0; i < kCount; ++i) {
        // The fields take the planes in the same order as the kernel call above, 3, 4, 8, 5, 6, 7;
        // a change to one must be made in the other.
        const wz_sharpen_pixel px{SampleToReal16(planes[3][i]), SampleToReal16(planes[4][i]),
                                  SampleToReal16(planes[8][i]), SampleToReal16(planes[5][i]),
                                  SampleToReal16(planes[6][i]), SampleToReal16(planes[7][i])};
        float rgb[3] = {SampleToReal16(planes[0][i]), SampleToReal16(planes[1][i]), SampleToReal16(planes[2][i])};
        ASSERT_TRUE(SharpenCombinePixel(px, 0.0f, 5.2f, c, float(halo), rgb));
        worst = std::max({worst, std::abs(RealToSample16(rgb[0]) - r[i]), std::abs(RealToSample16(rgb[1]) - g[i]),
                          std::abs(RealToSample16(rgb[2]) - b[i])});
        if (mode == 2) {
          EXPECT_TRUE(r[i] == g[i] && g[i] == b[i]);
        }
      }
      EXPECT_LE(worst, 1) << mode << " " << detail;
    }
  }
}

// Local values: -0.5 and below ask for the blurred pixel, between -0.5 and
// 0 the sharpening fades out; black stays black.
TEST(SharpenSetup, CombineLocalValues) {
  const wz_sharpen_combine_params c = MakeSharpenCombineParams(0.25, 5.16, 1.0, 0);
  const wz_sharpen_pixel px{0.5f, 0.6f, 0.6f, 0.3f, 0.7f, 1.0f};
  float rgb[3] = {0.5f, 0.5f, 0.5f};
  EXPECT_FALSE(SharpenCombinePixel(px, -0.5f, 5.2f, c, 5.16f, rgb));
  // The call overwrites its pixel, so each local value starts from a new 0.5 grey, and the rise
  // above 0.5 is the sharpening gain.
  auto gainAt = [&](float v) {
    float out[3] = {0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(SharpenCombinePixel(px, v, 5.2f, c, 5.16f, out));
    return out[0] - 0.5f;
  };
  const float full = gainAt(0.0f);
  EXPECT_GT(full, 0.0f);
  // The fade is linear from 0 down to -0.5, so -0.25 lies halfway and keeps half of the full gain.
  EXPECT_NEAR(gainAt(-0.25f), full * 0.5f, 1e-6f);
  EXPECT_NEAR(gainAt(-0.4999f), 0.0f, 1e-4f);
  EXPECT_GE(gainAt(1.0f), full);
  const wz_sharpen_pixel black{0.0f, 0.2f, 0.2f, 0.0f, 0.3f, 1.0f};
  float zero[3] = {0.0f, 0.0f, 0.0f};
  EXPECT_TRUE(SharpenCombinePixel(black, 1.0f, 5.2f, c, 5.16f, zero));
  EXPECT_EQ(zero[0], 0.0f);
}

TEST(OutputSharpen, GenericDeviceLevels) {
  const wz_output_generic device;
  struct Case {
    int32 level;
    double amount2;
  };
  // Levels 0, 1 and 2 have their own second amount. Levels outside that range, here 5 and -1, fall
  // back to the 0.5 of level 1.
  for (const Case& c : {Case{0, 0.333333}, Case{1, 0.5}, Case{2, 0.75}, Case{5, 0.5}, Case{-1, 0.5}}) {
    const wz_output_sharpen_recipe r = device.ComputeParams(c.level, 300.0);
    EXPECT_NEAR(r.fAmount2, c.amount2, 1e-9) << c.level;
    EXPECT_DOUBLE_EQ(r.fAmount1, 1.5);
    EXPECT_NEAR(r.fSigma1, 0.3 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(r.fSigma2, std::sqrt(2.0), 1e-12);
    EXPECT_EQ(r.fThreshold, 4);
    EXPECT_EQ(r.fRamp[1][1], 10);
    EXPECT_EQ(r.fRamp[1][3], 250);
  }
  wz_output_sharpen_settings settings;
  settings.fAmount = 2;
  EXPECT_NEAR(OutputSharpenParamsFor(settings, 72.0).fAmount2, 0.75, 1e-9);
  EXPECT_TRUE(wz_output_sharpen_recipe().IsOff());
}

namespace {

class TwoEntryDevice : public wz_output_sharpening_device {
 public:
  // Passing empty leaves the entry table unfilled, which is how the test reaches the error case.
  TwoEntryDevice(int32 lo, int32 hi, bool empty = false) {
    if (empty) return;
    entry a, b;
    a.fResolution = hi;  // out of order on purpose: the device sorts
    a.fParams.fAmount1 = 2.0;
    a.fParams.fThreshold = 10;
    a.fParams.fRamp[1][1] = 20;
    b.fResolution = lo;
    b.fParams.fAmount1 = 1.0;
    b.fParams.fThreshold = 0;
    b.fParams.fRamp[1][1] = 0;
    fEntries = {a, b};
  }
};

}  // namespace

TEST(OutputSharpen, DeviceInterpolatesAndRefusesBadTables) {
  const TwoEntryDevice device(100, 300);
  EXPECT_DOUBLE_EQ(device.ComputeParams(1, 50).fAmount1, 1.0);
  EXPECT_DOUBLE_EQ(device.ComputeParams(1, 500).fAmount1, 2.0);
  // Below 100 and above 300 the nearest entry is used unchanged. 250 lies (250 - 100) / 200 = 0.75
  // of the way up, giving an amount of 1 + 0.75 * 1 = 1.75, a threshold of 7.5 and a ramp point of
  // 15.
  const wz_output_sharpen_recipe mid = device.ComputeParams(1, 250);
  EXPECT_DOUBLE_EQ(mid.fAmount1, 1.75);
  EXPECT_EQ(mid.fThreshold, 8);  // 7.5 rounds up
  EXPECT_EQ(mid.fRamp[1][1], 15);
  EXPECT_EQ(DngErrorOf([] { TwoEntryDevice(0, 0, true).ComputeParams(1, 100); }), dng_error_program);
}

namespace {

constexpr int32 kSide = 64;

using Plane = std::vector<int16>;

// Coordinates outside the plane are clamped, which repeats the edge pixels and lets the filters
// below run to the border without special cases.
int16 At(const Plane& p, int32 row, int32 col) {
  return p[size_t(std::clamp(row, 0, kSide - 1) * kSide + std::clamp(col, 0, kSide - 1))];
}

// The Gaussian is separable, so one horizontal pass into tmp and one vertical pass into dst
// replace a full square of taps.
Plane Blur(const Plane& src, const wz_kernel16& k) {
  Plane tmp(src.size()), dst(src.size());
  const int32 r = int32(k.radius);
  for (int pass = 0; pass < 2; ++pass) {
    const Plane& in = pass == 0 ? src : tmp;
    Plane& out = pass == 0 ? tmp : dst;
    for (int32 y = 0; y < kSide; ++y)
      for (int32 x = 0; x < kSide; ++x) {
        int64 sum = int64(k.taps[0]) * At(in, y, x);
        for (int32 i = 1; i <= r; ++i)
          sum += int64(k.taps[i]) *
                 (pass == 0 ? At(in, y, x - i) + At(in, y, x + i) : At(in, y - i, x) + At(in, y + i, x));
        // 8192 is half of 16384, so the shift rounds to nearest after each pass. Because the taps
        // add up to 16384, a flat plane returns exactly: -32768 stays -32768.
        out[size_t(y * kSide + x)] = int16(std::clamp<int64>((sum + 8192) >> 14, -32768, 32767));
      }
  }
  return dst;
}

// Minimum or maximum over a square of side 2r + 1, by brute force, which is affordable at this
// plane size. A radius of 0 returns the source.
Plane Extreme(const Plane& src, int32 r, bool maximum) {
  Plane dst(src.size());
  for (int32 y = 0; y < kSide; ++y)
    for (int32 x = 0; x < kSide; ++x) {
      int16 v = At(src, y, x);
      for (int32 dy = -r; dy <= r; ++dy)
        for (int32 dx = -r; dx <= r; ++dx)
          v = maximum ? std::max(v, At(src, y + dy, x + dx)) : std::min(v, At(src, y + dy, x + dx));
      dst[size_t(y * kSide + x)] = v;
    }
  return dst;
}

double Psnr(const Plane& a, const Plane& b) {
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
  // The peak is the full code range of 65535. Identical planes have no error and give infinity, so
  // a comparison with greater-than still holds.
  return 10.0 * std::log10(65535.0 * 65535.0 / (sum / double(a.size())));
}

// The luminance sharpen on one plane, with the planes its stage blurs.
Plane SharpenLuminance(const Plane& y, const wz_sharpen2_plan& plan) {
  const Plane small = Blur(y, plan.small), large = Blur(y, plan.large);
  // The local extremes come from the small blur and not from y itself, so both blurs must be ready
  // first.
  const Plane mn = Extreme(small, int32(plan.minMaxRadius), false);
  const Plane mx = Extreme(small, int32(plan.minMaxRadius), true);
  Plane out(y.size());
  RefSharpenLumaS16(y.data(), small.data(), large.data(), mn.data(), mx.data(), y.data(), out.data(), uint32(y.size()),
                    plan.kernelParams, plan.mode);
  return out;
}

}  // namespace

// A chart blurred by a Gaussian of standard deviation 0.8 comes closer to
// its sharp original through capture sharpening; black stays black.
TEST(SharpenSetup, CaptureSharpeningRestoresChart) {
  Plane sharp(size_t(kSide * kSide));
  for (int32 y = 0; y < kSide; ++y)
    for (int32 x = 0; x < kSide; ++x)
      sharp[size_t(y * kSide + x)] = ((y / 8 + x / 8) % 2) ? RealToSample16(0.7) : RealToSample16(0.2);
  // The kernel's width argument is the standard deviation times the square root of 2, so a
  // deviation of 0.8 is passed as about 1.13.
  const Plane blurred = Blur(sharp, GaussianKernel16(31, 0.8 * std::sqrt(2.0)));
  const auto plan = PlanSharpen2(Settings(100, 8, 25, 0), 1.0);
  ASSERT_TRUE(plan.has_value());
  const Plane restored = SharpenLuminance(blurred, *plan);
  EXPECT_GT(Psnr(restored, sharp), Psnr(blurred, sharp) + 1.0);

  const Plane black(size_t(kSide * kSide), int16(-32768));
  for (int16 v : SharpenLuminance(black, *plan)) ASSERT_EQ(v, -32768);
}

// A record that is off plans no stage; with the generic ramps a channel at
// 0 or at 250/255 and above keeps its value in the second step, and the
// weight ramps in between.
TEST(OutputSharpen, PlanAndTonalRamps) {
  EXPECT_FALSE(PlanOutputSharpen(wz_output_sharpen_recipe()).has_value());
  const auto plan = PlanOutputSharpen(wz_output_generic().ComputeParams(1, 300.0));
  ASSERT_TRUE(plan.has_value());
  EXPECT_FLOAT_EQ(plan->fThreshold, 4.0f / 255.0f);
  EXPECT_FLOAT_EQ(plan->fBlend, 0.5f);
  EXPECT_FLOAT_EQ(plan->fFinal.fAmount, 0.5f);
  EXPECT_GT(plan->fKernel2.radius, plan->fKernel1.radius);

  const double levels[] = {0.0, 5.0 / 255.0, 0.5, 245.0 / 255.0, 250.0 / 255.0, 1.0};
  std::vector<int16> x, y, z;
  for (double v : levels) {
    x.push_back(RealToSample16(v));
    // y lies 0.1 above x, capped at white, while z equals x. The detail added is therefore
    // positive wherever the ramp weight is not 0, and a level that stays put shows that its weight
    // is 0.
    y.push_back(RealToSample16(std::min(1.0, v + 0.1)));
    z.push_back(RealToSample16(v));
  }
  std::vector<int16> out = x;
  gWZRawKernelTable.BlendOverlayDetailS16(out.data(), y.data(), z.data(), uint32(out.size()), plan->fFinal);
  EXPECT_EQ(out[0], x[0]);
  EXPECT_EQ(out[4], x[4]);
  EXPECT_EQ(out[5], x[5]);
  for (int i : {1, 2, 3}) EXPECT_GT(out[i], x[i]) << i;

  // Ramp points that meet still give a usable ramp.
  wz_output_sharpen_recipe flat = wz_output_generic().ComputeParams(1, 300.0);
  flat.fRamp[1][0] = flat.fRamp[1][1] = 100;
  flat.fRamp[1][2] = flat.fRamp[1][3] = 100;
  const auto flatPlan = PlanOutputSharpen(flat);
  // Each ramp's start must stay strictly below its end even when the recipe gives 100 for both, so
  // that the distance between them is never 0.
  EXPECT_LT(flatPlan->fFinal.t0, flatPlan->fFinal.t1);
  EXPECT_LT(flatPlan->fFinal.t2, flatPlan->fFinal.t3);
}

TEST(SharpenSetup, RgbPlan) {
  EXPECT_FALSE(PlanSharpen3(Settings(0), 1.0, 1.0, true, 1.0).has_value());
  const auto plan = PlanSharpen3(Settings(40, 5, 25, 0), 1.0, 1.0, true, 1.0);
  ASSERT_TRUE(plan.has_value());
  EXPECT_DOUBLE_EQ(plan->radiusSigma, 0.8);
  EXPECT_DOUBLE_EQ(plan->sigma, 0.8);
  EXPECT_FALSE(plan->useEdgeMask);
  EXPECT_DOUBLE_EQ(plan->blurReach, 0.0);
  EXPECT_NEAR(plan->haloGain, 5.2 * 2 * 0.4 + 1.0, 1e-12);
  EXPECT_NEAR(plan->effectiveAmount, KernelCentrePair(plan->main) * 5.2 * 0.4, 1e-12);
  // The reach is four kernel radii because the deblur filters one after another, each pass needing
  // a further radius of valid pixels.
  EXPECT_EQ(plan->border, 4 * plan->main.radius);
  // Detail 25 moves the span a quarter of the way from 1 to the halo gain: 4.16 * 0.25 + 1 = 2.04.
  EXPECT_FLOAT_EQ(plan->combine.fHaloSpan, float((plan->haloGain - 1.0) * 0.25 + 1.0));

  // Masking turns the edge mask on; at a coarse level the width stays at
  // least 0.5.
  const auto masked = PlanSharpen3(Settings(40, 10, 25, 5), 1.0, 0.25, false, 0.5);
  ASSERT_TRUE(masked.has_value());
  EXPECT_TRUE(masked->useEdgeMask);
  EXPECT_DOUBLE_EQ(masked->maskFloor, 0.25);
  EXPECT_DOUBLE_EQ(masked->sigma, 0.5);
  EXPECT_NEAR(masked->edgeGain, 8.0 * 0.91 / 0.09, 1e-9);
  // The edge mask has its own reach: its two blurs add up, plus one more pixel, and the border
  // must cover that as well.
  EXPECT_GE(masked->border, masked->edge1.radius + masked->edge2.radius + 1);

  // The detail preview sharpens at 3.5 and needs no edge mask; the masking
  // preview always masks.
  wz_params detail = Settings(0, 10, 25, 40);
  detail.fParamPreview[kDetail] = 1;
  const auto d = PlanSharpen3(detail, 1.0, 1.0, true, 1.0);
  ASSERT_TRUE(d.has_value());
  EXPECT_DOUBLE_EQ(d->effectiveAmount, 3.5);
  EXPECT_FALSE(d->useEdgeMask);
  wz_params masking = Settings(40, 10, 25, 0);
  masking.fParamPreview[kMasking] = 1;
  EXPECT_TRUE(PlanSharpen3(masking, 1.0, 1.0, true, 1.0)->useEdgeMask);
}

}  // namespace sharpen_setup_test
