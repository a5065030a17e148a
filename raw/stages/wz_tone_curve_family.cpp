/*
 * Computes tone curves whose constructors work out the coefficients, leaving plain evaluation to
 * Evaluate. The contrast around a key and the parametric curve share one method: bend the axis so
 * that a chosen point lands in the middle, apply a simple curve there, and bend back. Point curves
 * run through a spline in sRGB encoding instead. The two functions that append stages leave the
 * pipe alone when the channel curves are null or the negative's curve is the identity.
 */
#include "raw/stages/wz_tone_curve_family.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_tone_curve.h"
#include "raw/pipe/wz_curves.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_stage_rgb_tone.h"
#include "raw/stages/wz_stage_simple_tone.h"

namespace {

constexpr int32 kParametricShadows = 61;

const dng_1d_function& SRGB() { return dng_space_sRGB::Get().GammaFunction(); }

real64 Decode(real64 x, int32 encoding) {
  // A fractional power of a negative number is NaN, so values at or below 0 pass through; Encode
  // does the same, which keeps the two inverse to each other there.
  if (encoding == wz_encoding_gamma22) return x > 0.0 ? std::pow(x, 2.2) : x;
  if (encoding == wz_encoding_srgb) return SRGB().EvaluateInverse(x);
  return x;
}

real64 Encode(real64 x, int32 encoding) {
  if (encoding == wz_encoding_gamma22) return x > 0.0 ? std::pow(x, 1.0 / 2.2) : x;
  if (encoding == wz_encoding_srgb) return SRGB().Evaluate(x);
  return x;
}

// The cubic through (0, 0) and (1, 1) with slope a at 0 and b at 1.
real64 Hermite(real64 t, real64 a, real64 b) { return t * ((a + (3.0 - b - a) * t) * (1.0 - t) + t * t); }

// a^2 / 2 + 1.5 a + 1 with a = x / 100.
real64 SlopeOf(real64 x) {
  // An amount of 0 gives slope 1, 100 gives 3, -90 gives 0.055 and -100 gives 0.
  const real64 a = x / 100.0;
  return a * a / 2.0 + 1.5 * a + 1.0;
}

}  // namespace

real64 ConvertToneEncoding(real64 value, int32& current, int32 target) {
  // Returning early spares the value a round trip through linear and its rounding.
  if (current == target) return value;
  const real64 result = Encode(Decode(value, current), target);
  current = target;
  return result;
}

// ----- exposure, contrast

wz_curve_exposure::wz_curve_exposure(real64 stops) {
  fA = std::exp2(stops);
  // B, C and D make the parabola meet the line at 0.25 in value and slope and reach (1, 1). For -1
  // stop, A is 0.5, B 0.889, C and D 0.056, and both parts give 0.125 at 0.25.
  fB = (1.0 - fA) * 16.0 / 9.0;
  fC = fA - fB / 2.0;
  fD = 1.0 - fB - fC;
}

real64 wz_curve_exposure::Evaluate(real64 x) const { return x <= 0.25 ? fA * x : x * (fB * x + fC) + fD; }

// 0, 0.5 and 1 stay fixed and the shift peaks at 0.25 and 0.75: an amount of 0.095 takes 0.25 to
// 0.155. The slope at 0 is 1 - 8 * fAmount, so the curve rises throughout only while the amount is
// below 0.125.
real64 wz_curve_contrast::Evaluate(real64 x) const {
  if (x <= 0.5) {
    const real64 u = 4.0 * x - 1.0;
    return x + fAmount * (u * u - 1.0);
  }
  const real64 u = 4.0 * x - 3.0;
  return x + fAmount * (1.0 - u * u);
}

// The slope is fK at the midpoint, where both branches give fM, and 1 / fK at 0 and 1. With fK and
// fM at 0.5, 0.25 rises to 0.333.
real64 wz_curve_mark_contrast::Evaluate(real64 x) const {
  if (x <= fM) return x * fM / (fM * fK - x * (fK - 1.0));
  return fM + (x - fM) * (1.0 - fM) * fK / (1.0 - fM + (x - fM) * (fK - 1.0));
}

wz_curve_contrast_key::wz_curve_contrast_key(int32 amount, real64 key)
    : fAmount(amount), fMark(std::exp2(amount * 0.01), 0.5), fContrast(amount * 0.00095) {
  // Solves key^G = 0.5; a key of 0.25 gives G = 0.5, a square root. The clamp keeps the key off 0
  // and 1, where G would be 0 or infinite.
  fG = std::log(0.5) / std::log(std::clamp(key, 0.09, 0.36));
}

real64 wz_curve_contrast_key::Evaluate(real64 x) const {
  const real64 u = std::pow(std::max(x, 0.0), fG);
  const real64 v = fAmount > 0 ? fContrast.Evaluate(u) : fMark.Evaluate(u);
  return std::pow(std::max(v, 0.0), 1.0 / fG);
}

// a and b must lie strictly between 0 and 1. Taking 0.2 to 0.5 needs k = 4: 0.8 / (0.8 + 0.8).
wz_div_map::wz_div_map(real64 a, real64 b) : fK((1.0 - a) * b / (a * (1.0 - b))) {}

real64 wz_slope_map::Evaluate(real64 x) const { return wz_slope_map_evaluate(x, fSlope, fKnee); }
real64 wz_slope_map::EvaluateInverse(real64 y) const { return wz_slope_map_evaluate(y, 1.0 / fSlope, fKnee); }

// ----- parametric

void wz_parametric_slopes(real64 x, real64& s1, real64& s2) {
  if (x >= 0.0) {
    s1 = SlopeOf(x);
    s2 = 1.0;
  } else if (x >= -50.0) {
    s1 = SlopeOf(x * 90.0 / 50.0);
    s2 = 1.0;
  } else {
    // Below -50 the second slope joins in. The branches agree at -50, with 0.055 and 1, so the
    // curve doesn't jump as the amount moves; at -100 both slopes are 0.
    const real64 b = x + 50.0;
    s1 = SlopeOf(b / 5.0 - 90.0);
    s2 = SlopeOf(2.0 * b);
  }
}

wz_curve_parametric::wz_curve_parametric(real64 shadows, real64 darks, real64 lights, real64 highlights,
                                         real64 shadowSplit, real64 midtoneSplit, real64 highlightSplit) {
  wz_parametric_slopes(darks, fDarks[0], fDarks[1]);
  // Lights and highlights set the slope at the upper end of their cubic, where a steeper end pulls
  // the curve down, hence the negated amounts.
  wz_parametric_slopes(-lights, fLights[0], fLights[1]);
  wz_parametric_slopes(shadows, fShadows[0], fShadows[1]);
  wz_parametric_slopes(-highlights, fHighlights[0], fHighlights[1]);

  real64 s[3] = {shadowSplit * 0.01, midtoneSplit * 0.01, highlightSplit * 0.01};
  std::sort(s, s + 3);
  real64 p = s[0], q = s[1], r = s[2];
  // Three equal splits of 50 become 0.4, 0.5 and 0.6, which also keeps the division for t away
  // from zero.
  if (r - p <= 0.0) {
    p = q - 0.1;
    r = q + 0.1;
  }
  const real64 t = (q - p) / (r - p);
  // Squeezes the splits into 0.1..0.9 when an outer one lies beyond: 0, 50 and 75 put p at 0.1 and
  // r at 0.767.
  const real64 lo = std::min(p, 0.1), hi = std::max(r, 0.9), g = 0.8 / (hi - lo);
  p = g * (p - lo) + 0.1;
  r = g * (r - lo) + 0.1;
  if (r - p < 0.2) {
    // Outer splits closer than 0.2 are set exactly that far apart, still within 0.1..0.9: 0.5 and
    // 0.55 become 0.42 and 0.62.
    p = (p - 0.1) * 0.6 / (0.8 - (r - p)) + 0.1;
    r = p + 0.2;
  }
  q = std::clamp(p + (r - p) * t, p + 0.1, r - 0.1);
  fSplits[0] = p;
  fSplits[1] = q;
  fSplits[2] = r;
  const dng_1d_function& srgb = SRGB();
  // Evaluate takes linear values, so the splits are decoded. They are strictly ordered by now,
  // which keeps the ratios below inside the range wz_div_map needs.
  fSplit = srgb.EvaluateInverse(q);
  fWhole = std::make_unique<wz_div_map>(fSplit, 0.5);
  fLower = std::make_unique<wz_div_map>(srgb.EvaluateInverse(p) / fSplit, 0.5);
  fUpper = std::make_unique<wz_div_map>((srgb.EvaluateInverse(r) - fSplit) / (1.0 - fSplit), 0.5);
}

real64 wz_curve_parametric::Evaluate(real64 x) const {
  real64 y;
  if (x < fSplit) {
    real64 u = fLower->Evaluate(x / fSplit);
    // Slope 1 at the split, here and in the upper branch, joins the two ranges without a step or a
    // kink for any amounts.
    u = Hermite(Hermite(u, fShadows[0], 1.0), fShadows[1], 1.0);
    y = fLower->EvaluateInverse(u) * fSplit;
  } else {
    real64 u = fUpper->Evaluate((x - fSplit) / (1.0 - fSplit));
    u = Hermite(Hermite(u, 1.0, fHighlights[0]), 1.0, fHighlights[1]);
    y = fUpper->EvaluateInverse(u) * (1.0 - fSplit) + fSplit;
  }
  real64 v = fWhole->Evaluate(y);
  v = Hermite(Hermite(v, fDarks[0], fLights[0]), fDarks[1], fLights[1]);
  return fWhole->EvaluateInverse(v);
}

bool ReadParametricFromSettings(const wz_adjust_params& settings, real64 values[7]) {
  bool any = false;
  for (int32 i = 0; i < 7; ++i) {
    const int32 index = kParametricShadows + i;
    const int32 v = settings.Get(index);
    // All seven values are filled in even when the result is false.
    values[i] = v == kWZUnsetValue ? wz_adjust_param_default(index, wz_defaults_raw) : v;
    if (i < 4) any |= values[i] != 0.0;
  }
  return any;
}

// ----- power with a toe

dng_function_GammaEncodeHelp::dng_function_GammaEncodeHelp(real64 gamma) : fP(gamma > 1.0 ? 1.0 / gamma : gamma) {
  if (fP != 1.0) {
    fKneeX = 2.0 * std::pow(32.0, 1.0 / (fP - 1.0));
    fKneeY = std::pow(fKneeX, fP);
    fKneeSlope = fP * std::pow(fKneeX, fP - 1.0);
  }
}

real64 dng_function_GammaEncodeHelp::Evaluate(real64 x) const {
  if (fP == 1.0) return x;
  if (x <= 0.0) return 32.0 * x;
  if (x > fKneeX) return std::pow(x, fP);
  // Cubic Hermite from (0, 0), slope 32, to the knee with the power's slope.
  const real64 t = x / fKneeX, t2 = t * t, t3 = t2 * t;
  return (t3 - 2.0 * t2 + t) * fKneeX * 32.0 + (-2.0 * t3 + 3.0 * t2) * fKneeY + (t3 - t2) * fKneeX * fKneeSlope;
}

real64 dng_function_GammaEncodeHelp::EvaluateInverse(real64 y) const {
  if (fP == 1.0) return y;
  // The cubic stretch is inverted numerically by the base class; the line and the power have
  // direct inverses.
  if (y > 0.0 && y < fKneeY) return dng_1d_function::EvaluateInverse(y);
  return y <= 0.0 ? y / 32.0 : std::pow(y, 1.0 / fP);
}

dng_function_GammaEncode::dng_function_GammaEncode(real64 gamma)
    : fInverse(gamma > 1.0), fHelp(gamma > 1.0 ? 1.0 / gamma : gamma) {}

real64 dng_function_GammaEncode::Evaluate(real64 x) const {
  return fInverse ? fHelp.EvaluateInverse(x) : fHelp.Evaluate(x);
}

real64 dng_function_GammaEncode::EvaluateInverse(real64 y) const {
  return fInverse ? fHelp.Evaluate(y) : fHelp.EvaluateInverse(y);
}

// ----- point curves

void wz_point_curve_to_spline(const wz_point_curve& curve, dng_spline_solver& solver) {
  if (!curve.IsValid()) dng_throw_program_error("point curve that is not valid");
  solver.Clear();
  for (int32 i = 0; i < curve.fCount; ++i) solver.AddPoint(curve.fPoint[i].x / 255.0, curve.fPoint[i].y / 255.0);
  solver.Solve();
}

wz_rgb_curve_function::wz_rgb_curve_function(const wz_point_curve& curve) { wz_point_curve_to_spline(curve, fSpline); }

real64 wz_rgb_curve_function::Evaluate(real64 x) const {
  const dng_1d_function& srgb = SRGB();
  // A spline can overshoot between its knots, so its value is clamped before decoding.
  return srgb.EvaluateInverse(std::clamp(fSpline.Evaluate(srgb.Evaluate(x)), 0.0, 1.0));
}

void AppendStage_RGBCurve(dng_host& host, wz_pipe& pipe, const wz_adjust_params& settings, bool subSample) {
  const wz_tone_curve& curve = settings.fToneCurve2012;
  // One curve that isn't null brings in all three, so the others must also be valid or building
  // their splines throws.
  if (curve.fChannel[1].IsNull() && curve.fChannel[2].IsNull() && curve.fChannel[3].IsNull()) return;
  const wz_rgb_curve_function red(curve.fChannel[1]), green(curve.fChannel[2]), blue(curve.fChannel[3]);
  AppendStage_RGBCurveTables(host, pipe, red, green, blue, subSample);
}

void AppendStage_InverseNegativeCurve(dng_host& host, wz_pipe& pipe, const wz_negative& negative, bool subSample) {
  const dng_1d_function& curve = wz_negative_tone_curve(negative);
  if (curve.IsIdentity()) return;
  const dng_1d_inverse inverse(curve);
  if (negative.ColorChannels() < 2)
    AppendStage_1dTable(host, pipe, inverse, negative.ColorChannels());
  else
    AppendStage_RGBTone(host, pipe, inverse, subSample);
}
