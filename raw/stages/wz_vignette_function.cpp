/*
 * Computes radial vignette gains, either from the manual amount and midpoint or from a lens
 * profile's model. Each gain is a function of the squared radius, scaled so that 0..1 covers the
 * table, and SetUp samples it into a table along with the centre and scales. Calculate then needs
 * just a squared distance and a lookup per pixel, and it raises a program error if SetUp has not
 * filled the table.
 */
#include "raw/stages/wz_vignette_function.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_curves.h"
#include "raw/stages/wz_lens_correction_port.h"
#include "raw/stages/wz_tone_params.h"

// With amount 1, power 2 and midpoint 0.5, fGain is 3 and the exponent 3, so the gain runs from 1
// at the centre to 4 at x = 1. A negative amount inverts that to 1/4.
wz_vignette_function::wz_vignette_function(real64 amount, real64 midpoint, real64 power)
    : fExponent(4.0 * midpoint + 1.0), fGain(std::exp2(std::fabs(amount) * power) - 1.0), fDarken(amount < 0.0) {}

real64 wz_vignette_function::Evaluate(real64 x) const {
  const real64 g = 1.0 + fGain * std::pow(x, fExponent);
  return fDarken ? 1.0 / g : g;
}

void wz_vignette_calculator::Calculate(const float* v, const float* h, float* out, uint32 rows, uint32 cols,
                                       int32 rowStep) const {
  if (fTable.IsEmpty()) dng_throw_program_error("Bad table in wz_vignette_calculator::Calculate!");
  for (uint32 r = 0; r < rows; ++r) {
    // The step counts floats, not bytes, and applies to both inputs and the output. Widening r
    // first keeps a negative step from wrapping in unsigned arithmetic.
    const ptrdiff_t row = ptrdiff_t(r) * rowStep;
    for (uint32 c = 0; c < cols; ++c) {
      const float b = (h[row + c] - fCentreH) * fScaleH;
      const float d = (v[row + c] - fCentreV) * fScaleV;
      // The table clamps NaN to its start.
      out[row + c] = fTable.Interpolate(std::min(b * b + d * d, 1.0f));
    }
  }
}

void wz_vignette_calculator::SetUp(dng_host& host, const dng_1d_function& gain, bool subSample, real64 centreV,
                                   real64 centreH, real64 scaleV, real64 scaleH) {
  fTable.Initialize(host.Allocator(), gain, subSample);
  fCentreV = float(centreV);
  fCentreH = float(centreH);
  fScaleV = float(scaleV);
  fScaleH = float(scaleH);
}

wz_manual_vignette_calculator::wz_manual_vignette_calculator(dng_host& host, const wz_negative& negative,
                                                             const wz_params& settings, const dng_int_rect& area) {
  const real64 amount = wz_setting_or_raw_default(settings.fAdjust, wz_adjust_param_index_of("VignetteAmount"));
  const real64 midpoint = wz_setting_or_raw_default(settings.fAdjust, wz_adjust_param_index_of("VignetteMidpoint"));
  const real64 pa = negative.PixelAspect();
  const real64 height = std::max(0.0, real64(area.b) - area.t), width = std::max(0.0, real64(area.r) - area.l);
  // The half diagonal makes the area's corners land on x = 1. For 4000 by 3000 square pixels d is
  // 2500, so a corner lies at 0.8 and 0.6, whose squares sum to 1.
  const real64 d = std::hypot(0.5 * height, pa * 0.5 * width);
  // An empty area has no radius: every pixel reads the centre's gain.
  const real64 scale = d > 0.0 ? 1.0 / d : 0.0;
  // The extra half pixel puts the centre in pixel index terms: rows 0 to 99 centre on 49.5.
  SetUp(host, wz_vignette_function(amount / 100.0, midpoint / 100.0, 2.0), settings.fOutput.fSmallTables != 0,
        (area.t + real64(area.b)) * 0.5 - 0.5, (area.l + real64(area.r)) * 0.5 - 0.5, scale, pa * scale);
}

wz_vignette_profile_real_gain_function::wz_vignette_profile_real_gain_function(real64 k1, real64 k2, real64 k3,
                                                                               real64 radiusScale)
    : fK1(real32(k1)), fK2(real32(k2)), fK3(real32(k3)), fRadiusScale(radiusScale) {}

real64 wz_vignette_profile_real_gain_function::Evaluate(real64 x) const {
  const real64 a = fRadiusScale * x;
  // The polynomial describes transmission in powers of the squared radius, so the gain is its
  // reciprocal. The clamp keeps the divisor positive and the gain within 1/16 to 16.
  return 1.0 / std::clamp(1.0 + a * (fK1 + a * (fK2 + a * fK3)), 0.0625, 16.0);
}

wz_vignette_profile_piecewise_gain_function::wz_vignette_profile_piecewise_gain_function(
    std::unique_ptr<dng_1d_function> spline, real64 radiusScale)
    : fSpline(std::move(spline)), fRadiusScale(radiusScale) {
  if (!fSpline) dng_throw_program_error("piecewise param is invalid!");
}

real64 wz_vignette_profile_piecewise_gain_function::Evaluate(real64 x) const {
  // The spline is defined over the radius, whereas x is its square, hence the root before scaling.
  return 1.0 / std::clamp(fSpline->Evaluate(std::sqrt(std::max(0.0, x)) * fRadiusScale), 0.0625, 16.0);
}

wz_vignette_profile_function::wz_vignette_profile_function(std::unique_ptr<dng_1d_function> gain, real64 amount)
    : fGainFunction(std::move(gain)), fAmount(amount) {
  if (!fGainFunction) dng_throw_program_error("vignette profile function without a gain");
}

real64 wz_vignette_profile_function::Evaluate(real64 x) const {
  const real64 y = fGainFunction->Evaluate(x);
  if (fAmount == 1.0) return y;
  const real64 p = std::log2(y);
  // Below full amount the correction is scaled in stops: a gain of 4 at amount 0.5 becomes 2, and
  // amount 0 gives 1.
  if (fAmount < 1.0) return std::exp2(fAmount * p);
  // Above 1 the result moves, in stops, towards a doubled linear correction. For y = 2 that target
  // is 3, so amount 1.5 gives about 2.45. The clamp keeps the logarithm defined when y is below
  // 0.5.
  const real64 r = std::log2(std::clamp(2.0 * (y - 1.0) + 1.0, 0.03125, 32.0));
  return std::exp2(p + (fAmount - 1.0) * (r - p));
}

// Null tells the caller to use the polynomial instead. X must rise strictly from 0 or more, and Y
// must not rise or exceed 1; the negated comparisons also reject NaN.
std::unique_ptr<dng_1d_function> MakePiecewiseVignetteSpline(const dng_piecewise_linear& model) {
  if (!model.IsValid()) return nullptr;
  const size_t n = model.X.size();
  for (size_t i = 0; i < n; ++i) {
    if (!(model.X[i] >= 0.0) || !(model.Y[i] <= 1.0)) return nullptr;
    if (i > 0 && (!(model.X[i] > model.X[i - 1]) || model.Y[i] > model.Y[i - 1])) return nullptr;
  }
  std::vector<real64> x, y;
  // Without a point at the centre, full transmission is assumed there.
  if (model.X[0] != 0.0) {
    x.push_back(0.0);
    y.push_back(1.0);
  }
  x.insert(x.end(), model.X.begin(), model.X.end());
  y.insert(y.end(), model.Y.begin(), model.Y.end());
  // Equal transmissions in a row would leave the spline flat there; each is
  // nudged just below the one before.
  for (size_t i = 1; i < y.size(); ++i)
    if (y[i] >= y[i - 1]) y[i] = y[i - 1] * 0.999999;
  if (x.size() >= 3) {
    auto spline = std::make_unique<dng_monotone_spline_solver>();
    for (size_t i = 0; i < x.size(); ++i) spline->AddPoint(x[i], y[i]);
    spline->Solve();
    return spline;
  }
  auto line = std::make_unique<dng_piecewise_linear>();
  line->Add(x.front(), y.front());
  line->Add(x.back(), y.back());
  return line;
}

// A false result leaves the table empty, so such a calculator must not reach Calculate.
bool wz_vignette_profile_calculator::Initialize(dng_host& host, const wz_negative& negative, const wz_params& settings,
                                                const dng_int_rect& area) {
  if (wz_setting_or_raw_default(settings.fAdjust, wz_adjust_param_index_of("DiduRavaverEnable")) == 0.0) return false;
  const int32 scale = settings.fAdjust.fLensProfile.VignettingScale();
  if (scale <= 0) return false;
  wz_vignette_profile_model model;
  if (!LensProfileVignette(negative, settings, area, model)) return false;
  SetUp(host, model, real64(scale), settings.fOutput.fSmallTables != 0);
  return true;
}

void wz_vignette_profile_calculator::SetUp(dng_host& host, const wz_vignette_profile_model& model, real64 scalePercent,
                                           bool subSample) {
  // A scale of 150 percent becomes 1.5; anything over 200 counts as 2.
  const real64 amount = std::clamp(scalePercent * 0.01, 0.0, 2.0);
  std::unique_ptr<dng_1d_function> gain;
  if (auto spline = MakePiecewiseVignetteSpline(model.fPiecewise))
    gain = std::make_unique<wz_vignette_profile_piecewise_gain_function>(std::move(spline), model.fScale);
  else
    gain = std::make_unique<wz_vignette_profile_real_gain_function>(model.fK[0], model.fK[1], model.fK[2],
                                                                    model.fRadiusSq);
  const wz_vignette_profile_function function(std::move(gain), amount);
  // Offsets are divided by focal length times fScale to fit the table, and the piecewise function
  // multiplies by fScale again to recover the model's radius. The base class must be named because
  // this SetUp hides it.
  wz_vignette_calculator::SetUp(host, function, subSample, model.fCentreV, model.fCentreH,
                                1.0 / (model.fFocalV * model.fScale), 1.0 / (model.fFocalH * model.fScale));
}

std::unique_ptr<wz_vignette_profile_calculator> MakeVignetteProfileCalculator(dng_host& host,
                                                                              const wz_negative& negative,
                                                                              const wz_params& settings,
                                                                              const dng_int_rect& area) {
  try {
    auto calc = std::make_unique<wz_vignette_profile_calculator>();
    if (calc->Initialize(host, negative, settings, area)) return calc;
  } catch (const dng_exception& e) {
    // A profile that cannot be built leaves the render without its
    // correction rather than failing it; a cancel or a full memory is not
    // the profile's fault and must reach the render.
    if (e.ErrorCode() == dng_error_user_cancel || e.ErrorCode() == dng_error_memory_full) throw;
  }
  // Null stands both for a correction that is not wanted and for one that could not be built.
  return nullptr;
}
