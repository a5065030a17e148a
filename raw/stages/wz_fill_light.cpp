#include "raw/stages/wz_fill_light.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_color_space.h"

wz_fill_light_function::wz_fill_light_function(real64 amount, real64 /*exposure*/, real64 recovery)
    : fAmount4(4.0 * amount), fToe(std::min(3.0, 4.0 - 2.0 * amount)), fRecovery(std::exp2(recovery)) {}

real64 wz_fill_light_function::Evaluate(real64 x) const {
  real64 ratio = 1.0;
  if (x > 0.25 && fRecovery > 1.0) {
    real64 t = (x - 0.25) / 0.75;
    // Halving from the stops down: the loop ends even for huge recoveries.
    for (real64 k = std::min(fRecovery, 1e300); k > 1.0; k *= 0.5) {
      const real64 s = std::min(2.0, k);
      t = t * (((2.0 - s) * t + 1.0) * (1.0 - t) + t * t);
    }
    const real64 a = std::clamp(0.75 * t + 0.25, 0.0, 1.0);
    if (a != x && x > 0.0) ratio = a / x;
  }
  const real64 d = dng_space_sRGB::Get().GammaFunction().EvaluateInverse(x);
  const real64 m = std::exp2(-fToe);
  const real64 o = std::exp2(-(fAmount4 + fToe));
  return ((m + d) / (m + 1.0)) * ratio / ((o + d) / (o + 1.0));
}
