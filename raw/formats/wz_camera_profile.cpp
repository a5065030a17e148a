/*
 * Builds the built-in colour profiles for a camera model and adds them to a negative. A table row,
 * found by model name or code, holds matrix values and a recipe, and the recipe fills one or two
 * profile objects. Build then decides which of them are handed over, and may add a derived copy of
 * the first. Within a recipe the order counts: matrices are set, then adjusted, and forward
 * matrices are derived last. wz_require_camera_profiles turns an empty result into an error.
 */
#include "raw/formats/wz_camera_profile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_temperature.h"
#include "raw/formats/wz_camera_calibration.h"
#include "raw/input/wz_negative.h"
#include "raw/stages/wz_white_balance.h"

// The table's own names stay in a namespace of their own: the engine's
// folders build as one unit.
namespace wz_builtin_profiles {

// How a row applies itself; the first seven are the common kinds.
enum class wz_profile_recipe : uint8 {
  kOlder,
  kMatrix,
  kMatrixDerived,
  kOldest,
  kNewer,
  kOneMatrix,
  kFourColours,
  kCopyToSecond,
  kNC2000,
  kLeafTwelve,
  kLeaf,
  kOlderStrongerHue,
  kTwoOwn,
  kK10D,
  kK2000,
  kH20,
  kGX10,
  kF828,
  kRX100,
};

struct wz_profile_row {
  const char* model;
  int32 code;  // -1: found by name only
  wz_profile_recipe recipe;
  const char* name;  // null: the default name stays
  uint32 notice;     // year; 0: the default stays
  const real64* colourA;
  const real64* colourD65;
  const real64* forwardA;
  const real64* forwardD65;
  bool placeholder;
};

#include "raw/formats/wz_camera_profile_table.inc"

// Ties the included table to the declared count: adding or dropping a row without changing
// kWZCameraProfileRows stops the build.
static_assert(std::size(kProfileRows) == kWZCameraProfileRows);

constexpr wz_calibration_values kUsualAdjust{10, -10, 0, 0, 0, 0};
constexpr const char* kSignature = "com.kelbo";

// Folds only ASCII letters and ignores the locale. When the loop ends at least one string is used
// up, so the last comparison is true only if both are: "Beta" and "Beta2" differ.
bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

std::string Notice(uint32 year) { return "Copyright " + std::to_string(year) + " Kelbo"; }

dng_matrix FromValues(const real64* v, uint32 rows) {
  dng_matrix m(rows, 3);
  // Values run row by row, three to a row, so index 7 lands in row 2, column 1. The array must
  // hold rows * 3 values: 9 for three colours, 12 for four.
  for (uint32 i = 0; i < rows * 3; ++i) m[i / 3][i % 3] = v[i];
  return m;
}

const wz_profile_row* FindRow(const char* model, int32 code) {
  for (const wz_profile_row& row : kProfileRows) {
    const bool byName =
        std::strcmp(row.model, "Leaf") == 0 ? std::strcmp(model, row.model) == 0 : SameNoCase(model, row.model);
    // The first row that matches by either name or code wins, so the order of the table matters. A
    // negative code from the caller matches no row by code, which leaves the name as the only way
    // in.
    if (byName || (row.code >= 0 && row.code == code)) return &row;
  }
  return nullptr;
}

void ColourPair(wz_camera_profile& p, const wz_profile_row& row) {
  p.SetColorMatrixA(row.colourA);
  p.SetColorMatrixD65(row.colourD65);
}

void ApplyRow(const wz_profile_row& row, wz_camera_profile& first, wz_camera_profile& second) {
  // The row's name and year go on the first profile only, and before the recipe runs, so a recipe
  // may still replace them.
  if (row.name) first.SetName(row.name);
  if (row.notice) first.SetCopyright(Notice(row.notice).c_str());
  switch (row.recipe) {
    case wz_profile_recipe::kOlder:
      ColourPair(first, row);
      first.ApplyCalibrationAdjust(kUsualAdjust);
      break;
    case wz_profile_recipe::kOlderStrongerHue:
      ColourPair(first, row);
      first.ApplyCalibrationAdjust({20, -10, 0, 0, 0, 0});
      break;
    case wz_profile_recipe::kMatrix:
    case wz_profile_recipe::kRX100:
      ColourPair(first, row);
      first.SetForwardMatrixA(row.forwardA);
      first.SetForwardMatrixD65(row.forwardD65);
      break;
    case wz_profile_recipe::kLeafTwelve:
      ColourPair(first, row);
      first.SetForwardMatrixA(row.forwardA);
      first.SetForwardMatrixD65(row.forwardD65);
      // Has to come after ColourPair and SetForwardMatrixD65, since each of them sets the second
      // illuminant to 21.
      first.SetCalibrationIlluminant2(20);
      break;
    case wz_profile_recipe::kMatrixDerived:
    case wz_profile_recipe::kNewer:
    case wz_profile_recipe::kLeaf:
      ColourPair(first, row);
      first.ApplyCalibrationAdjust(kUsualAdjust);
      // Reads the colour matrices just adjusted. Run before the adjustment, it would leave forward
      // matrices that no longer belong to them.
      wz_compute_forward_matrices(first);
      break;
    case wz_profile_recipe::kOldest: ColourPair(first, row); break;
    case wz_profile_recipe::kGX10:
      ColourPair(first, row);
      wz_compute_forward_matrices(first);
      break;
    case wz_profile_recipe::kOneMatrix: first.SetColorMatrixUnknown(row.colourA); break;
    case wz_profile_recipe::kFourColours:
      first.SetColorMatrixA4x3(row.colourA);
      first.SetColorMatrixD65_4x3(row.colourD65);
      break;
    case wz_profile_recipe::kF828:
      first.SetColorMatrixA4x3(row.colourA);
      first.SetColorMatrixD65_4x3(row.colourD65);
      first.ApplyCalibrationAdjust(kUsualAdjust);
      break;
    case wz_profile_recipe::kCopyToSecond:
      ColourPair(first, row);
      // The copy is taken before the rename and the adjustment, so the second profile keeps the
      // row's name and the unadjusted matrices.
      second = first;
      first.SetName("VWZ 3.0");
      first.ApplyCalibrationAdjust(kUsualAdjust);
      break;
    case wz_profile_recipe::kTwoOwn:
      ColourPair(first, row);
      first.ApplyCalibrationAdjust(kUsualAdjust);
      second.SetName("VWZ 2.4");
      ColourPair(second, row);
      second.ApplyCalibrationAdjust(kUsualAdjust);
      break;
    case wz_profile_recipe::kK10D:
      ColourPair(first, row);
      second.SetName("Pentax 1.00");
      ColourPair(second, row);
      first.SetProfileCalibrationSignature("");
      first.SetCopyright("");
      break;
    case wz_profile_recipe::kK2000:
      ColourPair(first, row);
      first.SetProfileCalibrationSignature("");
      first.SetCopyright("");
      second.SetName("VWZ 4.6");
      ColourPair(second, row);
      second.ApplyCalibrationAdjust(kUsualAdjust);
      wz_compute_forward_matrices(second);
      break;
    case wz_profile_recipe::kNC2000: {
      const dng_matrix w = dng_white_adaptation_matrix(wz_illuminant_white_xy(2), wz_temperature_tint_to_xy(7000, 40));
      first.SetCalibrationIlluminant1(0);
      // With w on the right, XYZ values are adapted from the first white to the second before the
      // row's own values are applied.
      first.SetColorMatrix1(dng_matrix_multiply(FromValues(row.colourA, 3), w));
      first.ApplyCalibrationAdjust({-15, 10, 10, 10, 0, 0});
      break;
    }
    case wz_profile_recipe::kH20: {
      const dng_matrix w =
          dng_white_adaptation_matrix(wz_temperature_tint_to_xy(5000, 20), wz_temperature_tint_to_xy(2950, -44));
      first.SetCalibrationIlluminant1(17);
      first.SetCalibrationIlluminant2(21);
      first.SetColorMatrix1(dng_matrix_multiply(FromValues(row.colourA, 3), w));
      first.SetColorMatrix2(dng_matrix_multiply(FromValues(row.colourD65, 3), w));
      first.ApplyCalibrationAdjust(kUsualAdjust);
      // Compounds with the call above, because each call multiplies the matrices as they then
      // stand. The result is not the same as one call with a red hue of 35.
      first.ApplyCalibrationAdjust({25, 0, 0, 0, 0, 0});
      break;
    }
  }
}

void Hand(dng_negative& negative, const dng_camera_profile& profile) {
  // The negative receives its own copy, cut down to the dng_camera_profile base, so the caller may
  // go on changing or reusing the profile it passed.
  negative.AddCameraProfile(std::make_unique<dng_camera_profile>(profile));
}

}  // namespace wz_builtin_profiles

void wz_camera_profile::SetColorMatrixUnknown(const real64* values) {
  SetCalibrationIlluminant1(0);
  SetColorMatrix1(wz_builtin_profiles::FromValues(values, 3));
}

// The matrix setters here record the illuminant along with the matrix, so a colour and a forward
// matrix set for the same slot agree on the light.
void wz_camera_profile::SetColorMatrixA(const real64* values) {
  SetCalibrationIlluminant1(17);
  SetColorMatrix1(wz_builtin_profiles::FromValues(values, 3));
}

void wz_camera_profile::SetColorMatrixA4x3(const real64* values) {
  SetCalibrationIlluminant1(17);
  SetColorMatrix1(wz_builtin_profiles::FromValues(values, 4));
}

void wz_camera_profile::SetColorMatrixD65(const real64* values) {
  SetCalibrationIlluminant2(21);
  SetColorMatrix2(wz_builtin_profiles::FromValues(values, 3));
}

void wz_camera_profile::SetColorMatrixD65_4x3(const real64* values) {
  SetCalibrationIlluminant2(21);
  SetColorMatrix2(wz_builtin_profiles::FromValues(values, 4));
}

void wz_camera_profile::SetForwardMatrixA(const real64* values) {
  SetCalibrationIlluminant1(17);
  SetForwardMatrix1(wz_builtin_profiles::FromValues(values, 3));
}

void wz_camera_profile::SetForwardMatrixD65(const real64* values) {
  SetCalibrationIlluminant2(21);
  SetForwardMatrix2(wz_builtin_profiles::FromValues(values, 3));
}

void wz_camera_profile::ApplyCalibrationAdjust(const wz_calibration_values& values) {
  wz_apply_calibration_adjust(*this, values);
}

void FillBuiltinCameraProfiles(const dng_negative& negative, wz_camera_profile& first, int32 modelCode,
                               wz_camera_profile& second) {
  // Both profiles get these defaults, but only the first gets a default name. A recipe that fills
  // the second has to name it or copy the first into it.
  for (wz_camera_profile* p : {&first, &second}) {
    p->SetProfileCalibrationSignature(wz_builtin_profiles::kSignature);
    p->SetCopyright(wz_builtin_profiles::Notice(2008).c_str());
  }
  first.SetName("VWZ 2.4");
  const char* model = negative.ModelName().Get();
  if (const auto* row = wz_builtin_profiles::FindRow(model ? model : "", modelCode)) {
    wz_builtin_profiles::ApplyRow(*row, first, second);
  }
}

bool wz_camera_profile_is_placeholder(const char* model, int32 modelCode) {
  const auto* row = wz_builtin_profiles::FindRow(model ? model : "", modelCode);
  // A model without a row gives false, so false does not prove that the model is known.
  return row && row->placeholder;
}

bool wz_is_legacy_profile_name(const char* name) {
  static constexpr const char* kNames[] = {"Embedded", "VWZ 2.4", "VWZ 3.0", "VWZ 3.1", "VWZ 3.2",
                                           "VWZ 3.3",  "VWZ 3.4", "VWZ 3.5", "VWZ 3.6", "VWZ 3.7",
                                           "VWZ 4.0",  "VWZ 4.1", "VWZ 4.2", "VWZ 4.3"};
  if (!name) return false;
  for (const char* legacy : kNames) {
    if (wz_builtin_profiles::SameNoCase(name, legacy)) return true;
  }
  return false;
}

void wz_camera_profile::Build(dng_host&, dng_negative& negative, int32 modelCode) {
  const uint32 channels = negative.ColorChannels();
  const wz_negative* engine = dynamic_cast<const wz_negative*>(&negative);
  // Negatives of one channel and those already rendered get no built-in profile. The rendered test
  // applies only when the negative is the engine's own class.
  if (channels <= 1 || (engine && engine->IsRendered())) return;
  wz_camera_profile first, second;
  FillBuiltinCameraProfiles(negative, first, modelCode, second);
  bool isMatrix = false;
  if (first.ColorMatrix1().NotEmpty() && first.IsValid(channels)) {
    // A first profile with an old name and no forward matrix yields an extra one: a copy named VWZ
    // 4.4 with derived forward matrices, added ahead of the original. Working on a copy leaves the
    // original without forward matrices.
    if (first.ForwardMatrix1().IsEmpty() && wz_is_legacy_profile_name(first.Name().Get())) {
      wz_camera_profile derived = first;
      derived.SetName("VWZ 4.4");
      wz_compute_forward_matrices(derived);
      wz_builtin_profiles::Hand(negative, derived);
    }
    isMatrix = wz_builtin_profiles::SameNoCase(first.Name().Get(), "Matrix");
    const bool betaFromDNG =
        wz_builtin_profiles::SameNoCase(first.Name().Get(), "Beta") && engine && engine->SourceKind() == wz_source_dng;
    if (!isMatrix && !betaFromDNG) wz_builtin_profiles::Hand(negative, first);
  }
  if (second.ColorMatrix1().NotEmpty() && second.IsValid(channels)) wz_builtin_profiles::Hand(negative, second);
  // The camera's external profiles would join here; none are installed.
  if (isMatrix && negative.CameraProfileCount() == 0) {
    // The Matrix profile is a last resort: held back above, it is added only when the negative has
    // no other profile, counting those present before this call.
    first.SetWasBuiltinMatrix(true);
    wz_builtin_profiles::Hand(negative, first);
  }
}

void wz_require_camera_profiles(dng_host& host, dng_negative& negative, int32 modelCode) {
  wz_camera_profile::Build(host, negative, modelCode);
  // Profiles that were already on the negative satisfy this test too, and a one-channel negative
  // passes without any.
  if (negative.ColorChannels() > 1 && negative.CameraProfileCount() == 0) {
    dng_throw_bad_format("no camera profile for the model");
  }
}
