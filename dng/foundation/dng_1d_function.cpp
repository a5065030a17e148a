/*
 * Inverts curves by a numeric search where they supply no closed form, and chains two curves,
 * whose inverse undoes the second before the first.
 */
#include "dng/foundation/dng_1d_function.h"

#include <cmath>

#include "dng/foundation/dng_utils.h"

real64 dng_1d_function::EvaluateInverse(real64 y) const {
  constexpr uint32 kMaxSteps = 30;
  real64 x0 = 0.0;
  real64 y0 = Evaluate(x0);
  real64 x1 = 1.0;
  real64 y1 = Evaluate(x1);
  for (uint32 step = 0; step < kMaxSteps; ++step) {
    // Stops on a small change of the value, not of x.
    if (std::fabs(y1 - y0) < 1.0e-10) break;
    // Follows the line through the last two points to y. For the identity and y = 0.25 the first
    // step gives 1 + 1 * (0.25 - 1) / 1 = 0.25.
    const real64 x2 = dng_pin_real64(0.0, x1 + (x1 - x0) * (y - y1) / (y1 - y0), 1.0);
    x0 = x1;
    y0 = y1;
    x1 = x2;
    y1 = Evaluate(x2);
  }
  return x1;
}

const dng_1d_function& dng_1d_identity::Get() {
  static const dng_1d_identity identity;
  return identity;
}

bool dng_1d_concatenate::IsIdentity() const { return fFunction1.IsIdentity() && fFunction2.IsIdentity(); }

real64 dng_1d_concatenate::Evaluate(real64 x) const {
  return fFunction2.Evaluate(dng_pin_real64(0.0, fFunction1.Evaluate(x), 1.0));
}

real64 dng_1d_concatenate::EvaluateInverse(real64 y) const {
  return fFunction1.EvaluateInverse(fFunction2.EvaluateInverse(y));
}
