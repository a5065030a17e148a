/*
 * Sorts the development settings into groups and lets the chosen groups decide what CopySelected
 * takes from one record into another. Numeric values find their group through an index table,
 * built once from lists of names and checked for gaps and duplicates. Mode flags use a
 * hand-written mapping instead, in which one flag can serve several groups, and curves, profiles
 * and the other parts hang directly on a group's flag. A bad index, or lists that do not match the
 * settings, ends in a program error.
 */
#include "raw/stages/wz_settings_subset.h"

#include <array>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_adjust_params.h"

namespace {

// A shorter list leaves the rest of its array null. kHSL fills all 24 places, so a longer group
// needs a larger array.
struct group_members {
  int32_t group;
  const char* names[24];
};

// Values by name, so that a change of the settings' order cannot move a
// value into the wrong group unnoticed.
const group_members kMembers[] = {
    {wz_settings_subset::kExposure, {"Exposure"}},
    {wz_settings_subset::kHighlightRecovery, {"HighlightRecovery"}},
    {wz_settings_subset::kFillLight, {"FillLight"}},
    {wz_settings_subset::kShadows, {"Shadows"}},
    {wz_settings_subset::kBrightness, {"Brightness"}},
    {wz_settings_subset::kContrast, {"Contrast"}},
    {wz_settings_subset::kClarity, {"Clarity"}},
    {wz_settings_subset::kVibrance, {"Vibrance"}},
    {wz_settings_subset::kSaturation, {"Saturation"}},
    {wz_settings_subset::kExposure2012, {"Exposure2012"}},
    {wz_settings_subset::kContrast2012, {"Contrast2012"}},
    {wz_settings_subset::kHighlights2012, {"Highlights2012"}},
    {wz_settings_subset::kShadows2012, {"Shadows2012"}},
    {wz_settings_subset::kWhites2012, {"Whites2012"}},
    {wz_settings_subset::kBlacks2012, {"Blacks2012"}},
    {wz_settings_subset::kClarity2012, {"Clarity2012"}},
    {wz_settings_subset::kSharpening, {"Sharpness", "SharpenRadius", "SharpenDetail", "SharpenEdgeMasking"}},
    {wz_settings_subset::kLuminanceNoiseReduction,
     {"LuminanceSmoothing", "LuminanceNoiseReductionDetail", "LuminanceNoiseReductionContrast"}},
    {wz_settings_subset::kColorNoiseReduction, {"ColorNoiseReduction", "ColorNoiseReductionDetail"}},
    {wz_settings_subset::kChromaticAberration,
     {"ChromaticAberrationR", "ChromaticAberrationB", "Defringe", "AutoLateralCA", "DefringePurpleAmount",
      "DefringePurpleHueLo", "DefringePurpleHueHi", "DefringeGreenAmount", "DefringeGreenHueLo", "DefringeGreenHueHi"}},
    {wz_settings_subset::kVignette, {"VignetteAmount", "VignetteMidpoint"}},
    {wz_settings_subset::kLensProfile, {"DiduRavaverEnable"}},
    {wz_settings_subset::kLensTransform,
     {"LensManualDistortionAmount", "PerspectiveVertical", "PerspectiveHorizontal", "PerspectiveRotate",
      "PerspectiveScale"}},
    {wz_settings_subset::kPostCropVignette,
     {"PostCropVignetteAmount", "PostCropVignetteMidpoint", "PostCropVignetteFeather", "PostCropVignetteRoundness",
      "PostCropVignetteStyle", "PostCropVignetteHighlightContrast"}},
    {wz_settings_subset::kParametricCurve,
     {"ParametricShadows", "ParametricDarks", "ParametricLights", "ParametricHighlights", "ParametricShadowSplit",
      "ParametricMidtoneSplit", "ParametricHighlightSplit"}},
    {wz_settings_subset::kCameraCalibration,
     {"ShadowTint", "RedHue", "RedSaturation", "GreenHue", "GreenSaturation", "BlueHue", "BlueSaturation"}},
    {wz_settings_subset::kGrayMixer,
     {"GrayMixerRed", "GrayMixerOrange", "GrayMixerYellow", "GrayMixerGreen", "GrayMixerAqua", "GrayMixerBlue",
      "GrayMixerPurple", "GrayMixerMagenta"}},
    {wz_settings_subset::kHSL, {"HueAdjustmentRed",           "HueAdjustmentOrange",
                                "HueAdjustmentYellow",        "HueAdjustmentGreen",
                                "HueAdjustmentAqua",          "HueAdjustmentBlue",
                                "HueAdjustmentPurple",        "HueAdjustmentMagenta",
                                "SaturationAdjustmentRed",    "SaturationAdjustmentOrange",
                                "SaturationAdjustmentYellow", "SaturationAdjustmentGreen",
                                "SaturationAdjustmentAqua",   "SaturationAdjustmentBlue",
                                "SaturationAdjustmentPurple", "SaturationAdjustmentMagenta",
                                "LuminanceAdjustmentRed",     "LuminanceAdjustmentOrange",
                                "LuminanceAdjustmentYellow",  "LuminanceAdjustmentGreen",
                                "LuminanceAdjustmentAqua",    "LuminanceAdjustmentBlue",
                                "LuminanceAdjustmentPurple",  "LuminanceAdjustmentMagenta"}},
    {wz_settings_subset::kSplitToning,
     {"SplitToningShadowHue", "SplitToningShadowSaturation", "SplitToningHighlightHue",
      "SplitToningHighlightSaturation", "SplitToningBalance"}},
    {wz_settings_subset::kGrain, {"GrainAmount", "GrainSize", "GrainFrequency"}},
};

// Turns the name lists into a table from settings index to group. It is built on the first call
// and reused afterwards; if the build throws, nothing is stored and the next call builds and
// checks it again.
const std::array<int32_t, kWZAdjustParamCount>& ValueGroups() {
  static const std::array<int32_t, kWZAdjustParamCount> groups = [] {
    std::array<int32_t, kWZAdjustParamCount> g;
    g.fill(-1);
    for (const group_members& m : kMembers)
      for (const char* name : m.names) {
        if (!name) break;
        const int32_t index = wz_adjust_param_index_of(name);
        // The first test catches a name the settings do not know and must come before g is
        // indexed. The second catches a value listed twice, since entries start at -1 and turn
        // non-negative once claimed.
        if (index < 0 || g[index] >= 0) dng_throw_program_error("settings groups do not match the settings");
        g[index] = m.group;
      }
    // A settings value added without an entry in kMembers stops here instead of being silently
    // left out of copies.
    for (int32_t group : g)
      if (group < 0) dng_throw_program_error("a settings value belongs to no group");
    return g;
  }();
  return groups;
}

void CheckGroup(int32_t group) {
  if (group < 0 || group >= wz_settings_subset::kGroupCount) dng_throw_program_error("bad settings group");
}

}  // namespace

// Starts from everything, so an earlier choice is lost. Monochrome then drops eight groups, among
// them kWhiteBalance and kHSL, but keeps kSplitToning.
void wz_settings_subset::SelectAll(bool monochrome) {
  for (bool& f : fFlag) f = true;
  fFlag[kUnused] = false;
  if (monochrome) {
    for (int32_t g : {kWhiteBalance, kVibrance, kSaturation, kColorNoiseReduction, kChromaticAberration,
                      kCameraCalibration, kGrayMixer, kHSL})
      fFlag[g] = false;
  }
}

void wz_settings_subset::Clear() {
  for (bool& f : fFlag) f = false;
}

void wz_settings_subset::Set(int32_t group, bool selected) {
  CheckGroup(group);
  fFlag[group] = selected;
}

bool wz_settings_subset::Includes(int32_t group) const {
  CheckGroup(group);
  return fFlag[group];
}

// The range is checked before the table is read. The first call also builds the table, so it can
// throw over the lists even when index is good.
int32_t wz_settings_subset::GroupOfValue(int32_t index) {
  if (index < 0 || index >= kWZAdjustParamCount) dng_throw_program_error("bad settings value index");
  return ValueGroups()[index];
}

// Needs no CheckGroup, because the finished table holds nothing but groups from kMembers.
bool wz_settings_subset::IncludesValue(int32_t index) const { return fFlag[GroupOfValue(index)]; }

// A flag shared by several groups counts as selected when at least one of them is. With only kHSL
// chosen, flags 0 and 6 are included and flag 1 is not.
bool wz_settings_subset::IncludesFlag(int32_t index) const {
  const bool* f = fFlag;
  switch (index) {
    case 0: return f[kGrayMixer] || f[kHSL];
    case 1:
    case 5: return f[kGrayMixer];
    // These six groups share one flag; kExposure2012 and the other 2012 groups select no mode flag
    // at all.
    case 2:
      return f[kExposure] || f[kHighlightRecovery] || f[kFillLight] || f[kShadows] || f[kBrightness] || f[kContrast];
    case 3: return f[kParametricCurve] || f[kToneCurve];
    case 4: return f[kSplitToning];
    case 6: return f[kHSL];
    case 7: return f[kSharpening] || f[kLuminanceNoiseReduction] || f[kColorNoiseReduction];
    case 8: return f[kChromaticAberration] || f[kVignette] || f[kLensProfile] || f[kLensTransform];
    case 9: return f[kGrain] || f[kPostCropVignette];
    case 10: return f[kCameraCalibration];
    case 11: return f[kRetouch];
    case 12: return f[kRedEye];
    case 13:
    case 14: return f[kProfileNames];
    default: dng_throw_program_error("bad settings mode flag index");
  }
}

void wz_settings_subset::CopySelected(const wz_adjust_params& from, wz_adjust_params& to) const {
  if (fFlag[kWhiteBalance]) to.fWhiteBalance = from.fWhiteBalance;
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
    if (!IncludesValue(i)) continue;
    to.fValue[i] = from.fValue[i];
    // The automatic flags belong to the first four values.
    if (i < kWZAutoFlagCount) to.fAuto[i] = from.fAuto[i];
  }
  for (int32_t i = 0; i < kWZModeFlagCount; ++i) {
    if (!IncludesFlag(i)) continue;
    // Modes 1 and 2 pass unchanged; another number, such as 3 or -1, becomes 0.
    const int32_t m = from.fMode[i];
    to.fMode[i] = (m == 1 || m == 2) ? m : 0;
  }
  // Must come before the curves, because the test there reads the version the target ends up with.
  // If kProcessVersion is selected, that is the source's version; otherwise the target's own
  // version decides, and an unset one can let the 2012 curve replace the legacy curve just copied.
  if (fFlag[kProcessVersion]) to.fProcessVersion = from.fProcessVersion;
  if (fFlag[kToneCurve]) {
    to.fToneCurve = from.fToneCurve;
    to.fToneCurve2012 = from.fToneCurve2012;
    // A record without a process version reads the legacy curve, so it
    // gets the curve the source renders with.
    if (to.fProcessVersion.IsUnset() && from.fProcessVersion.IsAtLeast_5_7()) to.fToneCurve = from.fToneCurve2012;
  }
  // kCameraCalibration is spread over three places: its seven values and mode flag 10 went through
  // the loops above, and the camera profile follows here. kLensProfile is split in the same way.
  if (fFlag[kCameraCalibration]) to.fCameraProfile = from.fCameraProfile;
  if (fFlag[kRedEye]) to.fRedEye = from.fRedEye;
  if (fFlag[kRetouch]) to.fRetouch = from.fRetouch;
  if (fFlag[kProfileNames])
    for (int32_t i = 0; i < 3; ++i) to.fNames[i] = from.fNames[i];
  if (fFlag[kLensProfile]) to.fLensProfile = from.fLensProfile;
}
