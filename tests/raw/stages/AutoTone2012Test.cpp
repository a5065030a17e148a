/*
 * Checks automatic tone for the 2012 process at three levels: the functions that turn one measured
 * number into a slider value, the whole search over synthetic negatives, and the comparison that
 * decides whether two sets of inputs match. Settings2012 presets the sliders to 17, so a zero
 * found afterwards must have been written by the code under test. The light comes from Constant
 * and LogRamp scenes, which SceneNegative wraps into a negative. A search overwrites the settings
 * it is given, so each run starts from a new set.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_crop_params.h"
#include "raw/input/wz_host.h"
#include "raw/stages/wz_auto_tone.h"
#include "raw/stages/wz_auto_tone_2012.h"
#include "tests/raw/stages/AutoToneScenes.h"
#include "tests/support/ErrorCode.h"

using namespace auto_tone_test;

namespace {

// Parameter numbers for Get. The loops from wz_Exposure2012 to wz_Blacks2012 walk by number, so
// they cover these four only while the four lie between those two ends.
constexpr int32 kContrast2012 = 91, kHighlights2012 = 92, kShadows2012 = 93, kWhites2012 = 94;

wz_adjust_params Settings2012() {
  wz_adjust_params s(wz_defaults_raw);
  s.fProcessVersion = wz_process_version(0x06070000u);
  // 17 is neither 0 nor a multiple of 5, so an Exposure left untouched fails both the flat-image
  // check and the step check of the search test.
  for (int32 i = wz_Exposure2012; i <= wz_Blacks2012; ++i) s.Set(i, 17);
  return s;
}

}  // namespace

TEST(AutoTone2012, ContrastAndHighlightsFollowTheirMeasures) {
  // The flag matters for small ratios: 0.1 gives 58 without it but 25 with it. Large ratios end at
  // -25 either way.
  const struct {
    double ratio;
    bool whitesAndBlacks;
    int32 want;
  } contrast[] = {
      {0.4, false, -25}, {0.6, true, -25},  {0.2, false, 15}, {0.15, true, 25},
      {0.1, false, 58},  {0.05, false, 75}, {0.1, true, 25},
  };
  for (const auto& k : contrast)
    EXPECT_EQ(Contrast2012FromRatio(k.ratio, k.whitesAndBlacks), k.want) << k.ratio << " " << k.whitesAndBlacks;
  // The expected values fit 200 * (spread - 0.25) held to 0..50: 0.3 gives 10, 0.5 gives 50, and
  // 2.0 still gives 50.
  const struct {
    double spread;
    int32 want;
  } spreads[] = {{0.1, 0}, {0.25, 0}, {0.3, 10}, {0.5, 50}, {0.65, 50}, {2.0, 50}};
  for (const auto& k : spreads) EXPECT_EQ(HighlightsShadows2012FromSpread(k.spread), k.want) << k.spread;
}

TEST(AutoTone2012, AFlatImageGetsAllSixZero) {
  wz_host host;
  for (double v : {0.0, 0.3, 1.0}) {
    auto n = SceneNegative(host, 100, 160, 3, Constant(v));
    wz_adjust_params s = Settings2012();
    wz_auto_tone_options options;
    // With both options on, Highlights, Shadows, Whites and Blacks must come out as 0 from the
    // measures, not because their option was off.
    options.fWhitesAndBlacks = options.fHighlightsAndShadows = 1;
    AutoTone(host, *n, options, s, true);
    for (int32 i = wz_Exposure2012; i <= wz_Blacks2012; ++i) EXPECT_EQ(s.Get(i), 0) << v << " value " << i;
  }
}

TEST(AutoTone2012, SearchesLandInRangeAndFollowTheLight) {
  wz_host host;
  wz_auto_tone_options all;
  all.fWhitesAndBlacks = all.fHighlightsAndShadows = 1;
  // Kept across both passes because the last check compares them. Exposure counts 100 to a stop,
  // so two stops show up as about 200.
  int32 exposure[2] = {};
  // The second scale is 0.9 / 4 = 0.225, and each halving of the light is one stop.
  for (int32 k = 0; k < 2; ++k) {
    // The same scene two stops darker.
    auto n = SceneNegative(host, 140, 260, 3, LogRamp(k == 0 ? 0.9 : 0.225, 260));
    wz_adjust_params s = Settings2012();
    AutoTone2012(s, host, *n, all);
    exposure[k] = s.Get(wz_Exposure2012);
    EXPECT_EQ(exposure[k] % 5, 0);
    EXPECT_GE(exposure[k], wz_adjust_param_min(wz_Exposure2012));
    EXPECT_LE(exposure[k], wz_adjust_param_max(wz_Exposure2012));
    EXPECT_GE(s.Get(kWhites2012), 0);
    EXPECT_LE(s.Get(kWhites2012), 80);
    EXPECT_GE(s.Get(wz_Blacks2012), -80);
    EXPECT_LE(s.Get(wz_Blacks2012), 100);
    // These bounds are the lowest and highest results in the contrast table of the first test.
    EXPECT_GE(s.Get(kContrast2012), -25);
    EXPECT_LE(s.Get(kContrast2012), 75);
    // The two sliders mirror each other, so Shadows in 0..50 also holds Highlights to -50..0.
    EXPECT_EQ(s.Get(kHighlights2012), -s.Get(kShadows2012));
    EXPECT_GE(s.Get(kShadows2012), 0);
    EXPECT_LE(s.Get(kShadows2012), 50);

    // The darker scene serves only the exposure comparison, and its value is already stored here.
    if (k == 1) continue;
    // Without the options Highlights and Shadows return to 0 and Whites and
    // Blacks are not searched.
    wz_adjust_params plain = Settings2012();
    AutoTone2012(plain, host, *n, wz_auto_tone_options());
    EXPECT_EQ(plain.Get(kHighlights2012), 0);
    EXPECT_EQ(plain.Get(kShadows2012), 0);
    EXPECT_EQ(plain.Get(kWhites2012), 0);
    EXPECT_EQ(plain.Get(wz_Blacks2012), 0);
  }
  // Exposure is a gain before every curve: two stops less light ask for
  // about two stops more.
  EXPECT_NEAR(exposure[1] - exposure[0], 200, 30) << exposure[0] << " " << exposure[1];
}

TEST(AutoTone2012, AnUnknownMetricIsAProgramError) {
  wz_host host;
  auto n = SceneNegative(host, 60, 100, 3, LogRamp(1.0, 100));
  wz_adjust_params s = Settings2012();
  // The search is given metric 4 and the measures are asked for metric 7; both must fail with the
  // same code instead of returning a number.
  EXPECT_EQ(DngErrorOf([&] { ExposureSearch2012(host, *n, s, wz_crop_params(), 4, 0.5, nullptr); }), 100000);
  EXPECT_EQ(DngErrorOf([] { wz_tone_measures().Metric(7); }), 100000);
}

TEST(AutoTone2012, InputsMatch) {
  const wz_adjust_params base = Settings2012();
  const wz_auto_tone_options none, whites{1, 0};
  wz_crop_params crop, cropped;
  cropped.fHasCrop = true;
  cropped.fTop = 0.1;
  dng_digest16 x, y;
  y.data[0] = 1;
  // Changes a copy, so base stays intact and each case differs from it only by its own edit.
  auto with = [&](auto change) {
    wz_adjust_params s = base;
    change(s);
    return s;
  };
  // Paired with base this must not match, since the process versions differ; paired with itself it
  // shows which inputs the older process ignores.
  const wz_adjust_params legacy =
      with([](wz_adjust_params& s) { s.fProcessVersion = wz_process_version(0x05000000u); });
  // The left side of each comparison is base, none, crop and xa; b, ob, cb and xb form the right
  // side. A null digest pointer means no object: two nulls match, but one null against a digest
  // does not.
  const struct {
    const char* name;
    wz_adjust_params b;
    wz_auto_tone_options ob;
    const wz_crop_params* cb;
    const dng_digest16* xa;
    const dng_digest16* xb;
    bool want;
  } cases[] = {
      {"same", base, none, &crop, nullptr, nullptr, true},
      {"options", base, whites, &crop, nullptr, nullptr, false},
      {"white balance", with([](wz_adjust_params& s) { s.fWhiteBalance.fMode = wz_wb_daylight; }), none, &crop, nullptr,
       nullptr, false},
      {"custom values of as shot", with([](wz_adjust_params& s) { s.fWhiteBalance.fTemperature = 3000; }), none, &crop,
       nullptr, nullptr, true},
      {"shadow tint", with([](wz_adjust_params& s) { s.Set(12, 5); }), none, &crop, nullptr, nullptr, false},
      {"blue saturation", with([](wz_adjust_params& s) { s.Set(18, 5); }), none, &crop, nullptr, nullptr, false},
      {"exposure is an output", with([](wz_adjust_params& s) { s.Set(wz_Exposure2012, 55); }), none, &crop, nullptr,
       nullptr, true},
      {"profile", with([](wz_adjust_params& s) { s.fCameraProfile.fName = "Other"; }), none, &crop, nullptr, nullptr,
       false},
      {"one process", legacy, none, &crop, nullptr, nullptr, false},
      {"crop", base, none, &cropped, nullptr, nullptr, false},
      {"one object", base, none, &crop, &x, nullptr, false},
      {"equal objects", base, none, &crop, &x, &x, true},
      {"different objects", base, none, &crop, &x, &y, false},
  };
  for (const auto& k : cases)
    EXPECT_EQ(AutoToneInputsMatch(base, k.b, none, k.ob, crop, *k.cb, k.xa, k.xb), k.want) << k.name;
  // Before the 2012 process the crop and objects do not count.
  EXPECT_TRUE(AutoToneInputsMatch(legacy, legacy, none, none, crop, cropped, &x, nullptr));
}
