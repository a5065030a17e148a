/*
 * Builds a render's tone curve as a chain of optional curves and evaluates it point by point. The
 * constructors create a member just where its setting is not neutral, and a null member means that
 * step is skipped. During evaluation the value travels with a variable naming its current
 * encoding, so each step converts from whatever the last applied step left, and the result goes
 * back to linear. The tone parameters must already be split, because the black shift and
 * brightness read here are results of that split.
 */
#include "raw/stages/wz_tone_stage_curve.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_tone_curve.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_tone_curve.h"
#include "raw/pipe/wz_tone_curves.h"
#include "raw/stages/wz_stage_simple_tone.h"
#include "raw/stages/wz_tone_curve_family.h"
#include "raw/stages/wz_tone_params.h"

namespace {

constexpr int32 kContrast2012 = 91;

// A null or invalid curve counts as identity, so callers leave the step out instead of solving a
// spline from unusable points. Otherwise one point off the diagonal is enough to keep the curve.
bool IsIdentityCurve(const wz_point_curve& curve) {
  if (curve.IsNull() || !curve.IsValid()) return true;
  for (int32 i = 0; i < curve.fCount; ++i)
    if (curve.fPoint[i].x != curve.fPoint[i].y) return false;
  return true;
}

std::unique_ptr<dng_spline_solver> Spline(const wz_point_curve& curve) {
  auto spline = std::make_unique<dng_spline_solver>();
  wz_point_curve_to_spline(curve, *spline);
  return spline;
}

// The slope map of the shift's stops in gamma 2.2.
real64 SlopeOfShift(real64 shift) { return std::pow(std::exp2(1.0 / 2.2), shift); }

// Applies a member curve in its encoding.
real64 Apply(const dng_1d_function* f, real64 x, int32& encoding, int32 target) {
  // A missing curve returns before the conversion, so value and encoding stay paired and no
  // needless round trip is made.
  if (!f) return x;
  return f->Evaluate(ConvertToneEncoding(x, encoding, target));
}

real64 ApplyInverse(const dng_1d_function* f, real64 x, int32& encoding, int32 target) {
  if (!f) return x;
  return f->EvaluateInverse(ConvertToneEncoding(x, encoding, target));
}

// A spline can overshoot between its points; the clamp keeps the next encoding conversion within
// 0..1.
real64 ApplyClamped(const dng_1d_function* f, real64 x, int32& encoding, int32 target) {
  if (!f) return x;
  return std::clamp(f->Evaluate(ConvertToneEncoding(x, encoding, target)), 0.0, 1.0);
}

}  // namespace

const dng_camera_profile* wz_settings_camera_profile(const wz_negative& negative, const wz_adjust_params& settings) {
  const wz_camera_profile_choice& choice = settings.fCameraProfile;
  return negative.CameraProfileByID(dng_camera_profile_id(choice.fName.c_str(), choice.fFingerprint));
}

// The object keeps a plain pointer to the negative's own curve, so the negative must outlive it.
// The other curves are owned.
wz_tone_stage_curve::wz_tone_stage_curve(const wz_adjust_params& settings, const wz_tone_params& params,
                                         const wz_negative* negative, bool skipUserCurves, bool skipBaseCurve)
    : f2012(settings.fProcessVersion.IsAtLeast_5_7()), fSkipUserCurves(skipUserCurves), fSkipBaseCurve(skipBaseCurve) {
  if (negative) {
    const dng_1d_function& own = wz_negative_tone_curve(*negative);
    if (!own.IsIdentity()) fNegativeCurve = &own;
  }
  real64 shift = params.fBlackShift;
  // The first stop of darkening goes to a brightness curve and the remainder to an exposure curve.
  // A shift of -1.5 gives a dark curve of -1 and an exposure curve of -0.5; a shift of -0.4 gives
  // just a dark curve of -0.4.
  if (shift < 0.0) {
    fDarkCurve = MakeBrightnessCurve(std::max(shift, -1.0));
    shift = std::min(shift + 1.0, 0.0);
    if (shift < 0.0) {
      fExposureCurve = std::make_unique<wz_curve_exposure>(shift);
      shift = 0.0;
    }
  }
  if (shift > 0.0) {
    // One stop gives a slope of 2^(1/2.2), about 1.37, because the map works on gamma 2.2 values.
    fSlopeCurve = std::make_unique<wz_slope_map>(SlopeOfShift(shift), 0.5);
    fSlopeEncoding = wz_encoding_gamma22;
  }
  if (params.fBrightness != 0.0) fBrightnessCurve = MakeBrightnessCurve(params.fBrightness);

  if (f2012) {
    // The 2012 contrast curve also depends on the picture through fKeyStats, so those statistics
    // must be filled in before construction. The legacy curve depends on the setting alone: 100
    // becomes 0.095.
    const int32 contrast = int32(wz_setting_or_raw_default(settings, kContrast2012));
    if (contrast != 0)
      fContrastCurve = std::make_unique<wz_curve_contrast_key>(contrast, params.fKeyStats.ContrastKey());
  } else {
    const real64 contrast = wz_setting_or_raw_default(settings, wz_Contrast);
    if (contrast != 0.0) fContrastCurve = std::make_unique<wz_curve_contrast>(contrast * 0.00095);
  }

  const dng_camera_profile* profile = negative ? wz_settings_camera_profile(*negative, settings) : nullptr;
  if (profile && profile->ToneCurve().IsValid()) {
    // These defaults are built so that EvaluateLegacy can run them backwards around the profile's
    // curve; Evaluate2012 uses the profile's curve without them.
    fDefaultBrightness = MakeBrightnessCurve(wz_adjust_param_default(wz_Brightness, wz_defaults_raw) * 0.02);
    fDefaultContrast =
        std::make_unique<wz_curve_contrast>(wz_adjust_param_default(wz_Contrast, wz_defaults_raw) * 0.00095);
    fProfileCurve = std::make_unique<dng_spline_solver>();
    profile->ToneCurve().Solve(*fProfileCurve);
    wz_tone_curve preset;
    wz_named_tone_curve(preset, 1);
    fDefaultCurve = Spline(preset.fChannel[0]);
  }

  const wz_tone_curve& points = f2012 ? settings.fToneCurve2012 : settings.fToneCurve;
  // Only the master channel belongs here; the colour channels have their
  // own stage.
  if (!IsIdentityCurve(points.fChannel[0])) fPointCurve = Spline(points.fChannel[0]);

  real64 parametric[7];
  if (ReadParametricFromSettings(settings, parametric))
    fParametricCurve = std::make_unique<wz_curve_parametric>(parametric[0], parametric[1], parametric[2], parametric[3],
                                                             parametric[4], parametric[5], parametric[6]);
}

// All seven values are written even when the result is false. The last three do not affect the
// result, since without an amount they have nothing to shape.
bool ReadParametricFromOutput(const wz_output_options& options, real64 values[7]) {
  bool any = false;
  for (int32 i = 0; i < 7; ++i) {
    values[i] = options.fAdjust[4 + i];
    if (i < 4) any |= values[i] != 0.0;
  }
  return any;
}

wz_output_tone_stage_curve::wz_output_tone_stage_curve(const wz_output_options& options) {
  const real64 b = std::clamp(options.fAdjust[0] * 0.01, -1.0, 1.0);
  if (b != 0.0) {
    // Both signs come to 2^-b: an adjustment of 100 gives 0.5 and one of -100 gives 2.
    const real64 e = std::exp2(-std::fabs(b));
    fGammaCurve = std::make_unique<dng_function_GammaEncode>(b < 0.0 ? 1.0 / e : e);
  }
  const real64 c = options.fAdjust[1] * 0.00095;
  if (c != 0.0) fContrastCurve = std::make_unique<wz_curve_contrast>(c);
  if (!IsIdentityCurve(options.fToneCurve.fChannel[0])) fPointCurve = Spline(options.fToneCurve.fChannel[0]);
  real64 parametric[7];
  if (ReadParametricFromOutput(options, parametric))
    fParametricCurve = std::make_unique<wz_curve_parametric>(parametric[0], parametric[1], parametric[2], parametric[3],
                                                             parametric[4], parametric[5], parametric[6]);
}

// The order matters because the steps do not commute: the power acts on linear input first, and
// the point curve sees the result of contrast and parametric changes.
real64 wz_output_tone_stage_curve::Evaluate(real64 x) const {
  int32 e = wz_encoding_linear;
  real64 a = fGammaCurve ? fGammaCurve->Evaluate(x) : x;
  a = Apply(fContrastCurve.get(), a, e, wz_encoding_gamma22);
  a = Apply(fParametricCurve.get(), a, e, wz_encoding_linear);
  a = ApplyClamped(fPointCurve.get(), a, e, wz_encoding_srgb);
  return ConvertToneEncoding(a, e, wz_encoding_linear);
}

std::unique_ptr<wz_output_tone_stage_curve> MakeOutputToneStageCurve(const wz_output_options& options) {
  return std::make_unique<wz_output_tone_stage_curve>(options);
}

real64 wz_tone_stage_curve::Evaluate(real64 x) const { return f2012 ? Evaluate2012(x) : EvaluateLegacy(x); }

real64 wz_tone_stage_curve::Evaluate2012(real64 x) const {
  int32 e = wz_encoding_linear;
  real64 a = fExposureCurve ? fExposureCurve->Evaluate(x) : x;
  a = Apply(fDarkCurve.get(), a, e, wz_encoding_gamma22);
  if (!fSkipBaseCurve) {
    // The base curves are called directly rather than through Apply, so the value must be made
    // linear by hand. The negative's own curve wins over the profile's, and the default raw curve
    // is the last resort.
    a = ConvertToneEncoding(a, e, wz_encoding_linear);
    if (fNegativeCurve)
      a = fNegativeCurve->Evaluate(a);
    else if (fProfileCurve)
      a = std::clamp(fProfileCurve->Evaluate(a), 0.0, 1.0);
    else
      a = dng_tone_curve_vwz3_default::Get().Evaluate(a);
  }
  a = Apply(fContrastCurve.get(), a, e, wz_encoding_linear);
  if (!fSkipUserCurves) {
    a = Apply(fParametricCurve.get(), a, e, wz_encoding_linear);
    a = ApplyClamped(fPointCurve.get(), a, e, wz_encoding_srgb);
  }
  return ConvertToneEncoding(a, e, wz_encoding_linear);
}

// Here the negative's curve comes first and does not replace a base curve, and the dark curve runs
// in sRGB encoding where the 2012 chain uses gamma 2.2.
real64 wz_tone_stage_curve::EvaluateLegacy(real64 x) const {
  int32 e = wz_encoding_linear;
  real64 a = Apply(fNegativeCurve, x, e, wz_encoding_linear);
  a = Apply(fExposureCurve.get(), a, e, wz_encoding_linear);
  a = Apply(fDarkCurve.get(), a, e, wz_encoding_srgb);
  a = Apply(fBrightnessCurve.get(), a, e, wz_encoding_gamma22);
  a = Apply(fSlopeCurve.get(), a, e, fSlopeEncoding);
  a = Apply(fContrastCurve.get(), a, e, wz_encoding_gamma22);
  if (fProfileCurve) {
    // The profile's curve replaces the default brightness, contrast and
    // medium-contrast curve that the settings were made against.
    a = ApplyInverse(fDefaultContrast.get(), a, e, wz_encoding_gamma22);
    a = ApplyInverse(fDefaultBrightness.get(), a, e, wz_encoding_gamma22);
    a = ApplyClamped(fProfileCurve.get(), a, e, wz_encoding_linear);
    // Undoing the preset last lets a user point curve equal to it cancel out, leaving the
    // profile's curve when no parametric curve lies between them.
    a = ApplyInverse(fDefaultCurve.get(), a, e, wz_encoding_srgb);
  }
  if (!fSkipUserCurves) {
    a = Apply(fParametricCurve.get(), a, e, wz_encoding_linear);
    a = ApplyClamped(fPointCurve.get(), a, e, wz_encoding_srgb);
  }
  return ConvertToneEncoding(a, e, wz_encoding_linear);
}

std::unique_ptr<wz_tone_stage_curve> MakeToneStageCurve(const wz_adjust_params& settings, const wz_tone_params& params,
                                                        const wz_negative* negative, bool skipUserCurves,
                                                        bool skipBaseCurve) {
  return std::make_unique<wz_tone_stage_curve>(settings, params, negative, skipUserCurves, skipBaseCurve);
}

// The inverses run in the reverse order of EvaluateLegacy and split the shift the same way, so a
// change to that chain must be mirrored here. Contrast is not undone. Each temporary curve lives
// until the end of its full expression, which covers the call that uses it. With no shift,
// brightness or negative curve, the result is 0.5 decoded from gamma 2.2, about 0.22.
real64 LegacyMidGreyInput(const wz_tone_params& params, const wz_negative* negative) {
  int32 e = wz_encoding_gamma22;
  real64 a = 0.5;
  const real64 shift = params.fBlackShift;
  if (shift > 0.0) a = ApplyInverse(std::make_unique<wz_slope_map>(SlopeOfShift(shift), 0.5).get(), a, e, e);
  if (params.fBrightness != 0.0)
    a = ApplyInverse(MakeBrightnessCurve(params.fBrightness).get(), a, e, wz_encoding_gamma22);
  if (shift < 0.0) {
    a = ApplyInverse(MakeBrightnessCurve(std::max(shift, -1.0)).get(), a, e, wz_encoding_srgb);
    if (shift + 1.0 < 0.0) a = ApplyInverse(std::make_unique<wz_curve_exposure>(shift + 1.0).get(), a, e, 0);
  }
  if (negative) {
    const dng_1d_function& own = wz_negative_tone_curve(*negative);
    if (!own.IsIdentity()) a = ApplyInverse(&own, a, e, wz_encoding_linear);
  }
  return ConvertToneEncoding(a, e, wz_encoding_linear);
}
