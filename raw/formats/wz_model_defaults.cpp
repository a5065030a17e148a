#include "raw/formats/wz_model_defaults.h"

#include <iterator>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_exception.h"
#include "raw/formats/wz_camera_profile.h"
#include "raw/input/wz_negative.h"

// The table's own names stay in a namespace of their own: the engine's
// folders build as one unit.
namespace wz_model_table {

enum class wz_colour_layout : uint8 { kRGB, kCMY, kGMCY, kRGBC, kMonochrome };

// One test of a name rule on the EXIF model text, ASCII case ignored.
struct wz_name_test {
  enum Kind : uint8 { kContains, kIs, kEndsWith, kAlways };
  Kind kind;
  const char* text;
  bool setsModel;  // else it sets the local name
  const char* name;
};

// What a row sets; it leaves the rest of the negative as it is.
enum : uint16 {
  kExposure = 1 << 0,
  kNoise = 1 << 1,
  kSharpness = 1 << 2,
  kGreenSplit = 1 << 3,
  kLinearResponseLimit = 1 << 4,
  kChromaBlurRadius = 1 << 5,   // 3/2
  kAntiAliasStrength = 1 << 6,  // hundredths
  kShadowScale = 1 << 7,        // 1/8
  kExposureByName = 1 << 8,     // 0 for a "Mamiya DM" back, else -0.25
};

struct wz_model_row {
  const char* model;  // null: no camera has the code
  wz_colour_layout layout;
  uint16 sets;
  real64 exposure, noise, sharpness, linearResponseLimit;
  uint32 greenSplit;
  uint32 antiAliasStrength;
  const wz_name_test* rule;  // tests in order, the first that holds decides
  uint32 ruleTests;
};

#include "raw/formats/wz_model_defaults_data.inc"

bool Holds(const wz_name_test& test, const dng_utf8_string& exifModel) {
  switch (test.kind) {
    case wz_name_test::kContains: return exifModel.Contains(test.text);
    case wz_name_test::kIs: return exifModel.Matches(test.text);
    case wz_name_test::kEndsWith: return exifModel.EndsWith(test.text);
    case wz_name_test::kAlways: return true;
  }
  return false;
}

void SetNames(const wz_model_row& row, wz_negative& negative) {
  negative.SetModelName(row.model);
  // Without EXIF the file shows no other name: a property of the file, so
  // the row's own name stands.
  const dng_exif* exif = negative.Metadata().GetExif();
  if (!exif) return;
  for (uint32 i = 0; i < row.ruleTests; ++i) {
    const wz_name_test& test = row.rule[i];
    if (!Holds(test, exif->fModel)) continue;
    if (test.setsModel)
      negative.SetModelName(test.name);
    else
      negative.SetLocalName(test.name);
    return;
  }
}

void SetLayout(wz_colour_layout layout, wz_negative& negative) {
  switch (layout) {
    case wz_colour_layout::kRGB: negative.SetLayoutRGB(); break;
    case wz_colour_layout::kCMY: negative.SetLayoutCMY(); break;
    case wz_colour_layout::kGMCY: negative.SetLayoutGMCY(); break;
    case wz_colour_layout::kRGBC:
      negative.SetColorChannels(4);
      negative.SetCFAPlaneColors(0, 1, 2, 3);
      break;
    case wz_colour_layout::kMonochrome: negative.SetColorChannels(1); break;
  }
}

void SetValues(const wz_model_row& row, wz_negative& negative) {
  if (row.sets & kExposure) negative.SetBaselineExposure(row.exposure);
  if (row.sets & kExposureByName)
    negative.SetBaselineExposure(negative.ModelName().StartsWith("Mamiya DM") ? 0 : -0.25);
  if (row.sets & kShadowScale) negative.SetShadowScale(dng_unsigned_rational(1, 8));
  if (row.sets & kNoise) negative.SetBaselineNoise(row.noise);
  if (row.sets & kSharpness) negative.SetBaselineSharpness(row.sharpness);
  if (row.sets & kGreenSplit) negative.SetBayerGreenSplit(row.greenSplit);
  if (row.sets & kLinearResponseLimit) negative.SetLinearResponseLimit(row.linearResponseLimit);
  if (row.sets & kChromaBlurRadius) negative.SetChromaBlurRadius(dng_unsigned_rational(3, 2));
  if (row.sets & kAntiAliasStrength) negative.SetAntiAliasStrength(dng_unsigned_rational(row.antiAliasStrength, 100));
}

}  // namespace wz_model_table

void wz_apply_model_defaults(dng_host& host, wz_negative& negative, uint32 modelCode) {
  using namespace wz_model_table;
  if (modelCode >= std::size(kModelRows) || !kModelRows[modelCode].model) {
    dng_throw_bad_format("no camera model has this code");
  }
  const wz_model_row& row = kModelRows[modelCode];
  SetNames(row, negative);
  SetLayout(row.layout, negative);
  SetValues(row, negative);
  if (negative.ColorChannels() == 1) return;
  wz_require_camera_profiles(host, negative, int32(modelCode));
}
