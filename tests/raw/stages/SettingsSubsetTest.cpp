/*
 * Checks which parts of an adjustment record a settings subset selects and copies. The tests
 * select groups, then ask about values and mode flags, or copy between records and compare the
 * destination field by field. Filled supplies records that differ by seed, so a copied field can
 * be told from one left alone. Group membership is the shared rule: a value has one group, while a
 * mode flag may answer to several.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "raw/input/wz_adjust_params.h"
#include "raw/stages/wz_settings_subset.h"
#include "tests/support/ErrorCode.h"

namespace {

using subset = wz_settings_subset;

// A record in which every value, flag and block differs from a fresh one.
wz_adjust_params Filled(int32_t seed) {
  wz_adjust_params p;
  // Seeds 1000 and 7 give a different number at every index, so a value copied by mistake shows
  // up.
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) p.fValue[i] = seed + i;
  for (uint8_t& a : p.fAuto) a = uint8_t(seed & 1);
  // Gives 1 or 2, both of which a copy keeps. Seeds of opposite parity differ in each flag: flag 7
  // is 2 for seed 1000 and 1 for seed 7.
  for (int32_t i = 0; i < kWZModeFlagCount; ++i) p.fMode[i] = 1 + (seed + i) % 2;
  p.fWhiteBalance = {wz_wb_custom, 3000 + seed, seed % 100};
  p.fProcessVersion = wz_process_version(uint32_t(0x05000000 + seed));
  p.fToneCurve.SetLinear();
  p.fToneCurve2012.fChannel[0].fCount = 2;
  // Only the first channel's second point depends on the seed: 1000 % 256 gives 232, and 7 stays
  // 7.
  p.fToneCurve2012.fChannel[0].fPoint[1] = {seed % 256, 255};
  p.fCameraProfile.fName = "profile " + std::to_string(seed);
  p.fRedEye.fAreas = {"eye " + std::to_string(seed)};
  p.fRetouch.fSpots = {"spot " + std::to_string(seed)};
  for (std::string& n : p.fNames) n = "name " + std::to_string(seed);
  p.fLensProfile.fSetup = uint32_t(seed);
  return p;
}

}  // namespace

// Every value belongs to one group, the unused group holds none, and the
// groups hold exactly the values of their names.
TEST(SettingsSubset, GroupsCoverEveryValueOnce) {
  // Collects the distinct groups that own at least one value, for the count further down.
  std::set<int32_t> groups;
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
    const int32_t g = subset::GroupOfValue(i);
    ASSERT_GE(g, 0);
    ASSERT_LT(g, subset::kGroupCount);
    EXPECT_NE(g, subset::kUnused);
    groups.insert(g);
  }
  // These seven groups own no numbered value; apart from the unused one, they stand for blocks,
  // names or the version.
  for (int32_t g : {subset::kWhiteBalance, subset::kToneCurve, subset::kProcessVersion, subset::kUnused,
                    subset::kRedEye, subset::kRetouch, subset::kProfileNames})
    EXPECT_EQ(groups.count(g), 0u) << g;
  // Together with the loop above, this means that every other group owns at least one value. A new
  // group without values must be added to the list and to the 7.
  EXPECT_EQ(groups.size(), size_t(subset::kGroupCount - 7));
  const struct {
    const char* name;
    int32_t group;
  } cases[] = {{"Exposure", subset::kExposure},
               {"Clarity2012", subset::kClarity2012},
               {"SharpenEdgeMasking", subset::kSharpening},
               {"LuminanceNoiseReductionContrast", subset::kLuminanceNoiseReduction},
               {"ColorNoiseReductionDetail", subset::kColorNoiseReduction},
               {"AutoLateralCA", subset::kChromaticAberration},
               {"DiduRavaverEnable", subset::kLensProfile},
               {"PerspectiveScale", subset::kLensTransform},
               {"ShadowTint", subset::kCameraCalibration},
               {"LuminanceAdjustmentMagenta", subset::kHSL},
               {"GrainFrequency", subset::kGrain}};
  // Looks indices up by name, so the table survives a reordering of the parameters. ShadowTint
  // shows that a group cannot be read off the name: it belongs to the camera calibration.
  for (const auto& c : cases) EXPECT_EQ(subset::GroupOfValue(wz_adjust_param_index_of(c.name)), c.group) << c.name;
}

// Only the noise-reduction groups: their five values and the detail flag
// arrive; nothing else of the destination changes.
TEST(SettingsSubset, NoiseReductionGroupsCopyOnlyTheirValues) {
  subset s;
  s.Clear();
  s.Set(subset::kLuminanceNoiseReduction);
  s.Set(subset::kColorNoiseReduction);
  const wz_adjust_params from = Filled(1000);
  const wz_adjust_params before = Filled(7);
  // Starts as an exact copy of before, which then serves as the reference for everything that must
  // not move.
  wz_adjust_params to = before;
  s.CopySelected(from, to);

  const std::set<std::string> copied = {"LuminanceSmoothing", "LuminanceNoiseReductionDetail",
                                        "LuminanceNoiseReductionContrast", "ColorNoiseReduction",
                                        "ColorNoiseReductionDetail"};
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
    const bool in = copied.count(wz_adjust_param(i).name) != 0;
    EXPECT_EQ(s.IncludesValue(i), in) << wz_adjust_param(i).name;
    // Checks both directions: a selected value must arrive, and an unselected one must keep its
    // old number.
    EXPECT_EQ(to.fValue[i], in ? from.fValue[i] : before.fValue[i]) << wz_adjust_param(i).name;
  }
  for (int32_t i = 0; i < kWZModeFlagCount; ++i) {
    // Flag 7 is shared with sharpening, yet either noise-reduction group is enough to bring it
    // along.
    EXPECT_EQ(s.IncludesFlag(i), i == 7) << i;
    EXPECT_EQ(to.fMode[i], i == 7 ? from.fMode[i] : before.fMode[i]) << i;
  }
  for (int32_t i = 0; i < kWZAutoFlagCount; ++i) EXPECT_EQ(to.fAuto[i], before.fAuto[i]);
  EXPECT_EQ(to.fWhiteBalance, before.fWhiteBalance);
  EXPECT_EQ(to.fProcessVersion, before.fProcessVersion);
  EXPECT_EQ(to.fToneCurve, before.fToneCurve);
  EXPECT_EQ(to.fToneCurve2012, before.fToneCurve2012);
  EXPECT_EQ(to.fCameraProfile, before.fCameraProfile);
  EXPECT_EQ(to.fRedEye, before.fRedEye);
  EXPECT_EQ(to.fRetouch, before.fRetouch);
  EXPECT_EQ(to.fNames[0], before.fNames[0]);
  EXPECT_EQ(to.fLensProfile, before.fLensProfile);
}

// A monochrome image leaves out the groups that act only on colour.
TEST(SettingsSubset, MonochromeSelectionLeavesOutColourGroups) {
  subset colour, mono;
  colour.SelectAll(false);
  mono.SelectAll(true);
  const std::set<int32_t> colourOnly = {
      subset::kWhiteBalance,        subset::kVibrance,          subset::kSaturation, subset::kColorNoiseReduction,
      subset::kChromaticAberration, subset::kCameraCalibration, subset::kGrayMixer,  subset::kHSL};
  for (int32_t g = 0; g < subset::kGroupCount; ++g) {
    // Selecting everything still leaves the unused group out, for colour and monochrome alike.
    EXPECT_EQ(colour.Includes(g), g != subset::kUnused) << g;
    EXPECT_EQ(mono.Includes(g), g != subset::kUnused && !colourOnly.count(g)) << g;
  }
  // Queries by value follow the group: Vibrance drops out with its colour-only group, while
  // LuminanceSmoothing stays with luminance noise reduction.
  EXPECT_FALSE(mono.IncludesValue(wz_adjust_param_index_of("Vibrance")));
  EXPECT_FALSE(mono.IncludesValue(wz_adjust_param_index_of("DefringeGreenHueHi")));
  EXPECT_TRUE(mono.IncludesValue(wz_adjust_param_index_of("LuminanceSmoothing")));
  // The grey-mix flags fall with both grey-mix and HSL groups.
  EXPECT_FALSE(mono.IncludesFlag(0));
  EXPECT_FALSE(mono.IncludesFlag(1));
  // Flag 7 survives the loss of colour noise reduction because sharpening and luminance noise
  // reduction are still selected.
  EXPECT_TRUE(mono.IncludesFlag(7));
}

// The mode flags that depend on several groups.
TEST(SettingsSubset, ModeFlagsFollowTheirGroups) {
  // Each row selects one group alone and lists the complete set of flags it brings. Where a flag
  // appears in several rows, such as 2 for exposure, shadows and contrast, any one of those groups
  // is sufficient.
  const struct {
    int32_t group;
    std::set<int32_t> flags;
  } cases[] = {{subset::kHSL, {0, 6}},
               {subset::kGrayMixer, {0, 1, 5}},
               {subset::kExposure, {2}},
               {subset::kShadows, {2}},
               {subset::kContrast, {2}},
               {subset::kToneCurve, {3}},
               {subset::kParametricCurve, {3}},
               {subset::kSplitToning, {4}},
               {subset::kSharpening, {7}},
               {subset::kColorNoiseReduction, {7}},
               {subset::kLensTransform, {8}},
               {subset::kVignette, {8}},
               {subset::kGrain, {9}},
               {subset::kPostCropVignette, {9}},
               {subset::kCameraCalibration, {10}},
               {subset::kRetouch, {11}},
               {subset::kRedEye, {12}},
               {subset::kProfileNames, {13, 14}}};
  for (const auto& c : cases) {
    subset s;
    s.Set(c.group);
    // Runs over all flags, not just the listed ones, so an extra flag fails as surely as a lacking
    // one.
    for (int32_t f = 0; f < kWZModeFlagCount; ++f)
      EXPECT_EQ(s.IncludesFlag(f), c.flags.count(f) != 0) << "group " << c.group << " flag " << f;
  }
  subset none;
  // Exposure2012 is a separate group from Exposure and does not bring flag 2.
  none.Set(subset::kExposure2012);
  EXPECT_FALSE(none.IncludesFlag(2));
}

// Mode flags arrive normalised; the automatic flags travel with their
// values; the tone curve reaches the legacy slot of a record without a
// process version; blocks go with their groups.
TEST(SettingsSubset, CopyNormalisesAndCarriesBlocks) {
  wz_adjust_params from = Filled(3);
  // 7 is not kept as a flag value and has to arrive as 0, whereas the 2 set in flag 3 passes
  // unchanged.
  from.fMode[7] = 7;
  from.fMode[3] = 2;
  from.fAuto[1] = 1;
  from.fProcessVersion = wz_process_version(wz_process_version::kCurrent);
  wz_adjust_params to;
  // An unset version in the destination is what sends the 2012 curve to the legacy slot as well.
  to.fProcessVersion = wz_process_version(wz_process_version::kUnset);
  subset s;
  s.SelectAll(false);
  // SelectAll includes the process version, so it is taken out again; otherwise the copy would
  // give the destination a version and the legacy case would not arise.
  s.Set(subset::kProcessVersion, false);
  s.CopySelected(from, to);
  EXPECT_EQ(to.fMode[7], 0);
  EXPECT_EQ(to.fMode[3], 2);
  EXPECT_EQ(to.fAuto[1], 1);
  EXPECT_TRUE(to.fProcessVersion.IsUnset());
  EXPECT_EQ(to.fToneCurve2012, from.fToneCurve2012);
  // The legacy slot receives the source's 2012 curve, not the linear curve from the source's own
  // legacy slot.
  EXPECT_EQ(to.fToneCurve, from.fToneCurve2012);
  EXPECT_EQ(to.fCameraProfile, from.fCameraProfile);
  EXPECT_EQ(to.fRetouch, from.fRetouch);
  EXPECT_EQ(to.fRedEye, from.fRedEye);
  EXPECT_EQ(to.fNames[2], from.fNames[2]);
  EXPECT_EQ(to.fLensProfile, from.fLensProfile);
  EXPECT_EQ(to.fWhiteBalance, from.fWhiteBalance);

  // With a process version the destination keeps both curves apart.
  wz_adjust_params versioned;
  // Puts the version back into the same selection, so the fresh record receives it together with
  // the curves.
  s.Set(subset::kProcessVersion);
  s.CopySelected(from, versioned);
  // Now the legacy slot holds the source's legacy curve, the opposite of the result above.
  EXPECT_EQ(versioned.fToneCurve, from.fToneCurve);
}

TEST(SettingsSubset, BadIndicesAreProgramErrors) {
  subset s;
  // kGroupCount is one past the last group, the smallest index that must be refused.
  EXPECT_EQ(DngErrorOf([&] { s.Set(subset::kGroupCount); }), dng_error_program);
  // The result is discarded because only the error matters; DngErrorOf turns it into a code to
  // compare.
  EXPECT_EQ(DngErrorOf([&] { (void)s.IncludesValue(kWZAdjustParamCount); }), dng_error_program);
  // Flags are tried at both ends, just below 0 and, in the next check, just past the last one.
  EXPECT_EQ(DngErrorOf([&] { (void)s.IncludesFlag(-1); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { (void)s.IncludesFlag(kWZModeFlagCount); }), dng_error_program);
}
