#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "raw/input/wz_adjust_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_tone_curves.h"
#include "raw/stages/wz_stage_exposure.h"
#include "raw/stages/wz_stage_rgb_tone.h"
#include "raw/stages/wz_tone_curve_family.h"
#include "tests/raw/pipe/BoxMaskSource.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"

using namespace raw_stages_test;

namespace {

constexpr uint32 k2012 = 0x06070000;

class Power : public dng_1d_function {
 public:
  explicit Power(real64 p) : fP(p) {}
  real64 Evaluate(real64 x) const override { return std::pow(std::max(x, 0.0), fP); }

 private:
  real64 fP;
};

const Power kRolloff(0.5), kDarker(1.2), kLift(0.8);

wz_adjust_params Settings(int32 exposure2012) {
  wz_adjust_params s(wz_defaults_raw);
  s.fProcessVersion = wz_process_version(k2012);
  s.Set(wz_Exposure2012, exposure2012);
  return s;
}

// Settings through the split, as a render sets them up.
wz_tone_params SplitParams(const wz_adjust_params& s, bool floatSource, real64 greyHeadroomAboveWhite) {
  wz_tone_params p;
  p.InitFromSettings(s, floatSource);
  p.fStats.fP0001 = -10.0;
  p.fStats.fP9999 = -0.5;
  p.fGreyHeadroom = p.fStats.fP9999 + greyHeadroomAboveWhite;
  p.SplitExposure(0.0, 0.0);
  return p;
}

// And through the stage's rebalance.
wz_tone_params Params(int32 exposure2012, bool floatSource, real64 greyHeadroomAboveWhite) {
  wz_tone_params p = SplitParams(Settings(exposure2012), floatSource, greyHeadroomAboveWhite);
  ExposureRebalance(p);
  return p;
}

}  // namespace

// Neutral settings: gain 1, no tables, and a pixel above 1 is clipped on its
// largest channel with its hue kept.
TEST(ExposureStage, NeutralSettingsOnlyClip) {
  wz_host host;
  const wz_tone_params p = Params(0, false, 1.0);
  wz_stage_exposure stage(host, p, {}, 1.0 / 65536.0);
  EXPECT_EQ(stage.KernelArgs().gain, 1.0f);
  EXPECT_EQ(stage.KernelArgs().rolloff, 1.0f);
  EXPECT_EQ(stage.KernelArgs().softGain, 1.0f);
  EXPECT_FALSE(stage.UsesCurves());
  const auto src = MakeImage(dng_int_rect(0, 0, 1, 1), 3, ttFloat, std::vector<real32>{1.5f, 0.75f, 0.3f});
  const auto out = ReadImage<real32>(*RunPipe(*src, 3, wz_buffer_32, [&](dng_host& h, wz_pipe& pipe) {
    pipe.AppendStage(new wz_stage_exposure(h, p, {}, 1.0 / 65536.0), true);
  }));
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 0.3f + 0.7f * 0.375f);
  EXPECT_FLOAT_EQ(out[2], 0.3f);
}

// Ten stops on a float source with no headroom: 8 roll off through the
// table, 2 become a soft gain of 16; an integer source stops at 5.
TEST(ExposureStage, ExposureBeyondTheRollOff) {
  wz_host host;
  wz_exposure_curves curves;
  curves.fRolloff = &kRolloff;
  const wz_tone_params tenStops = Params(1000, true, 1.0);
  EXPECT_EQ(tenStops.fLinearExposure, 0.0);
  EXPECT_EQ(tenStops.fRolloffExposure, 10.0);
  EXPECT_EQ(ExposureRolloffStops(tenStops), 8.0);
  wz_stage_exposure stage(host, tenStops, curves, 1.0 / 65536.0);
  EXPECT_EQ(stage.ExtraRolloff(), 2.0);
  EXPECT_EQ(stage.KernelArgs().softGain, 16.0f);
  EXPECT_EQ(stage.KernelArgs().rolloff, 1024.0f);
  EXPECT_NE(stage.KernelArgs().rolloffTable, nullptr);

  const wz_tone_params fiveStops = Params(1000, false, 1.0);
  EXPECT_EQ(fiveStops.fRolloffExposure, 5.0);
  EXPECT_EQ(wz_stage_exposure(host, fiveStops, curves, 1.0 / 65536.0).KernelArgs().softGain, 1.0f);

  // Headroom of 3 stops above the scene white keeps 2 stops linear.
  const wz_tone_params headroom = Params(300, false, 3.0);
  EXPECT_EQ(headroom.fLinearExposure, 2.0);
  EXPECT_EQ(headroom.fRolloffExposure, 1.0);

  EXPECT_EQ(DngErrorOf([&] { wz_stage_exposure(host, tenStops, {}, 1.0 / 65536.0); }), dng_error_program);
}

// Whites move stops between the gain and the roll-off and set the white curve.
TEST(ExposureStage, RebalanceByWhites) {
  struct Case {
    real64 linear, rolloff, whites, outLinear, outRolloff, whiteCurve;
  };
  const Case cases[] = {
      {2, 0, -1, 1, 1, 1},
      {2, 0, -3, 0, 2, 3},
      {0, 2, 0.5, 0.5, 1.5, -0.5},
      {1, 0, 0, 1, 0, 0.25},
  };
  for (const Case& c : cases) {
    wz_tone_params p;
    p.Init(0, 0, k2012);
    p.fLinearExposure = c.linear;
    p.fRolloffExposure = c.rolloff;
    p.fWhites = c.whites;
    p.fWhiteCurve = 0.25;
    p.fStats.fP9999 = 0.0;
    p.fGreyHeadroom = 1.0 + c.linear;  // the linear part fits
    ExposureRebalance(p);
    EXPECT_DOUBLE_EQ(p.fLinearExposure, c.outLinear) << c.whites;
    EXPECT_DOUBLE_EQ(p.fRolloffExposure, c.outRolloff) << c.whites;
    EXPECT_DOUBLE_EQ(p.fWhiteCurve, c.whiteCurve) << c.whites;
  }
}

// The three kernels agree within an ulp where they overlap on a million
// pixels: the masked one with a zero mask, and with a mask of 0.25 it
// doubles the gain.
TEST(ExposureStage, KernelsAgree) {
  constexpr uint32 kRows = 1000, kCols = 1000;
  std::mt19937 random(195);
  std::uniform_real_distribution<real32> value(0.0f, 1.6f);
  std::vector<real32> pixels(size_t(kRows) * kCols * 3);
  for (real32& v : pixels) v = value(random);
  dng_1d_table rolloff;
  rolloff.Initialize(gDefaultDNGAllocator, kRolloff);
  wz_exposure_kernel_args args;
  args.gain = 1.5f;
  args.rolloff = 4.0f;
  args.rolloffTable = rolloff.Table();
  args.softGain = 4.0f;

  const size_t plane = size_t(kRows) * kCols;
  const auto run = [&](auto&& kernel) {
    std::vector<real32> v = pixels;
    kernel(v.data(), v.data() + plane, v.data() + 2 * plane);
    return v;
  };
  const auto plain =
      run([&](real32* r, real32* g, real32* b) { gWZRawKernelTable.ToneMapRGB32(r, g, b, kRows, kCols, kCols, args); });
  const auto curves = run([&](real32* r, real32* g, real32* b) {
    gWZRawKernelTable.ToneMapRGBCurves32(r, g, b, kRows, kCols, kCols, args);
  });
  const std::vector<real32> zero(plane, 0.0f), quarter(plane, 0.25f);
  const auto masked = run([&](real32* r, real32* g, real32* b) {
    gWZRawKernelTable.ToneMapRGBMasked32(r, g, b, kRows, kCols, kCols, args, zero.data(), kCols);
  });
  wz_exposure_kernel_args doubled = args;
  doubled.gain *= 2.0f;
  const auto plainDoubled = run(
      [&](real32* r, real32* g, real32* b) { gWZRawKernelTable.ToneMapRGB32(r, g, b, kRows, kCols, kCols, doubled); });
  const auto maskedQuarter = run([&](real32* r, real32* g, real32* b) {
    gWZRawKernelTable.ToneMapRGBMasked32(r, g, b, kRows, kCols, kCols, args, quarter.data(), kCols);
  });
  const auto ulps = [](real32 a, real32 b) {
    int32 ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    return std::abs(ia - ib);
  };
  int32 worst = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    worst = std::max(
        {worst, ulps(plain[i], curves[i]), ulps(plain[i], masked[i]), ulps(plainDoubled[i], maskedQuarter[i])});
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(
      DngErrorOf([&] { gWZRawKernelTable.ToneMapRGBMasked32(nullptr, nullptr, nullptr, 0, 0, 0, args, nullptr, 0); }),
      dng_error_program);
}

// A float render with every curve is the same to the byte on one worker
// and on eight (a 2-megapixel image; the benchmark runs 24).
TEST(ExposureStage, SameOnOneAndEightWorkers) {
  const dng_int_rect area(0, 0, 1000, 2000);
  std::mt19937 random(7);
  std::uniform_real_distribution<real32> value(0.0f, 1.2f);
  std::vector<real32> pixels(size_t(area.Width()) * area.Height() * 3);
  for (real32& v : pixels) v = value(random);
  const auto src = MakeImage(area, 3, ttFloat, pixels);
  wz_tone_params p = Params(250, true, 1.5);
  p.fWhiteCurve = 0.5;
  wz_exposure_curves curves;
  curves.fRolloff = &kRolloff;
  curves.fWhite = &kDarker;
  curves.fBlack[0] = curves.fBlack[1] = curves.fBlack[2] = &kDarker;
  curves.fLift = &kLift;
  curves.fWhiteClip = 0.9;
  std::vector<real32> first;
  for (const uint32 workers : {1u, 8u}) {
    ThreadLimit limit(workers);
    const auto out = ReadImage<real32>(*RunPipe(
        *src, 3, wz_buffer_32,
        [&](dng_host& h, wz_pipe& pipe) { pipe.AppendStage(new wz_stage_exposure(h, p, curves, 1.0 / 65536.0), true); },
        0));
    if (workers == 1) first = out;
    ASSERT_EQ(out.size(), first.size());
    EXPECT_EQ(std::memcmp(out.data(), first.data(), out.size() * sizeof(real32)), 0) << workers;
  }
}

// A constant image gives statistics without spread; the exposure and the
// contrast around the key made from them keep every sample a number.
TEST(ExposureStage, ConstantImageRendersNumbers) {
  const dng_int_rect area(0, 0, 50, 50);
  const std::vector<real32> flat(size_t(3) * 50 * 50, 0.25f);
  wz_image_stats stats;
  stats.BuildFromSamples(std::vector<real32>(50 * 50, real32(std::log2(0.25 + 1.0 / 4096.0))), 1.0 / 4096.0);
  wz_tone_params p;
  p.Init(2.0, 0.0, k2012);
  p.fStats = p.fKeyStats = stats;
  p.fGreyHeadroom = stats.fP9999 + 1.0;
  p.SplitExposure(0.0, 0.0);
  ExposureRebalance(p);
  wz_exposure_curves curves;
  curves.fRolloff = &kRolloff;
  const wz_curve_contrast_key contrast(60, p.fKeyStats.ContrastKey());
  const auto src = MakeImage(area, 3, ttFloat, flat);
  const auto out = ReadImage<real32>(*RunPipe(*src, 3, wz_buffer_32, [&](dng_host& h, wz_pipe& pipe) {
    pipe.AppendStage(new wz_stage_exposure(h, p, curves, 1.0 / 65536.0), true);
    AppendStage_RGBTone(h, pipe, contrast, false);
  }));
  for (const real32 v : out) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(out.front(), out.back());
}

// Neutral settings append an exposure that changes no sample in 0..1 by
// more than a 16-bit step where the blacks add no flare: a rendered source
// at Blacks 0, a raw one at Blacks +25; the raw default of Blacks 0 takes
// its flare floor off the darkest values.
TEST(ExposureStage, AppendedFromNeutralSettings) {
  wz_host host;
  struct Case {
    bool rendered;
    int32 blacks;
    bool identity;
  };
  const Case cases[] = {{true, 0, true}, {false, 25, true}, {false, 0, false}};
  std::mt19937 random(3);
  std::uniform_real_distribution<real32> value(0.0f, 1.0f);
  std::vector<real32> pixels(3 * 64);
  for (real32& v : pixels) v = value(random);
  pixels[0] = pixels[64] = pixels[128] = 0.004f;
  const auto src = MakeImage(dng_int_rect(0, 0, 8, 8), 3, ttFloat, pixels);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rendered " << c.rendered << " blacks " << c.blacks);
    const auto n = Camera(host, dng_vector_3(1, 1, 1));
    n->SetRendered(c.rendered);
    wz_adjust_params s = Settings(0);
    s.Set(wz_Blacks2012, c.blacks);
    const wz_tone_params p = SplitParams(s, false, 1.0);
    const auto out = ReadImage<real32>(
        *RunPipe(*src, 3, wz_buffer_32, [&](dng_host& h, wz_pipe& pipe) { AppendStage_Exposure(h, pipe, s, *n, p); }));
    if (c.identity) {
      for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], pixels[i], 1.0 / 65535.0) << i;
    } else {
      // Flare 0.005: the part below the black point's tone value (2^-10 /
      // sqrt 2) as a line, the rest through the toe.
      const real64 d = std::exp2(-10.0) / std::sqrt(2.0);
      EXPECT_NEAR(out[0], wz_black_subtract_curve(d, 0.005 - d, 0.0, 0).Evaluate(0.004), 1e-6);
      EXPECT_LT(out[0], 0.003f);
    }
  }
}

// Exposure +1000 on a float source with no headroom, through the appender:
// 8 stops roll off, 2 more are the soft gain of 16.
TEST(ExposureStage, AppendedRollOffOfEightStops) {
  wz_host host;
  const auto n = Camera(host, dng_vector_3(1, 1, 1));
  n->SetRendered(true);
  const wz_adjust_params s = Settings(1000);
  const wz_tone_params p = SplitParams(s, true, 1.0);
  const std::vector<real32> grey = {0.0005f, 0.01f, 0.1f, 0.5f, 0.0005f, 0.01f, 0.1f, 0.5f, 0.0005f, 0.01f, 0.1f, 0.5f};
  const auto src = MakeImage(dng_int_rect(0, 0, 1, 4), 3, ttFloat, grey);
  const auto out = ReadImage<real32>(*RunPipe(*src, 3, wz_buffer_32, [&](dng_host& h, wz_pipe& pipe) {
    AppendStage_Exposure(h, pipe, s, *n, p);
    const auto* stage = dynamic_cast<const wz_stage_exposure*>(pipe.Stage(pipe.StageCount() - 1));
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->ExtraRolloff(), 2.0);
    EXPECT_EQ(stage->KernelArgs().softGain, 16.0f);
    EXPECT_EQ(stage->KernelArgs().rolloff, 1024.0f);
  }));
  const wz_exposure_rolloff_curve rolloff(8.0);
  for (uint32 i = 0; i < 4; ++i) {
    const real64 x = rolloff.Evaluate(grey[i]);
    const real64 expected = std::sqrt(x * x * 16.0 / (x * x * 15.0 + 1.0));
    for (uint32 c = 0; c < 3; ++c) EXPECT_NEAR(out[c * 4 + i], expected, 2e-3 * expected) << grey[i];
  }
  EXPECT_GT(out[0], 0.05f);
}

// The Blacks amount as lift and flare through the settings: the white
// anchor is at least 2^-4 and the flare floor 0.005; lift makes only a lift
// curve, flare only the black curves.
TEST(ExposureStage, FlareAndBlackCurvesFromSettings) {
  wz_host host;
  const auto raw = Camera(host, dng_vector_3(1, 1, 1));
  struct Case {
    int32 blacks;
    real64 lift, flare;
  };
  const Case cases[] = {{100, 1.0, 0.0}, {-100, 0.0, 0.0625}, {25, 0.0, 0.0}, {0, 0.0, 0.005}, {50, 1.0 / 3.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "blacks " << c.blacks);
    wz_adjust_params s = Settings(0);
    s.Set(wz_Blacks2012, c.blacks);
    const wz_tone_params p = SplitParams(s, false, 1.0);
    const wz_exposure_flare f = ComputeExposureFlare(s, *raw, p);
    EXPECT_EQ(f.fBlackPoint, -10.0);
    EXPECT_NEAR(f.fLift, c.lift, 1e-12);
    EXPECT_NEAR(f.fFlare, c.flare, 1e-12);
    const wz_exposure_black_curves curves = MakeExposureBlackCurves(s, *raw, p);
    EXPECT_EQ(curves.fLift != nullptr, c.lift > 0.0);
    for (const auto& black : curves.fBlack) EXPECT_EQ(black != nullptr, c.flare > 0.0);
  }
}

// A local exposure of 0.25 doubles the gain inside its mask and nowhere
// else; settings without a local exposure ignore the masks.
TEST(ExposureStage, LocalExposureThroughTheMask) {
  wz_host host;
  const auto n = Camera(host, dng_vector_3(1, 1, 1));
  n->SetRendered(true);
  const dng_int_rect area(0, 0, 8, 8), box(2, 3, 5, 8);
  const auto masks = std::make_shared<raw_pipe_test::BoxMask>(wz_local_exposure2012, box, 0.25f);
  const std::vector<real32> pixels(3 * 64, 0.2f);
  const auto src = MakeImage(area, 3, ttFloat, pixels);
  for (const bool local : {true, false}) {
    wz_adjust_params s = Settings(0);
    if (local) {
      wz_local_correction c;
      c.fValues[wz_local_exposure2012] = 0.25f;
      s.fLocal.fList[1].push_back(c);
    }
    const wz_tone_params p = SplitParams(s, false, 1.0);
    const auto out = ReadImage<real32>(*RunPipe(
        *src, 3, wz_buffer_32, [&](dng_host& h, wz_pipe& pipe) { AppendStage_Exposure(h, pipe, s, *n, p, 0.0, masks); },
        4));
    for (int32 r = 0; r < 8; ++r)
      for (int32 c = 0; c < 8; ++c) {
        const bool inside = local && r >= box.t && r < box.b && c >= box.l && c < box.r;
        EXPECT_NEAR(out[r * 8 + c], inside ? 0.4f : 0.2f, 1e-6) << local << " " << r << "," << c;
      }
  }
}
