/*
 * Solves quadratics and cubics in closed form. A zero leading coefficient drops to the next lower
 * degree, so SolveCubic may answer through SolveQuadratic. The length of the returned vector is
 * the number of roots found, and the roots are not sorted.
 */
#include "raw/pipe/wz_polynomial_roots.h"

#include <cmath>
#include <numbers>

#include "dng/foundation/dng_exception.h"

namespace {

dng_vector RootList(uint32 count, const real64* roots) {
  if (count == 0) return dng_vector();
  dng_vector result(count);
  for (uint32 i = 0; i < count; ++i) result[i] = roots[i];
  return result;
}

}  // namespace

dng_vector SolveQuadratic(const dng_vector& coefficients) {
  if (coefficients.Count() != 3) dng_throw_program_error("SolveQuadratic needs three coefficients");
  const real64 a = coefficients[0], b = coefficients[1], c = coefficients[2];
  if (a == 0.0) {
    if (b == 0.0) return dng_vector();
    const real64 root = -c / b;
    return RootList(1, &root);
  }
  const real64 discriminant = b * b - 4.0 * a * c;
  // Written as a negation so that a NaN discriminant also returns no roots.
  if (!(discriminant >= 0.0)) return dng_vector();
  // The root takes b's sign, so the two terms add and never cancel. For x² - 3x + 2, q is -0.5 *
  // (-3 - 1) = 2, giving the roots 2/1 = 2 and 2/2 = 1.
  const real64 q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
  // q is 0 only when b and c are: the double root 0.
  const real64 roots[2] = {q / a, q != 0.0 ? c / q : 0.0};
  return RootList(2, roots);
}

dng_vector SolveCubic(const dng_vector& coefficients) {
  if (coefficients.Count() != 4) dng_throw_program_error("SolveCubic needs four coefficients");
  const real64 a = coefficients[0];
  if (a == 0.0) {
    dng_vector quadratic(3);
    for (uint32 i = 0; i < 3; ++i) quadratic[i] = coefficients[i + 1];
    return SolveQuadratic(quadratic);
  }
  // x³ + A·x² + B·x + C, shifted by A/3 into the depressed form.
  const real64 A = coefficients[1] / a, B = coefficients[2] / a, C = coefficients[3] / a;
  const real64 Q = (A * A - 3.0 * B) / 9.0;
  const real64 R = (2.0 * A * A * A - 9.0 * A * B + 27.0 * C) / 54.0;
  const real64 shift = A / 3.0;
  // Passing this test means Q is positive, so the square roots below are real.
  if (R * R < Q * Q * Q) {
    const real64 theta = std::acos(R / std::sqrt(Q * Q * Q));
    const real64 m = -2.0 * std::sqrt(Q);
    const real64 roots[3] = {m * std::cos(theta / 3.0) - shift,
                             m * std::cos((theta + 2.0 * std::numbers::pi) / 3.0) - shift,
                             m * std::cos((theta - 2.0 * std::numbers::pi) / 3.0) - shift};
    return RootList(3, roots);
  }
  // S is 0 only when R and Q both are, and the root is then -A/3. For x³ - 8, R is -4 and Q is 0,
  // so S = 2, T = 0 and the root is 2.
  const real64 S = -std::copysign(std::cbrt(std::fabs(R) + std::sqrt(R * R - Q * Q * Q)), R);
  const real64 T = S != 0.0 ? Q / S : 0.0;
  const real64 root = S + T - shift;
  return RootList(1, &root);
}
