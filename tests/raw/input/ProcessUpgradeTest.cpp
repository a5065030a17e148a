// Settings of the 2003 and 2010 processes brought to the 2012 process: the
// tone controls, the point curve, the local corrections, the version rules
// and the defaults manager's last step.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "dng/foundation/dng_spline.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_default_manager.h"
#include "raw/input/wz_process_upgrade.h"
#include "raw/input/wz_tone_curve.h"
#include "raw/stages/wz_tone_curve_family.h"

namespace {

constexpr uint32_t k2003 = 0x05000000u, k2010 = 0x05070000u, k2012 = 0x06070000u;

struct Names {
  const char* name;
  int32_t index;
};
// The indices the conversion reads and writes, by the settings' names.
constexpr Names kNames[] = {
    {"Exposure", 0},           {"Shadows", 1},     {"Brightness", 2},    {"Contrast", 3},      {"FillLight", 19},
    {"HighlightRecovery", 21}, {"Clarity", 22},    {"Exposure2012", 90}, {"Contrast2012", 91}, {"Highlights2012", 92},
    {"Shadows2012", 93},       {"Whites2012", 94}, {"Blacks2012", 95},   {"Clarity2012", 96}};

// Parameters that are not listed stay unset, which the conversion tells apart from a value of 0.
wz_adjust_params Settings(uint32_t version, std::initializer_list<std::pair<int32_t, int32_t>> values) {
  wz_adjust_params s;
  s.fProcessVersion = wz_process_version(version);
  for (const auto& [index, value] : values) s.Set(index, value);
  return s;
}

// The other tests address parameters by bare number, so this one shows at once when an index has
// moved.
TEST(ProcessUpgrade, IndicesAreTheSettingsNames) {
  for (const Names& n : kNames) EXPECT_EQ(wz_adjust_param_index_of(n.name), n.index) << n.name;
}

// Exposure2012 is in hundredths of a stop. In the second case 325 is made of 150 from exposure,
// 100 from brightness (100 / 50 stops less the one of the raw default) and 75 left for fill light.
// Fill light 7 alone gives 14, so its share does not grow in proportion. In the last case none of
// exposure, brightness and fill light is set, and the 2012 value is kept.
TEST(ProcessUpgrade, RawToneControlsConvert) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<int32_t, int32_t>> old;
    std::initializer_list<std::pair<int32_t, int32_t>> expected;
  };
  const Case cases[] = {
      {"the 2010 raw defaults",
       {{0, 0}, {2, 50}, {3, 25}, {1, 5}, {19, 0}, {21, 0}, {22, 0}},
       {{90, 0}, {91, 0}, {92, 0}, {93, 0}, {94, 0}, {95, 0}, {96, 0}}},
      {"exposure, brightness and fill light", {{0, 150}, {2, 100}, {19, 50}}, {{90, 325}, {92, -25}, {93, 25}}},
      {"fill light truncates toward zero", {{19, 7}}, {{92, -3}, {93, 3}, {90, 14}}},
      {"positive clarity halves", {{22, 41}}, {{96, 20}}},
      {"negative clarity stays", {{22, -41}}, {{96, -41}}},
      {"shadows and contrast", {{1, 100}, {3, -50}, {21, 30}}, {{95, -25}, {91, -100}, {94, -30}}},
      {"the largest inputs", {{0, 400}, {2, 150}, {19, 100}}, {{90, 700}}},
      {"no exposure input keeps Exposure2012", {{90, 77}, {22, 10}}, {{90, 77}, {96, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wz_adjust_params s = Settings(k2010, c.old);
    // The last argument selects the raw conversion; the rendered one uses other tables.
    wz_upgrade_settings_to_2012(nullptr, s, true);
    EXPECT_EQ(s.fProcessVersion.Code(), k2012);
    for (const auto& [index, value] : c.expected) EXPECT_EQ(s.Get(index), value) << index;
  }
}

// The same old values give other results than for raw: shadows 5 becomes -10 here and 0 there. The
// old point curve is carried over as it is, with no built-in contrast to take out.
TEST(ProcessUpgrade, RenderedTablesAndCurve) {
  wz_adjust_params s = Settings(k2003, {{1, 5}, {3, 50}, {2, 50}});
  wz_named_tone_curve(s.fToneCurve, 2);
  wz_convert_settings_to_2012(nullptr, s, false);
  EXPECT_EQ(s.Get(95), -10);
  EXPECT_EQ(s.Get(91), 50);
  EXPECT_EQ(s.Get(90), 100);  // 50 / 50, no stop taken off for rendered images
  EXPECT_EQ(s.fToneCurve2012, s.fToneCurve);
  EXPECT_EQ(s.fProcessVersion.Code(), k2003);  // conversion alone keeps the version
}

// For raw images the converted curve has "Medium Contrast" taken out. That curve itself therefore
// becomes linear, while a linear curve becomes 16 points that undo it. Only the master channel
// changes.
TEST(ProcessUpgrade, RawCurvesLeaveMediumContrastBehind) {
  wz_adjust_params medium = Settings(k2010, {});
  wz_named_tone_curve(medium.fToneCurve, 1);
  wz_upgrade_settings_to_2012(nullptr, medium, true);
  wz_tone_curve linear;
  linear.SetLinear();
  EXPECT_EQ(medium.fToneCurve2012, linear);

  wz_adjust_params straight = Settings(k2010, {});
  straight.fToneCurve.SetLinear();
  wz_upgrade_settings_to_2012(nullptr, straight, true);
  const wz_point_curve& master = straight.fToneCurve2012.fChannel[0];
  ASSERT_EQ(master.fCount, 16);
  for (int32_t c = 1; c < 4; ++c) EXPECT_EQ(straight.fToneCurve2012.fChannel[c], linear.fChannel[c]);
  // Each point, put through "Medium Contrast", gives back its input.
  wz_tone_curve named;
  wz_named_tone_curve(named, 1);
  dng_spline_solver d;
  wz_point_curve_to_spline(named.fChannel[0], d);
  for (int32_t i = 0; i < 16; ++i) {
    // The inputs are evenly spaced, 17 apart: 0, 17, 34 and so on up to 255.
    EXPECT_EQ(master.fPoint[i].x, (255 * i + 7) / 15) << i;
    // Points are in 0..255 and the spline works in 0..1, hence the scaling both ways. The curve
    // must return the input to within one level.
    EXPECT_NEAR(d.Evaluate(master.fPoint[i].y / 255.0) * 255.0, master.fPoint[i].x, 1.0) << i;
  }
}

// Old amounts 0 and 5 are added into amount 8, and the sum of 1.3 is limited to 1. Old amount 3 is
// copied to 12. The other 2012 amounts become 0.
TEST(ProcessUpgrade, LocalCorrectionsGetTheir2012Amounts) {
  wz_adjust_params s = Settings(k2010, {});
  wz_local_correction_lists lists;
  wz_local_correction_record c;
  c.SetValue(0, 0.6f);
  c.SetValue(5, 0.7f);
  c.SetValue(3, -0.25f);
  // Set beforehand so that the check for zeros below proves a reset and not just an untouched
  // default.
  c.SetValue(16, 0.5f);
  lists.ListByKind(1).push_back(c);
  // A record with nothing set has to come out with a 2012 amount of 0, not with the unset value.
  wz_local_correction_record unset;
  lists.ListByKind(0).push_back(unset);
  s.SetLocalCorrectionLists(lists);
  wz_upgrade_settings_to_2012(nullptr, s, true);
  const wz_local_correction_record& got = s.LocalCorrectionLists().ListByKind(1)[0];
  EXPECT_EQ(got.Value(8), 1.0f);  // 0.6 + 0.7 pinned
  EXPECT_EQ(got.Value(12), -0.25f);
  EXPECT_EQ(got.Value(9), 0.0f);  // unset contrast counts as 0
  for (uint32 zero : {10u, 11u, 13u, 14u, 15u, 16u, 17u}) EXPECT_EQ(got.Value(zero), 0.0f) << zero;
  EXPECT_EQ(got.Value(0), 0.6f);  // the older amounts stay
  EXPECT_EQ(s.LocalCorrectionLists().ListByKind(0)[0].Value(8), 0.0f);
  // The stages' flat view follows.
  EXPECT_EQ(s.fLocal.ListByKind(1)[0].fValues[8], 1.0f);
}

// Values are converted only when the target is 2012 or later and the settings are older or
// unknown. Index 90 tells which happened: 150 if it was derived from the old exposure, 5 if it was
// left alone.
TEST(ProcessUpgrade, VersionRules) {
  struct Case {
    const char* name;
    uint32_t from, target;
    uint32_t version;
    bool converts;
  };
  const Case cases[] = {
      {"2012 settings stay", k2012, k2012, k2012, false},
      {"unknown converts as 2003", 0xFFFFFFFFu, k2012, k2012, true},
      {"between versions falls back", 0x05050000u, k2012, k2012, true},
      {"to 2003 only rewrites", k2012, k2003, k2003, false},
      {"to 2010 only rewrites", k2003, k2010, k2010, false},
      {"unknown target does nothing", k2003, 0xFFFFFFFFu, k2003, false},
      {"latest upgrades and stays latest", k2010, 0x7FFFFFFFu, 0x7FFFFFFFu, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wz_adjust_params s = Settings(c.from, {{0, 150}, {90, 5}});
    wz_set_process_version(s, c.target, nullptr, true);
    EXPECT_EQ(s.fProcessVersion.Code(), c.version);
    EXPECT_EQ(s.Get(90), c.converts ? 150 : 5);
  }
  // Old values lie beside the 2012 version here. The version alone decides, so the whole set must
  // come back unchanged.
  wz_adjust_params current = Settings(k2012, {{0, 150}, {19, 50}, {90, 5}});
  const wz_adjust_params before = current;
  wz_upgrade_to_current_process_version(current, nullptr, true);
  EXPECT_TRUE(current == before);
  wz_adjust_params s;
  wz_set_process_version_2010(s);
  EXPECT_EQ(s.fProcessVersion.Code(), k2010);
}

// The maximum itself still counts as set, and one above it does not.
TEST(ProcessUpgrade, IsSetMeansWithinRange) {
  wz_adjust_params s;
  EXPECT_FALSE(wz_adjust_param_is_set(s, 0));
  s.Set(0, wz_adjust_param_max(0));
  EXPECT_TRUE(wz_adjust_param_is_set(s, 0));
  s.Set(0, wz_adjust_param_max(0) + 1);
  EXPECT_FALSE(wz_adjust_param_is_set(s, 0));
  // Out of range counts as unset: nothing is converted from it.
  s.fProcessVersion = wz_process_version(k2010);
  s.Set(90, 12);
  wz_upgrade_settings_to_2012(nullptr, s, true);
  EXPECT_EQ(s.Get(90), 12);
}

// ApplyDefaults runs the hook before the upgrade, so 2010 settings put in by the hook leave as
// 2012 ones. The inputs are those of the raw tone case, and so is the 325.
TEST(ProcessUpgrade, DefaultsManagerUpgradesLast) {
  // Initialize has to come before Get, and Terminate ends the manager once the test is done with
  // it.
  wz_default_manager::Initialize();
  wz_default_manager* manager = wz_default_manager::Get();
  ASSERT_NE(manager, nullptr);
  // The hook stands for saved defaults of the 2010 process.
  manager->SetUpgradeHook([](wz_adjust_params& p) {
    p.fProcessVersion = wz_process_version(k2010);
    p.Set(0, 150);
    p.Set(2, 100);
    p.Set(19, 50);
  });
  wz_adjust_params params;
  manager->ApplyDefaults(params, wz_defaults_raw);
  EXPECT_EQ(params.fProcessVersion.Code(), k2012);
  EXPECT_EQ(params.Get(90), 325);
  manager->SetUpgradeHook(nullptr);
  wz_default_manager::Terminate();
}

}  // namespace
