#pragma once
// Solve of a small dense symmetric positive definite system by its
// Cholesky factor: a few times cheaper than a least-squares solve through
// a singular value decomposition, and as accurate while the system is well
// conditioned.

#include <cmath>
#include <cstddef>

namespace kelbo_pmt {

// Factors the n x n row-major matrix a (only its lower triangle is read) in
// place: a becomes its factor L (lower triangle). False, with a spoilt,
// when a pivot is not finite or not above relative_floor times its diagonal
// entry: 0 rejects only matrices that are not positive definite, a small
// positive floor also those so close to singular that the caller would
// rather solve them another way.
inline bool cholesky_factor(double* a, std::size_t n, double relative_floor = 0.0) {
  for (std::size_t j = 0; j < n; ++j) {
    const double diagonal = a[j * n + j];
    double d = diagonal;
    for (std::size_t k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
    if (!std::isfinite(d) || !(d > 0.0) || !(d > relative_floor * diagonal)) return false;
    d = std::sqrt(d);
    a[j * n + j] = d;
    // Two rows at a time share the loads of row j; each keeps its own
    // sum in the same order as alone.
    std::size_t i = j + 1;
    for (; i + 2 <= n; i += 2) {
      const double* r0 = a + i * n;
      const double* r1 = r0 + n;
      const double* rj = a + j * n;
      double v0 = r0[j], v1 = r1[j];
      for (std::size_t k = 0; k < j; ++k) {
        v0 -= r0[k] * rj[k];
        v1 -= r1[k] * rj[k];
      }
      a[i * n + j] = v0 / d;
      a[(i + 1) * n + j] = v1 / d;
    }
    for (; i < n; ++i) {
      double v = a[i * n + j];
      for (std::size_t k = 0; k < j; ++k) v -= a[i * n + k] * a[j * n + k];
      a[i * n + j] = v / d;
    }
  }
  return true;
}

// b := (L L^T)^-1 b for a factor L left by cholesky_factor; the factor is
// only read, so one factor serves any number of right-hand sides.
inline void cholesky_substitute(const double* a, std::size_t n, double* b) {
  for (std::size_t i = 0; i < n; ++i) {
    double v = b[i];
    for (std::size_t k = 0; k < i; ++k) v -= a[i * n + k] * b[k];
    b[i] = v / a[i * n + i];
  }
  for (std::size_t i = n; i-- > 0;) {
    double v = b[i];
    for (std::size_t k = i + 1; k < n; ++k) v -= a[k * n + i] * b[k];
    b[i] = v / a[i * n + i];
  }
}

// Solves a x = b in place through cholesky_factor and cholesky_substitute:
// a becomes its factor, b the solution; false, with a and b spoilt, where
// the factor fails.
inline bool cholesky_solve(double* a, std::size_t n, double* b, double relative_floor = 0.0) {
  if (!cholesky_factor(a, n, relative_floor)) return false;
  cholesky_substitute(a, n, b);
  return true;
}

}  // namespace kelbo_pmt
