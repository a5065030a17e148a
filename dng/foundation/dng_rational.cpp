/*
 * Turns floating-point values into integer fractions by scaling with a denominator, rounding to
 * nearest and saturating the numerator, and strips common factors on request. Zero and NaN both
 * become 0/1.
 */
#include "dng/foundation/dng_rational.h"

#include <cmath>

#include "dng/foundation/dng_utils.h"

namespace {

uint32 ChooseDenominator(real64 magnitude) {
  if (magnitude >= 32768.0) return 1;
  if (magnitude >= 1.0) return 32768;
  return 1u << 30;
}

}  // namespace

void dng_unsigned_rational::SetReal64(real64 x, uint32 denominator) {
  // NaN joins the non-positive values: there is no rational for it.
  if (!(x > 0.0)) {
    n = 0;
    d = 1;
    return;
  }
  if (denominator == 0) denominator = ChooseDenominator(x);
  n = dng_truncate_saturated<uint32>(x * static_cast<real64>(denominator) + 0.5);
  d = denominator;
}

void dng_unsigned_rational::ReduceByFactor(uint32 factor) {
  if (factor < 2) return;  // 1 would divide forever, 0 not at all
  // The d >= factor test ends the loop for 0/0, where both remainders stay 0.
  while (n % factor == 0 && d % factor == 0 && d >= factor) {
    n /= factor;
    d /= factor;
  }
}

void dng_signed_rational::SetReal64(real64 x, int32 denominator) {
  if (x == 0.0 || std::isnan(x)) {
    n = 0;
    d = 1;
    return;
  }
  if (denominator == 0) denominator = static_cast<int32>(ChooseDenominator(std::fabs(x)));
  const real64 scaled = x * static_cast<real64>(denominator);
  // Halves round away from zero on both sides: -2.5 becomes -3.
  n = dng_truncate_saturated<int32>(scaled > 0.0 ? scaled + 0.5 : scaled - 0.5);
  d = denominator;
}

void dng_signed_rational::ReduceByFactor(int32 factor) {
  if (factor < 2) return;
  while (n % factor == 0 && d % factor == 0 && d >= factor) {
    n /= factor;
    d /= factor;
  }
}
