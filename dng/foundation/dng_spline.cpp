/*
 * Fits a smooth curve through points by finding a slope for each and interpolating between
 * neighbours with Hermite segments. AddPoint collects, Solve fills S, then Evaluate searches for
 * the segment and uses its two slopes.
 */
#include "dng/foundation/dng_spline.h"

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"

void dng_spline_solver::Clear() {
  X.clear();
  Y.clear();
  S.clear();
}

void dng_spline_solver::AddPoint(real64 x, real64 y) {
  X.push_back(x);
  Y.push_back(y);
}

void dng_spline_solver::Solve() {
  const size_t n = X.size();
  if (n < 2) dng_throw_program_error("spline needs two points");
  S.assign(n, 0.0);
  real64 a = X[1] - X[0];
  real64 b = (Y[1] - Y[0]) / a;
  S[0] = b;
  for (size_t j = 2; j < n; ++j) {
    const real64 c = X[j] - X[j - 1];
    const real64 d = (Y[j] - Y[j - 1]) / c;
    // Slope at the middle point of the parabola through three neighbours. The nearer neighbour's
    // chord weighs more.
    S[j - 1] = (b * c + d * a) / (a + c);
    a = c;
    b = d;
  }
  // With two points both end slopes come out as b, a straight line, and the system below is
  // skipped.
  S[n - 1] = 2.0 * b - S[n - 2];
  S[0] = 2.0 * S[0] - S[1];
  if (n > 2) {
    std::vector<real64> E(n), F(n), G(n);
    F[0] = 0.5;
    E[n - 1] = 0.5;
    G[0] = 0.75 * (S[0] + S[1]);
    G[n - 1] = 0.75 * (S[n - 2] + S[n - 1]);
    for (size_t j = 1; j < n - 1; ++j) {
      const real64 span = 2.0 * (X[j + 1] - X[j - 1]);
      E[j] = (X[j + 1] - X[j]) / span;
      F[j] = (X[j] - X[j - 1]) / span;
      G[j] = 1.5 * S[j];
    }
    // Forward elimination of the tridiagonal system, then back substitution. Points (0,0), (1,1),
    // (2,0) give slopes 1.5, 0 and -1.5.
    for (size_t j = 1; j < n; ++j) {
      const real64 pivot = 1.0 - F[j - 1] * E[j];
      if (j != n - 1) F[j] /= pivot;
      G[j] = (G[j] - G[j - 1] * E[j]) / pivot;
    }
    for (size_t j = n - 1; j-- > 0;) G[j] -= F[j] * G[j + 1];
    S = G;
  }
}

bool dng_spline_solver::IsIdentity() const {
  return X.size() == 2 && X[0] == 0.0 && Y[0] == 0.0 && X[1] == 1.0 && Y[1] == 1.0;
}

real64 dng_spline_solver::Evaluate(real64 x) const {
  const size_t n = X.size();
  if (n == 0) return x;
  if (x <= X[0]) return Y[0];
  if (x >= X[n - 1]) return Y[n - 1];
  // The search ends with X[lo - 1] < x < X[lo]; starting at 1 keeps lo - 1 valid.
  size_t lo = 1;
  size_t hi = n - 1;
  while (lo < hi) {
    const size_t mid = (lo + hi) >> 1;
    if (x == X[mid]) return Y[mid];
    if (x > X[mid]) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // Catches points added since the last Solve.
  if (S.size() != n) dng_throw_program_error("spline not solved");
  return dng_hermite_segment(x, X[lo - 1], Y[lo - 1], S[lo - 1], X[lo], Y[lo], S[lo]);
}
