/*
 * Keeps the names, limits and defaults of the adjustment settings in fixed tables and implements
 * the settings object on top of them: filling, clamping, comparing and digesting. Position ties it
 * together: one index picks a table row and the matching slot in fValue, and the hue and grey
 * mixer code walks eight neighbouring slots from a start index. Set stores what it is given and
 * Normalize brings values into range later. Digests feed the fields in a fixed order through small
 * helpers with a fixed byte order, so reordering or resizing a field changes stored fingerprints.
 * Local corrections exist as structured lists and as a flat copy rebuilt from them.
 */
#include "raw/input/wz_adjust_params.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "dng/foundation/dng_exception.h"
#include "raw/local/wz_retouch_area.h"

namespace {

// name, minimum, maximum, {raw default, rendered default}, decimals
const wz_adjust_param_info kParams[kWZAdjustParamCount] = {
    {"Exposure", -400, 400, {0, 0}, 2},
    {"Shadows", 0, 100, {5, 0}, 0},
    {"Brightness", -150, 150, {50, 0}, 0},
    {"Contrast", -50, 100, {25, 0}, 0},
    {"Saturation", -100, 100, {0, 0}, 0},
    {"Sharpness", 0, 150, {25, 0}, 0},
    {"LuminanceSmoothing", 0, 100, {0, 0}, 0},
    {"ColorNoiseReduction", 0, 100, {25, 0}, 0},
    {"ChromaticAberrationR", -100, 100, {0, 0}, 0},
    {"ChromaticAberrationB", -100, 100, {0, 0}, 0},
    {"VignetteAmount", -100, 100, {0, 0}, 0},
    {"VignetteMidpoint", 0, 100, {50, 50}, 0},
    {"ShadowTint", -100, 100, {0, 0}, 0},
    {"RedHue", -100, 100, {0, 0}, 0},
    {"RedSaturation", -100, 100, {0, 0}, 0},
    {"GreenHue", -100, 100, {0, 0}, 0},
    {"GreenSaturation", -100, 100, {0, 0}, 0},
    {"BlueHue", -100, 100, {0, 0}, 0},
    {"BlueSaturation", -100, 100, {0, 0}, 0},
    {"FillLight", 0, 100, {0, 0}, 0},
    {"Vibrance", -100, 100, {0, 0}, 0},
    {"HighlightRecovery", 0, 100, {0, 0}, 0},
    {"Clarity", -100, 100, {0, 0}, 0},
    {"Defringe", 0, 2, {0, 0}, 0},
    {"GrayMixerRed", -200, 300, {0, 0}, 0},
    {"GrayMixerOrange", -200, 300, {0, 0}, 0},
    {"GrayMixerYellow", -200, 300, {0, 0}, 0},
    {"GrayMixerGreen", -200, 300, {0, 0}, 0},
    {"GrayMixerAqua", -200, 300, {0, 0}, 0},
    {"GrayMixerBlue", -200, 300, {0, 0}, 0},
    {"GrayMixerPurple", -200, 300, {0, 0}, 0},
    {"GrayMixerMagenta", -200, 300, {0, 0}, 0},
    {"HueAdjustmentRed", -100, 100, {0, 0}, 0},
    {"HueAdjustmentOrange", -100, 100, {0, 0}, 0},
    {"HueAdjustmentYellow", -100, 100, {0, 0}, 0},
    {"HueAdjustmentGreen", -100, 100, {0, 0}, 0},
    {"HueAdjustmentAqua", -100, 100, {0, 0}, 0},
    {"HueAdjustmentBlue", -100, 100, {0, 0}, 0},
    {"HueAdjustmentPurple", -100, 100, {0, 0}, 0},
    {"HueAdjustmentMagenta", -100, 100, {0, 0}, 0},
    {"SaturationAdjustmentRed", -100, 100, {0, 0}, 0},
    {"SaturationAdjustmentOrange", -100, 100, {0, 0}, 0},
    {"SaturationAdjustmentYellow", -100, 100, {0, 0}, 0},
    {"SaturationAdjustmentGreen", -100, 100, {0, 0}, 0},
    {"SaturationAdjustmentAqua", -100, 100, {0, 0}, 0},
    {"SaturationAdjustmentBlue", -100, 100, {0, 0}, 0},
    {"SaturationAdjustmentPurple", -100, 100, {0, 0}, 0},
    {"SaturationAdjustmentMagenta", -100, 100, {0, 0}, 0},
    {"LuminanceAdjustmentRed", -100, 100, {0, 0}, 0},
    {"LuminanceAdjustmentOrange", -100, 100, {0, 0}, 0},
    {"LuminanceAdjustmentYellow", -100, 100, {0, 0}, 0},
    {"LuminanceAdjustmentGreen", -100, 100, {0, 0}, 0},
    {"LuminanceAdjustmentAqua", -100, 100, {0, 0}, 0},
    {"LuminanceAdjustmentBlue", -100, 100, {0, 0}, 0},
    {"LuminanceAdjustmentPurple", -100, 100, {0, 0}, 0},
    {"LuminanceAdjustmentMagenta", -100, 100, {0, 0}, 0},
    {"SplitToningShadowHue", 0, 360, {0, 0}, 0},
    {"SplitToningShadowSaturation", 0, 100, {0, 0}, 0},
    {"SplitToningHighlightHue", 0, 360, {0, 0}, 0},
    {"SplitToningHighlightSaturation", 0, 100, {0, 0}, 0},
    {"SplitToningBalance", -100, 100, {0, 0}, 0},
    {"ParametricShadows", -100, 100, {0, 0}, 0},
    {"ParametricDarks", -100, 100, {0, 0}, 0},
    {"ParametricLights", -100, 100, {0, 0}, 0},
    {"ParametricHighlights", -100, 100, {0, 0}, 0},
    {"ParametricShadowSplit", 10, 70, {25, 25}, 0},
    {"ParametricMidtoneSplit", 20, 80, {50, 50}, 0},
    {"ParametricHighlightSplit", 30, 90, {75, 75}, 0},
    {"SharpenRadius", 5, 30, {10, 10}, 1},
    {"SharpenDetail", 0, 100, {25, 25}, 0},
    {"SharpenEdgeMasking", 0, 100, {0, 0}, 0},
    {"PostCropVignetteAmount", -100, 100, {0, 0}, 0},
    {"PostCropVignetteMidpoint", 0, 100, {50, 50}, 0},
    {"PostCropVignetteFeather", 0, 100, {50, 50}, 0},
    {"PostCropVignetteRoundness", -100, 100, {0, 0}, 0},
    {"PostCropVignetteStyle", 1, 3, {1, 1}, 0},
    {"PostCropVignetteHighlightContrast", 0, 100, {0, 0}, 0},
    {"GrainAmount", 0, 100, {0, 0}, 0},
    {"GrainSize", 0, 100, {25, 25}, 0},
    {"GrainFrequency", 0, 100, {50, 50}, 0},
    {"LuminanceNoiseReductionDetail", 0, 100, {50, 50}, 0},
    {"ColorNoiseReductionDetail", 0, 100, {50, 50}, 0},
    {"LuminanceNoiseReductionContrast", 0, 100, {0, 0}, 0},
    {"DiduRavaverEnable", 0, 1, {0, 0}, 0},
    {"LensManualDistortionAmount", -100, 100, {0, 0}, 0},
    {"PerspectiveVertical", -100, 100, {0, 0}, 0},
    {"PerspectiveHorizontal", -100, 100, {0, 0}, 0},
    {"PerspectiveRotate", -100, 100, {0, 0}, 1},
    {"PerspectiveScale", 50, 150, {100, 100}, 0},
    {"AutoLateralCA", 0, 1, {0, 0}, 0},
    {"Exposure2012", -1000, 1000, {0, 0}, 2},
    {"Contrast2012", -100, 100, {0, 0}, 0},
    {"Highlights2012", -100, 100, {0, 0}, 0},
    {"Shadows2012", -100, 100, {0, 0}, 0},
    {"Whites2012", -100, 100, {0, 0}, 0},
    {"Blacks2012", -100, 100, {0, 0}, 0},
    {"Clarity2012", -100, 100, {0, 0}, 0},
    {"DefringePurpleAmount", 0, 20, {0, 0}, 0},
    {"DefringePurpleHueLo", 0, 90, {30, 30}, 0},
    {"DefringePurpleHueHi", 10, 100, {70, 70}, 0},
    {"DefringeGreenAmount", 0, 20, {0, 0}, 0},
    {"DefringeGreenHueLo", 0, 90, {40, 40}, 0},
    {"DefringeGreenHueHi", 10, 100, {60, 60}, 0},
};

// The position is the index into fMode, so reordering names would attach them to other stored
// flags. The first entry is also the one with a different default in wz_mode_flag_default.
const char* const kModeFlags[kWZModeFlagCount] = {
    "ConvertToGrayscale",     "AutoGrayscaleMix",    "EnableBasicAdjustments",
    "EnableToneCurve",        "EnableSplitToning",   "EnableGrayscaleMix",
    "EnableColorAdjustments", "EnableDetail",        "EnableLensCorrections",
    "EnableEffects",          "EnableCalibration",   "EnableRetouch",
    "EnableRedEye",           "EnableCameraProfile", "EnableLook",
};

const char* const kAutoFlags[kWZAutoFlagCount] = {"AutoExposure", "AutoShadows", "AutoBrightness", "AutoContrast"};

// Indexed by the white balance mode and searched by exact text in the other direction, so the
// spelling, including the space in "As Shot", is part of the lookup.
const char* const kWhiteBalance[wz_wb_mode_count] = {"As Shot",  "Auto",        "Daylight", "Cloudy", "Shade",
                                                     "Tungsten", "Fluorescent", "Flash",    "Custom"};

const char* const kLocalKinds[kWZLocalCorrectionKinds] = {
    "LocalExposure",         "LocalSaturation",         "LocalContrast",
    "LocalClarity",          "LocalSharpness",          "LocalBrightness",
    "LocalToningHue",        "LocalToningSaturation",   "LocalExposure2012",
    "LocalContrast2012",     "LocalHighlights2012",     "LocalShadows2012",
    "LocalClarity2012",      "LocalLuminanceNoise",     "LocalMoire",
    "LocalDefringe",         "LocalTemperature",        "LocalTint",
    "LocalToningBlueYellow", "LocalToningMagentaGreen",
};

// Must stay in strictly ascending order from the oldest version to kCurrent: Normalized relies on
// the order, and wz_process_version_table_problem spells out the rule.
const uint32_t kProcessVersions[] = {0x05000000u, 0x05070000u, 0x06060000u, 0x06070000u};

// The gate for code that takes a parameter index from a caller: a bad index throws a program error
// before an array is touched.
void CheckIndex(int32_t index) {
  if (index < 0 || index >= kWZAdjustParamCount) dng_throw_program_error("adjustment parameter index out of range");
}

// The upper limit is applied last, so it would win if the limits were ever crossed. With the
// Exposure row, 500 becomes 400 and -500 becomes -400.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

void Put32(dng_md5_printer& p, uint32_t v) {
  // Splitting by shifts fixes the order as lowest byte first, so 0x01020304 goes in as 04 03 02 01
  // and the digest does not depend on the machine.
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  p.Process(b, 4);
}

// Length first, so that neighbouring texts cannot run into each other.
void PutText(dng_md5_printer& p, const std::string& s) {
  // With the sizes in, "ab" then "c" digests differently from "a" then "bc", though the characters
  // are the same.
  Put32(p, static_cast<uint32_t>(s.size()));
  p.Process(s.data(), s.size());
}

// Digests the exact bits, so 0.0 and -0.0 give different digests although they compare equal.
void PutFloat(dng_md5_printer& p, float v) { Put32(p, std::bit_cast<uint32_t>(v)); }

// The painted and gradient lists with every mask's fingerprint, then the
// selection and, while something is selected, how it is shown.
void PutLocalLists(dng_md5_printer& p, const wz_local_correction_lists& lists, const wz_rollover_display& rollover) {
  // The label marks where this optional section starts in the digest input.
  PutText(p, "local correction lists");
  for (int32_t kind = 0; kind < 2; ++kind) {
    const wz_local_correction_list& list = lists.ListByKind(kind);
    // The counts, here and for the masks, keep entries of one list from being taken for entries of
    // the next.
    Put32(p, static_cast<uint32_t>(list.size()));
    for (const wz_local_correction_record& c : list) {
      for (uint32 k = 0; k < kWZLocalParameterCount; ++k) PutFloat(p, c.Value(k));
      PutFloat(p, c.Amount());
      Put32(p, c.Active() ? 1u : 0u);
      Put32(p, static_cast<uint32_t>(c.Masks().size()));
      for (const wz_mask_ref& m : c.Masks()) {
        // A mask's own fingerprint leaves out its kind and its MaskValue,
        // which scales what it draws.
        const dng_digest16 print = m ? m->Fingerprint() : dng_digest16();
        p.Process(print.data, sizeof(print.data));
        // A null mask still contributes a print, a kind and a value, so its place in the list
        // counts.
        Put32(p, m ? static_cast<uint32_t>(m->Kind()) : 0u);
        const uint64_t value = m ? std::bit_cast<uint64_t>(m->MaskValue()) : 0u;
        // The 64-bit pattern goes in as two halves, low half first.
        Put32(p, static_cast<uint32_t>(value));
        Put32(p, static_cast<uint32_t>(value >> 32));
      }
    }
  }
  const wz_local_selection& s = lists.Selection();
  Put32(p, static_cast<uint32_t>(s.fMode));
  // The rollover colour, opacity, mix and inversion count only in mode 1; changing them in another
  // mode leaves the digest as it was.
  if (s.fMode != 1) return;
  Put32(p, static_cast<uint32_t>(s.fKind));
  Put32(p, static_cast<uint32_t>(s.fIndex));
  for (float v : rollover.fColor) PutFloat(p, v);
  PutFloat(p, rollover.fOpacity);
  PutFloat(p, rollover.fMix);
  Put32(p, rollover.fInvert ? 1u : 0u);
}

void PutCurve(dng_md5_printer& p, const wz_tone_curve& curve) {
  for (const wz_point_curve& c : curve.fChannel) {
    Put32(p, static_cast<uint32_t>(c.fCount));
    // The count goes in as stored, but the loop is held to the array's size. A count of -1
    // therefore digests as 0xFFFFFFFF with no points, and one that is too large reads kMaxPoints
    // points at most.
    for (int32_t i = 0; i < std::clamp(c.fCount, 0, wz_point_curve::kMaxPoints); ++i) {
      Put32(p, static_cast<uint32_t>(c.fPoint[i].x));
      Put32(p, static_cast<uint32_t>(c.fPoint[i].y));
    }
  }
}

}  // namespace

// Returns a reference into the static table, valid for the life of the program. The minimum,
// maximum and default lookups go through here and so throw on a bad index too.
const wz_adjust_param_info& wz_adjust_param(int32_t index) {
  CheckIndex(index);
  return kParams[index];
}

int32_t wz_adjust_param_min(int32_t index) { return wz_adjust_param(index).minimum; }
int32_t wz_adjust_param_max(int32_t index) { return wz_adjust_param(index).maximum; }

int32_t wz_adjust_param_default(int32_t index, int32_t defaultsKind) {
  const wz_adjust_param_info& info = wz_adjust_param(index);
  // Anything other than wz_defaults_rendered takes the raw column: Contrast gives 25 for raw and 0
  // for rendered.
  return info.defaults[defaultsKind == wz_defaults_rendered ? 1 : 0];
}

// Exact, case-sensitive search. Null and unknown names give -1, which must be tested before it is
// used as an index because Get and Set throw on it.
int32_t wz_adjust_param_index_of(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
    if (std::strcmp(kParams[i].name, name) == 0) return i;
  }
  return -1;
}

// Unlike the parameter lookups, the name lookups for flags and kinds answer a bad index with null
// and do not throw.
const char* wz_mode_flag_name(int32_t index) {
  return index >= 0 && index < kWZModeFlagCount ? kModeFlags[index] : nullptr;
}

const char* wz_auto_flag_name(int32_t index) {
  return index >= 0 && index < kWZAutoFlagCount ? kAutoFlags[index] : nullptr;
}

// Flag 0, ConvertToGrayscale, starts at 2 and the others at 1. Normalize keeps both of these
// values and turns the rest into 0.
int32_t wz_mode_flag_default(int32_t index) { return index == 0 ? 2 : 1; }

const char* wz_local_correction_kind_name(int32_t kind) {
  return kind >= 0 && kind < kWZLocalCorrectionKinds ? kLocalKinds[kind] : nullptr;
}

// ---- process version

wz_process_version::wz_process_version(uint32_t code, bool normalize) : fCode(normalize ? Normalized(code) : code) {}

uint32_t wz_process_version::Normalized(uint32_t code) {
  // Unset has to be caught before the search, which would treat it as an ordinary number; it
  // stands for the newest version.
  if (code == kUnset) return kCurrent;
  // Starting from the oldest entry covers codes below the whole table: 0x04000000 becomes
  // 0x05000000.
  uint32_t result = kProcessVersions[0];
  for (uint32_t v : kProcessVersions) {
    // The table ascends, so the last match is the highest version not above the code: 0x06000000
    // becomes 0x05070000, and a code past the end becomes the newest.
    if (v <= code) result = v;
  }
  return result;
}

std::span<const uint32_t> wz_process_version_table() { return kProcessVersions; }

// Returns the first broken rule as text, or null when the table is good. The empty test comes
// first because front and back need at least one entry.
const char* wz_process_version_table_problem(std::span<const uint32_t> table) {
  if (table.empty() || table.front() != 0x05000000u) return "First process version in table must be the oldest one.";
  if (table.back() != wz_process_version::kCurrent) return "Last process version in table must be the newest one.";
  for (size_t i = 1; i < table.size(); ++i) {
    // Equal neighbours are refused as well, so the order is strict and a version cannot appear
    // twice.
    if (table[i] <= table[i - 1]) return "Process versions in table must be in increasing order.";
  }
  return nullptr;
}

void wz_process_version_table_check(std::span<const uint32_t> table) {
  if (const char* problem = wz_process_version_table_problem(table)) dng_throw_program_error(problem);
}

// ---- white balance

bool wz_white_balance::operator==(const wz_white_balance& other) const {
  if (fMode != other.fMode) return false;
  // Temperature and tint count only for a custom balance: two Daylight settings with different
  // temperatures are equal. Digest follows the same rule, and the two should change together.
  return fMode != wz_wb_custom || (fTemperature == other.fTemperature && fTint == other.fTint);
}

const char* wz_white_balance_name(int32_t mode) {
  return mode >= 0 && mode < wz_wb_mode_count ? kWhiteBalance[mode] : nullptr;
}

// The inverse of wz_white_balance_name, with -1 for null or an unknown name.
int32_t wz_white_balance_mode_of(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < wz_wb_mode_count; ++i) {
    if (std::strcmp(kWhiteBalance[i], name) == 0) return i;
  }
  return -1;
}

// ---- blocks

wz_retouch_list wz_retouch_params::List() const {
  // The structured list wins when it is there, and the texts are parsed only in its absence. The
  // result is a list of its own, so changing it does not alter the settings.
  if (fAreas) return *fAreas;
  wz_retouch_list list;
  list.AppendTexts(fSpots);
  return list;
}

// Follows the same preference as List: an empty structured list means empty even if spot texts
// remain.
bool wz_retouch_params::IsEmpty() const { return fAreas ? fAreas->IsEmpty() : fSpots.empty(); }

// Both forms go in, so the same texts with and without a structured list give different digests,
// in line with operator==.
dng_digest16 wz_retouch_params::Digest() const {
  dng_md5_printer printer;
  Put32(printer, static_cast<uint32_t>(fSpots.size()));
  for (const std::string& s : fSpots) PutText(printer, s);
  // Brush strokes have no text form: the structured list speaks for them.
  if (fAreas) printer.Process(fAreas->Fingerprint().data, 16);
  return printer.Result();
}

bool wz_retouch_params::operator==(const wz_retouch_params& other) const {
  // One side having a structured list and the other not is already a difference, even if both
  // describe the same areas.
  if (fSpots != other.fSpots || bool(fAreas) != bool(other.fAreas)) return false;
  // Two settings that share one list are settled by the pointer; otherwise the contents are
  // compared.
  return !fAreas || fAreas == other.fAreas || *fAreas == *other.fAreas;
}

// ---- the settings

wz_adjust_params::wz_adjust_params() {
  // A new object holds the unset marker in its values, not the table defaults; those arrive only
  // with SetDefaults.
  std::fill(std::begin(fValue), std::end(fValue), kWZUnsetValue);
  for (int32_t i = 0; i < kWZModeFlagCount; ++i) fMode[i] = wz_mode_flag_default(i);
}

// Replaces the numeric values only; flags, white balance, curves and local corrections stay as
// they are.
void wz_adjust_params::SetDefaults(int32_t defaultsKind) {
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) fValue[i] = wz_adjust_param_default(i, defaultsKind);
}

int32_t wz_adjust_params::Get(int32_t index) const {
  CheckIndex(index);
  return fValue[index];
}

// Stores without clamping, so an out-of-range value or the unset marker stays until Normalize
// runs.
void wz_adjust_params::Set(int32_t index, int32_t value) {
  CheckIndex(index);
  fValue[index] = value;
}

void wz_adjust_params::Normalize() {
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
    // The unset marker is skipped, because clamping would turn it into a limit that looks like a
    // real setting.
    if (fValue[i] != kWZUnsetValue) fValue[i] = Clamp(fValue[i], kParams[i].minimum, kParams[i].maximum);
  }
  for (uint8_t& a : fAuto) a = a ? 1 : 0;
  for (int32_t& m : fMode) {
    if (m != 1 && m != 2) m = 0;
  }
  // A missing name doubles as the range test for the mode, and a bad mode falls back to As Shot.
  if (!wz_white_balance_name(fWhiteBalance.fMode)) fWhiteBalance.fMode = wz_wb_as_shot;
  fWhiteBalance.fTemperature =
      Clamp(fWhiteBalance.fTemperature, wz_white_balance::kMinTemperature, wz_white_balance::kMaxTemperature);
  fWhiteBalance.fTint = Clamp(fWhiteBalance.fTint, wz_white_balance::kMinTint, wz_white_balance::kMaxTint);
  // An invalid curve is dropped whole; its points are not repaired one by one.
  if (!fToneCurve.IsValid()) fToneCurve.SetNull();
  if (!fToneCurve2012.IsValid()) fToneCurve2012.SetNull();
}

// Takes in fNames, which FingerprintOf leaves out: settings that differ only there are not the
// same here and yet share that fingerprint. A new field belongs both here and in Digest.
bool wz_adjust_params::SameAs(const wz_adjust_params& other) const {
  return fWhiteBalance == other.fWhiteBalance && std::equal(std::begin(fValue), std::end(fValue), other.fValue) &&
         std::equal(std::begin(fAuto), std::end(fAuto), other.fAuto) &&
         std::equal(std::begin(fMode), std::end(fMode), other.fMode) && fProcessVersion == other.fProcessVersion &&
         fToneCurve == other.fToneCurve && fToneCurve2012 == other.fToneCurve2012 &&
         fCameraProfile == other.fCameraProfile && fRedEye == other.fRedEye && fRetouch == other.fRetouch &&
         std::equal(std::begin(fNames), std::end(fNames), other.fNames) && fLocal == other.fLocal &&
         fLocalLists == other.fLocalLists && LocalSelection() == other.LocalSelection() &&
         fRollover == other.fRollover && fLensProfile == other.fLensProfile;
}

void wz_adjust_params::Digest(dng_md5_printer& p, bool all) const {
  // Different opening texts keep the two kinds of digest apart even when the names are empty.
  PutText(p, all ? "wz_adjust_params all" : "wz_adjust_params");
  Put32(p, static_cast<uint32_t>(fWhiteBalance.fMode));
  if (fWhiteBalance.fMode == wz_wb_custom) {
    Put32(p, static_cast<uint32_t>(fWhiteBalance.fTemperature));
    Put32(p, static_cast<uint32_t>(fWhiteBalance.fTint));
  }
  // Unset values go in as their marker, so an unset parameter and one set to its default digest
  // differently.
  for (int32_t v : fValue) Put32(p, static_cast<uint32_t>(v));
  for (uint8_t a : fAuto) Put32(p, a);
  for (int32_t m : fMode) Put32(p, static_cast<uint32_t>(m));
  // The normalised code goes in, so the digest follows the version the settings resolve to, not
  // the code as stored.
  Put32(p, fProcessVersion.Normalized().Code());
  PutCurve(p, fToneCurve);
  PutCurve(p, fToneCurve2012);
  PutText(p, fCameraProfile.fName);
  p.Process(fCameraProfile.fFingerprint.data, sizeof(fCameraProfile.fFingerprint.data));
  Put32(p, static_cast<uint32_t>(fRedEye.fAreas.size()));
  for (const std::string& s : fRedEye.fAreas) PutText(p, s);
  const dng_digest16 retouch = fRetouch.Digest();
  p.Process(retouch.data, sizeof(retouch.data));
  for (const auto& list : fLocal.fList) {
    Put32(p, static_cast<uint32_t>(list.size()));
    for (const wz_local_correction& c : list) {
      // The bit mask separates a channel that was set to 0 from one that was not set.
      Put32(p, c.fKinds);
      // A changed amount or value must change what a render depends on.
      for (float v : c.fValues) Put32(p, std::bit_cast<uint32_t>(v));
      Put32(p, c.fActive ? 1u : 0u);
    }
  }
  // Settings without masks or a selection digest as they always have, so
  // stored digests stay valid.
  if (!fLocalLists.IsEmpty() || HasLocalSelection()) PutLocalLists(p, fLocalLists, fRollover);
  fLensProfile.Fingerprint(p);
  // The names come last and only in the full form, so editing them leaves FingerprintOf unchanged.
  if (all) {
    for (const std::string& s : fNames) PutText(p, s);
  }
}

dng_digest16 wz_adjust_params::FingerprintOf() const {
  dng_md5_printer printer;
  Digest(printer, false);
  return printer.Result();
}

dng_digest16 wz_adjust_params::FingerprintOfAll() const {
  dng_md5_printer printer;
  Digest(printer, true);
  return printer.Result();
}

bool wz_adjust_params::HasLocalCorrectionOf(int32_t list, int32_t kind) const {
  // Only lists 0 and 1 can be asked about here; another number gives false and does not throw.
  if (list < 0 || list > 1) return false;
  return std::any_of(fLocal.fList[list].begin(), fLocal.fList[list].end(),
                     [kind](const wz_local_correction& c) { return c.Sets(kind); });
}

void wz_adjust_params::SetLocalCorrectionLists(wz_local_correction_lists lists) {
  fLocalLists = std::move(lists);
  // Reads from fLocalLists, since the argument has been moved from. Each flat list is emptied and
  // refilled, so edits made directly to the flat copy are lost.
  for (int32_t kind = 0; kind < 3; ++kind) {
    std::vector<wz_local_correction>& flat = fLocal.ListByKind(kind);
    flat.clear();
    for (const wz_local_correction_record& r : fLocalLists.ListByKind(kind))
      flat.push_back(wz_flat_local_correction(r));
  }
}

wz_local_correction wz_flat_local_correction(const wz_local_correction_record& record) {
  wz_local_correction c;
  for (uint32 k = 0; k < kWZLocalChannelCount; ++k) {
    c.fValues[k] = record.Value(k);
    // Bit k marks channel k as set, so channel 2 adds 4. The value is copied either way, and
    // readers need the bit to know whether it counts.
    if (!record.IsUnset(k)) c.fKinds |= 1u << k;
  }
  // The amount has its own slot and adds no bit to the mask.
  c.fValues[kWZLocalAmount] = record.Amount();
  c.fActive = record.Active();
  return c;
}

// ---- hue curves and the grey mixer

bool ReadHueCurveFromArray(const int32_t values[8], double scale, wz_hue_curve& curve) {
  static const double kHues[wz_hue_curve::kPoints] = {0, 30, 55, 95, 160, 230, 275, 330};
  bool any = false;
  for (int32_t i = 0; i < wz_hue_curve::kPoints; ++i) {
    curve.fHue[i] = kHues[i];
    curve.fValue[i] = values[i] / scale;
    any = any || values[i] != 0;
  }
  return any;
}

bool ReadHueCurve(const wz_adjust_params& params, int32_t startIndex, double scale, wz_hue_curve& curve) {
  int32_t values[wz_hue_curve::kPoints];
  for (int32_t i = 0; i < wz_hue_curve::kPoints; ++i) {
    // The eight parameters must lie side by side in the table: starting at HueAdjustmentRed this
    // reads on to HueAdjustmentMagenta. Get throws if the run passes the end.
    const int32_t v = params.Get(startIndex + i);
    // Unset counts as no adjustment, so a run that is wholly unset gives a flat curve and false.
    values[i] = v == kWZUnsetValue ? 0 : v;
  }
  return ReadHueCurveFromArray(values, scale, curve);
}

// Spreads six sectors over eight weights in the order of the GrayMixer parameters, red to magenta,
// which lets WriteTo use the weight's position as an offset.
void wz_gray_mixer_weights::SetFromHueWeights(const double hue[6]) {
  // red, yellow, green, cyan, blue, magenta: the in-between sectors (orange,
  // purple) take the mean of their neighbours.
  fWeight[0] = hue[0];
  // With red 0.4 and yellow 0.6, orange becomes 0.5.
  fWeight[1] = 0.5 * (hue[0] + hue[1]);
  fWeight[2] = hue[1];
  fWeight[3] = hue[2];
  fWeight[4] = hue[3];
  fWeight[5] = hue[4];
  fWeight[6] = 0.5 * (hue[4] + hue[5]);
  fWeight[7] = hue[5];
}

void wz_gray_mixer_weights::WriteTo(wz_adjust_params& params) const {
  // Red's limits serve all eight weights, which holds while the GrayMixer rows share the range
  // -200 to 300.
  const int32_t lo = wz_adjust_param_min(wz_GrayMixerRed), hi = wz_adjust_param_max(wz_GrayMixerRed);
  for (int32_t i = 0; i < 8; ++i) {
    // Weights become percentages, with halves rounded away from zero: 0.125 gives 13. NaN and
    // infinity become 0 first, since a NaN would pass through the clamp and has no integer value.
    const double v = std::isfinite(fWeight[i]) ? std::round(100.0 * fWeight[i]) : 0.0;
    // Clamped while still a double, so a huge weight cannot overflow the conversion; 3.7 becomes
    // 370 and then 300.
    params.Set(wz_GrayMixerRed + i, static_cast<int32_t>(std::clamp(v, double(lo), double(hi))));
  }
}
