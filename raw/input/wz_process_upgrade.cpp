/*
 * Carries settings between process versions in two separate acts: converting the values and
 * stamping the version. wz_set_process_version picks the route from the normalized target, and
 * wz_upgrade_settings_to_2012 converts only when the stored version normalizes to 5.0 or 5.7, then
 * stamps. The conversion reads the older controls without changing them and writes only 2012 ones,
 * with exposure, fill light and brightness adding up to a single Exposure2012. Tone curve and
 * local corrections have their own helpers, called from the conversion.
 */
#include "raw/input/wz_process_upgrade.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_piecewise_linear.h"
#include "dng/foundation/dng_spline.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_tone_curve.h"
#include "raw/stages/wz_tone_curve_family.h"

namespace wz_process_upgrade {

// The major number sits in the top byte and the minor in the next, so codes compare as plain
// numbers; the two special codes are larger than any real process here.
constexpr uint32_t kProcess2003 = 0x05000000u;
constexpr uint32_t kProcess2010 = 0x05070000u;
constexpr uint32_t kProcess2012 = 0x06070000u;
constexpr uint32_t kLatest = 0x7FFFFFFFu;
constexpr uint32_t kUnknown = 0xFFFFFFFFu;

enum : int32_t {
  kExposure = 0,
  kShadows = 1,
  kBrightness = 2,
  kContrast = 3,
  kFillLight = 19,
  kHighlightRecovery = 21,
  kClarity = 22,
  kExposure2012 = 90,
  kContrast2012 = 91,
  kHighlights2012 = 92,
  kShadows2012 = 93,
  kWhites2012 = 94,
  kBlacks2012 = 95,
  kClarity2012 = 96,
};

// A numbering of its own for local corrections, not interchangeable with the one above: 2 is
// contrast here but brightness there.
enum : uint32_t {
  kLocalExposure = 0,
  kLocalContrast = 2,
  kLocalClarity = 3,
  kLocalBrightness = 5,
  kLocalExposure2012 = 8,
  kLocalContrast2012 = 9,
  kLocalHighlights2012 = 10,
  kLocalShadows2012 = 11,
  kLocalClarity2012 = 12,
  kLocalLuminanceNoise = 13,
  kLocalMoire = 14,
  kLocalDefringe = 15,
  kLocalTemperature = 16,
  kLocalTint = 17,
};

// The latest stays; unknown counts as 5.0; others are kept within 5.0 .. 6.7
// and taken down to the process they fall in.
uint32_t Normalize(uint32_t code) {
  // Both special codes must be tested first, as the comparison with 6.7 below would catch them. A
  // code between processes goes down: 0x06000000 gives 5.7.
  if (code == kLatest) return kLatest;
  if (code == kUnknown) return kProcess2003;
  if (code >= kProcess2012) return kProcess2012;
  if (code >= kProcess2010) return kProcess2010;
  return kProcess2003;
}

dng_piecewise_linear Through(std::initializer_list<std::pair<real64, real64>> points) {
  dng_piecewise_linear f;
  for (const auto& [x, y] : points) f.Add(x, y);
  return f;
}

// Halves go away from zero, so -12.5 gives -13; the cast alone would cut towards zero.
int32_t RoundAway(real64 v) { return int32_t(std::round(v)); }

// The legacy curve in the 2012 model: a raw image's legacy curve sat on top
// of "Medium Contrast", which the 2012 process no longer applies, so the
// master channel becomes "Medium Contrast"'s inverse after the legacy curve,
// sampled at 16 points.
void ConvertToneCurve(wz_adjust_params& settings, bool rendered) {
  const wz_tone_curve& legacy = settings.fToneCurve;
  if (!legacy.IsValid()) return;
  if (rendered) {
    settings.fToneCurve2012 = legacy;
    return;
  }
  wz_tone_curve medium;
  wz_named_tone_curve(medium, 1);
  wz_tone_curve& out = settings.fToneCurve2012;
  out.SetLinear();
  // SetLinear has already given the answer here: a curve equal to the medium one leaves nothing to
  // add.
  if (legacy == medium) return;
  dng_spline_solver l, d;
  wz_point_curve_to_spline(legacy.fChannel[0], l);
  wz_point_curve_to_spline(medium.fChannel[0], d);
  wz_point_curve& master = out.fChannel[0];
  master.fCount = 16;
  for (int32_t i = 0; i < 16; ++i) {
    const real64 x = i / 15.0;
    // Finds the y that the medium curve maps to the legacy output, so that medium(y) equals
    // legacy(x). The inner clamp keeps the inverse's argument within 0 to 1, the outer one keeps
    // the stored point within 0 to 255.
    const real64 y = std::clamp(d.EvaluateInverse(std::clamp(l.Evaluate(x), 0.0, 1.0)), 0.0, 1.0);
    // Sixteen samples are 255 / 15 = 17 apart, so the x values are exactly 0, 17, 34 up to 255.
    master.fPoint[i].x = RoundAway(255.0 * x);
    master.fPoint[i].y = RoundAway(255.0 * y);
  }
}

void ConvertLocalCorrections(wz_adjust_params& settings) {
  wz_local_correction_lists lists = settings.LocalCorrectionLists();
  bool any = false;
  for (int32_t kind = 0; kind < 3; ++kind) {
    for (wz_local_correction_record& c : lists.ListByKind(kind)) {
      any = true;
      // The unset marker counts as 0, which keeps it out of the sum and the copies below.
      const auto value = [&c](uint32_t index) {
        const real32 v = c.Value(index);
        return v == kWZLocalValueUnset ? 0.0f : v;
      };
      const real32 exposure = value(kLocalExposure), brightness = value(kLocalBrightness);
      const real32 clarity = value(kLocalClarity), contrast = value(kLocalContrast);
      // Brightness has no 2012 amount of its own and joins exposure: 0.75 and 0.5 give 1.25, held
      // to 1.
      c.SetValue(kLocalExposure2012, std::clamp(exposure + brightness, -1.0f, 1.0f));
      c.SetValue(kLocalClarity2012, clarity);
      c.SetValue(kLocalContrast2012, contrast);
      for (uint32_t zero : {kLocalHighlights2012, kLocalShadows2012, kLocalLuminanceNoise, kLocalTemperature,
                            kLocalTint, kLocalMoire, kLocalDefringe}) {
        c.SetValue(zero, 0.0f);
      }
    }
  }
  if (any) settings.SetLocalCorrectionLists(std::move(lists));
}

}  // namespace wz_process_upgrade

bool wz_adjust_param_is_set(const wz_adjust_params& settings, int32_t index) {
  const int32_t v = settings.Get(index);
  return v >= wz_adjust_param_min(index) && v <= wz_adjust_param_max(index);
}

void wz_set_process_version_2010(wz_adjust_params& settings) {
  settings.fProcessVersion = wz_process_version(wz_process_upgrade::kProcess2010);
}

void wz_convert_settings_to_2012(const wz_negative* negative, wz_adjust_params& settings, bool raw) {
  using namespace wz_process_upgrade;
  // A given negative decides alone; raw is then ignored.
  const bool rendered = negative ? negative->DefaultsKind() == 2 : !raw;
  const auto set = [&settings](int32_t index) { return wz_adjust_param_is_set(settings, index); };
  real64 e = 0.0;
  // Kept apart from e because a sum of 0 is still a result to write; when no contributor is set,
  // Exposure2012 stays as it was.
  bool changed = false;
  if (set(kExposure)) {
    e = settings.Get(kExposure) / 100.0;
    changed = true;
  }
  if (set(kHighlightRecovery)) settings.Set(kWhites2012, -settings.Get(kHighlightRecovery));
  if (set(kFillLight)) {
    const int32_t fill = settings.Get(kFillLight);
    // A fill of 30 adds 0.55 to exposure, with Highlights2012 at -15 and Shadows2012 at 15.
    e += Through({{0, 0}, {25, 0.5}, {50, 0.75}, {100, 1}}).Evaluate(fill);
    settings.Set(kHighlights2012, -(fill / 2));
    settings.Set(kShadows2012, fill / 2);
    changed = true;
  }
  if (set(kShadows)) {
    // The neutral point differs: shadows of 5 give 0 for raw, while rendered images have theirs at
    // 0. A value of 2 gives 15 for raw and -4 for rendered.
    const dng_piecewise_linear g =
        rendered ? Through({{0, 0}, {5, -10}, {100, -25}}) : Through({{0, 25}, {5, 0}, {100, -25}});
    settings.Set(kBlacks2012, RoundAway(g.Evaluate(settings.Get(kShadows))));
  }
  if (set(kBrightness)) {
    e += settings.Get(kBrightness) / 50.0;
    // Raw brightness is neutral at 50, where 50 / 50 - 1 adds nothing.
    if (!rendered) e -= 1.0;
    changed = true;
  }
  if (set(kContrast)) {
    // Raw contrast is neutral at 25, so 0 becomes -33.
    const dng_piecewise_linear h =
        rendered ? Through({{-100, -100}, {0, 0}, {100, 100}}) : Through({{-50, -100}, {25, 0}, {100, 100}});
    settings.Set(kContrast2012, RoundAway(h.Evaluate(settings.Get(kContrast))));
  }
  if (set(kClarity)) {
    const int32_t clarity = settings.Get(kClarity);
    settings.Set(kClarity2012, clarity <= 0 ? clarity : clarity / 2);
  }
  ConvertToneCurve(settings, rendered);
  if (changed) {
    // The limits are stored in hundredths and e is not, hence the division. Raw exposure 50, fill
    // 25 and brightness 75 sum to 0.5 + 0.5 + 0.5 and store 150.
    const real64 lo = wz_adjust_param_min(kExposure2012) / 100.0, hi = wz_adjust_param_max(kExposure2012) / 100.0;
    settings.Set(kExposure2012, RoundAway(100.0 * std::clamp(e, lo, hi)));
  }
  ConvertLocalCorrections(settings);
}

void wz_upgrade_settings_to_2012(const wz_negative* negative, wz_adjust_params& settings, bool raw) {
  using namespace wz_process_upgrade;
  const uint32_t version = Normalize(settings.fProcessVersion.Code());
  // Settings already at 6.7 or the latest skip this, so their 2012 values are not overwritten from
  // the older controls.
  if (version == kProcess2003 || version == kProcess2010) wz_convert_settings_to_2012(negative, settings, raw);
  settings.fProcessVersion = wz_process_version(kProcess2012);
}

void wz_set_process_version(wz_adjust_params& settings, uint32_t target, const wz_negative* negative, bool raw) {
  using namespace wz_process_upgrade;
  // Must precede Normalize, which would turn the unknown code into 5.0 and restamp the settings.
  if (target == kUnknown) return;
  switch (Normalize(target)) {
    case kProcess2003:
    // The 2012 values stay, but a later upgrade will convert again and write over them.
    case kProcess2010: settings.fProcessVersion = wz_process_version(Normalize(target)); return;
    case kProcess2012: wz_upgrade_settings_to_2012(negative, settings, raw); return;
    default:
      wz_upgrade_settings_to_2012(negative, settings, raw);
      // Has to follow the upgrade, which stamps 6.7 itself.
      settings.fProcessVersion = wz_process_version(kLatest);
      return;
  }
}

void wz_upgrade_to_current_process_version(wz_adjust_params& settings, const wz_negative* negative, bool raw) {
  wz_set_process_version(settings, wz_process_upgrade::kProcess2012, negative, raw);
}
