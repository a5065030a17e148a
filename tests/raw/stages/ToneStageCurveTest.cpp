#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_tone_curve.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_params.h"
#include "raw/stages/wz_tone_curve_family.h"
#include "raw/stages/wz_tone_params.h"
#include "raw/stages/wz_tone_stage_curve.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace tone_stage_curve_test {

using namespace raw_stages_test;

namespace {

constexpr uint32 k2012 = 0x06070000;
constexpr uint32 kLegacy = 0x05000000;
constexpr int32 kContrast2012 = 91;

wz_adjust_params Settings(uint32 version) {
  wz_adjust_params s(wz_defaults_raw);
  s.fProcessVersion = wz_process_version(version);
  s.Set(wz_Contrast, 0);
  s.Set(wz_Brightness, 0);
  s.Set(kContrast2012, 0);
  return s;
}

}  // namespace

// Whatever darkening, slope and brightening the split left, the legacy
// chain takes the mid-grey input to 0.5 in gamma 2.2.
TEST(ToneStageCurve, LegacyMidGreyInputRendersMidGrey) {
  struct Case {
    real64 blackShift, brightness;
  };
  const Case cases[] = {{0, 0}, {0.7, 0}, {0, 0.5}, {0, -0.4}, {-0.5, 0}, {-1.8, 0.3}, {1.2, -0.6}};
  const wz_adjust_params s = Settings(kLegacy);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shift " << c.blackShift << " brightness " << c.brightness);
    wz_tone_params p;
    p.Init(0.0, c.brightness, kLegacy);
    p.fBlackShift = c.blackShift;
    const real64 input = LegacyMidGreyInput(p, nullptr);
    const auto curve = MakeToneStageCurve(s, p, nullptr, false, false);
    EXPECT_NEAR(std::pow(curve->Evaluate(input), 1.0 / 2.2), 0.5, 1e-6);
    if (c.blackShift == 0 && c.brightness == 0) {
      EXPECT_NEAR(input, std::pow(0.5, 2.2), 1e-12);
    }
  }
}

// The 2012 base curve: the default raw curve without a profile curve, the
// profile's own curve when it has one, nothing when skipped; contrast and
// the user's master curve follow it.
TEST(ToneStageCurve, BaseCurveOf2012) {
  wz_host host;
  const auto plain = Camera(host, dng_vector_3(1, 1, 1));
  const auto withCurve = Camera(host, dng_vector_3(1, 1, 1));
  auto profile = std::make_unique<dng_camera_profile>(withCurve->CameraProfileByIndex(0));
  dng_tone_curve_points points;
  dng_point_real64 knee;
  knee.h = 0.5;
  knee.v = 0.7;
  points.fCoord = {dng_point_real64(0.0, 0.0), knee, dng_point_real64(1.0, 1.0)};
  profile->SetToneCurve(points);
  withCurve->ClearCameraProfiles();
  withCurve->AddCameraProfile(std::move(profile));

  wz_tone_params p;
  p.Init(0.0, 0.0, k2012);
  wz_adjust_params s = Settings(k2012);
  const dng_1d_function& raw = dng_tone_curve_vwz3_default::Get();
  for (const real64 x : {0.05, 0.18, 0.5, 0.9}) {
    EXPECT_NEAR(MakeToneStageCurve(s, p, plain.get(), false, false)->Evaluate(x), raw.Evaluate(x), 1e-12) << x;
    EXPECT_NEAR(MakeToneStageCurve(s, p, nullptr, false, true)->Evaluate(x), x, 1e-12) << x;
  }
  EXPECT_NEAR(MakeToneStageCurve(s, p, withCurve.get(), false, false)->Evaluate(0.5), 0.7, 1e-9);

  s.Set(kContrast2012, 50);
  const wz_curve_contrast_key contrast(50, p.fKeyStats.ContrastKey());
  EXPECT_NEAR(MakeToneStageCurve(s, p, nullptr, false, true)->Evaluate(0.3), contrast.Evaluate(0.3), 1e-12);

  // A master curve lifting sRGB 128 to 160, left out on request.
  s.Set(kContrast2012, 0);
  wz_point_curve& master = s.fToneCurve2012.fChannel[0];
  master.fCount = 3;
  master.fPoint[0] = {0, 0};
  master.fPoint[1] = {160, 128};
  master.fPoint[2] = {255, 255};
  const real64 mid = dng_space_sRGB::Get().GammaFunction().EvaluateInverse(128.0 / 255.0);
  const real64 lifted = dng_space_sRGB::Get().GammaFunction().EvaluateInverse(160.0 / 255.0);
  EXPECT_NEAR(MakeToneStageCurve(s, p, nullptr, false, true)->Evaluate(mid), lifted, 1e-9);
  EXPECT_NEAR(MakeToneStageCurve(s, p, nullptr, true, true)->Evaluate(mid), mid, 1e-12);
}

// The output tone curve: each output adjustment alone gives its member
// curve in its encoding (brightness as the power 2^-|b|, contrast in gamma
// 2.2, the parametric curve linear); the defaults give the identity, and
// the parametric values are read from output values 4 to 10.
TEST(ToneStageCurve, OutputCurve) {
  wz_output_options plain;
  real64 values[7];
  EXPECT_FALSE(ReadParametricFromOutput(plain, values));
  EXPECT_EQ(values[5], 50.0);
  for (real64 x : {0.0, 0.1, 0.5, 0.9, 1.0}) EXPECT_DOUBLE_EQ(MakeOutputToneStageCurve(plain)->Evaluate(x), x);

  const auto gamma22 = [](real64 x) { return std::pow(x, 1.0 / 2.2); };
  struct Case {
    int32 index, value;
    std::function<real64(real64)> expected;
  };
  const wz_curve_contrast contrast(60 * 0.00095);
  const wz_curve_parametric lights(0, 0, 70, 0, 25, 50, 75);
  const Case cases[] = {
      {0, 100, [](real64 x) { return dng_function_GammaEncode(0.5).Evaluate(x); }},
      {0, -100, [](real64 x) { return dng_function_GammaEncode(2.0).Evaluate(x); }},
      {1, 60, [&](real64 x) { return std::pow(contrast.Evaluate(gamma22(x)), 2.2); }},
      {6, 70, [&](real64 x) { return lights.Evaluate(x); }},
  };
  for (const Case& k : cases) {
    wz_output_options o;
    o.fAdjust[k.index] = k.value;
    EXPECT_EQ(ReadParametricFromOutput(o, values), k.index >= 4);
    const auto curve = MakeOutputToneStageCurve(o);
    for (real64 x : {0.02, 0.2, 0.5, 0.8})
      EXPECT_NEAR(curve->Evaluate(x), k.expected(x), 1e-12) << k.index << " " << k.value << " at " << x;
  }
}

}  // namespace tone_stage_curve_test
