// The scaled complementary error function, exp(x * x) erfc(x), for x >= 0:
// with an exponential the caller already holds it gives erfc without the
// library's own pair of exponentials, to within 4e-16 of its value.
#pragma once

#include <cmath>

#include "calibration/profiles/ScaledErfcTable.h"

inline double ScaledErfc(double x) {
  using namespace scaled_erfc;
  if (x < kTableEnd) {
    const int i = static_cast<int>(x * (1 / kStep));
    const double* c = kPolynomials[i];
    const double u = x - (i + 0.5) * kStep;
    // Estrin's pairs rather than Horner's chain: the callers' tails are
    // short of nothing but this polynomial's latency.
    static_assert(kDegree == 9);
    const double u2 = u * u, u4 = u2 * u2;
    const double low = (c[0] + c[1] * u) + (c[2] + c[3] * u) * u2;
    const double high = (c[4] + c[5] * u) + (c[6] + c[7] * u) * u2;
    return (low + high * u4) + (c[8] + c[9] * u) * (u4 * u4);
  }
  // Beyond the table the asymptotic series, 1 / (x sqrt(pi)) times the sum
  // of (-1)^n (2n - 1)!! / (2 x^2)^n, whose first left out term lies below
  // 1e-17 of it there; infinity gives 0 and NaN stays NaN.
  const double w = 0.5 / (x * x);
  double s = 1;
  for (int n = kSeriesTerms; n >= 1; --n) s = 1 - (2 * n - 1) * w * s;
  return s * (0.5 * M_2_SQRTPI) / x;
}
