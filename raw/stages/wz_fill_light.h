// The fill-light gain curve: at an sRGB-encoded local brightness, the gain
// that lifts the shadows by the amount and, with recovery stops, pulls the
// highlights back.
#pragma once

#include "dng/foundation/dng_1d_function.h"

class wz_fill_light_function : public dng_1d_function {
 public:
  // amount as a fraction (FillLight / 100); exposure is carried for the
  // callers' records and not used; recovery in stops.
  wz_fill_light_function(real64 amount, real64 exposure, real64 recovery);

  real64 Evaluate(real64 x) const override;

 private:
  real64 fAmount4;
  real64 fToe;
  real64 fRecovery;
};
