/*
 * Inverts the warp functions by a secant search and evaluates their rectilinear and fisheye forms.
 * Constructors work out the square roots, reciprocals and centre value once, so Evaluate only does
 * the arithmetic that depends on x.
 */
#include "raw/lens/wz_warp_function.h"

#include <cmath>

#include "dng/foundation/dng_utils.h"

real64 wz_warp_function::EvaluateInverse(real64 y, real64 upper) const {
  constexpr uint32 kMaxSteps = 30;
  real64 x0 = 0.0, f0 = Evaluate(0.0);
  real64 x1 = upper, f1 = Evaluate(upper);
  for (uint32 step = 0; step < kMaxSteps; ++step) {
    // A NaN difference stops too, so a broken model cannot send x outside.
    if (!(std::fabs(f1 - f0) >= 1.0e-10)) break;
    // With Evaluate(x) = 2x, upper 1 and y 0.5, the first step gives 1 + (0.5 - 2) · 1 / 2 = 0.25;
    // the next repeats it, and the zero difference ends the loop.
    const real64 x2 = dng_pin_real64(0.0, x1 + (y - f1) * (x1 - x0) / (f1 - f0), upper);
    x0 = x1;
    f0 = f1;
    x1 = x2;
    f1 = Evaluate(x2);
  }
  return x1;
}

real64 wz_rectilinear_model_ratio_function::Evaluate(real64 x) const {
  return ((1.0 + x * (fK1 + x * (fK2 + x * fK3))) * fS0 - 1.0) * fAmount + 1.0;
}

wz_rectilinear_norm_radius_function::wz_rectilinear_norm_radius_function(
    const wz_rectilinear_norm_ratio_function& ratio)
    : fRatio(ratio), fRootN(std::sqrt(ratio.N())) {}

wz_fisheye_pixel_ratio_function::wz_fisheye_pixel_ratio_function(real64 k1, real64 k2, real64 fx, real64 fy,
                                                                 real64 stretch, real64 amount, real64 scale)
    : fK1(k1), fK2(k2), fStretch(stretch), fAmount(amount), fScale(scale), fF(std::sqrt(fx * fy)), fInvF(1.0 / fF) {}

real64 wz_fisheye_pixel_ratio_function::Evaluate(real64 x) const {
  // Below, rho would be 0 and d / rho undefined; 1/F is its limit there.
  if (x <= 0.0) return fInvF;
  const real64 rho = std::sqrt(x) * fStretch;
  const real64 theta = std::atan(rho / fF);
  const real64 t2 = theta * theta;
  const real64 d = theta * (1.0 + t2 * (fK1 + t2 * fK2));
  return fInvF + fAmount * (fScale * d / rho - fInvF);
}

// fAtZero must stay declared after fRadius and fC, because Ratio reads both while the members are
// being initialised.
wz_warp_combined_ratio_function::wz_warp_combined_ratio_function(const dng_1d_function& radius, real64 c)
    : fRadius(radius), fC(c), fAtZero(Ratio(kZeroArgument)) {}

real64 wz_warp_combined_ratio_function::Evaluate(real64 x) const { return x > 0.0 ? Ratio(x) : fAtZero; }
