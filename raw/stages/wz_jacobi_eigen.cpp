/*
 * Finds the eigenvalues and eigenvectors of a small symmetric matrix by Jacobi rotations, each of
 * which zeroes one element above the diagonal. Sweeps repeat until those elements are all zero;
 * after 49 sweeps without that, the result is false. The eigenvalues end in d, unsorted, with
 * their vectors in the matching columns of v. Only the upper triangle of a is read beyond its
 * diagonal, and it is overwritten.
 */
#include "raw/stages/wz_jacobi_eigen.h"

#include <cmath>

#include "dng/foundation/dng_exception.h"

namespace {

// Equals c * g - s * h and s * g + c * h, written as small corrections to the old values to limit
// rounding. Both lines need the old pair.
inline void Rotate(real64& g, real64& h, real64 s, real64 tau) {
  const real64 g0 = g, h0 = h;
  g = g0 - s * (h0 + g0 * tau);
  h = h0 + s * (g0 - h0 * tau);
}

}  // namespace

bool JacobiEigen(real64* const* a, uint32 n, real64* d, real64* const* v, uint32& rotations) {
  if (n > kJacobiMaxSize) dng_throw_program_error("JacobiEigen matrix larger than 6 x 6");
  real64 b[kJacobiMaxSize], z[kJacobiMaxSize];
  for (uint32 p = 0; p < n; ++p) {
    for (uint32 q = 0; q < n; ++q) v[p][q] = p == q ? 1.0 : 0.0;
    b[p] = d[p] = a[p][p];
    z[p] = 0.0;
  }
  rotations = 0;
  if (n < 2) return true;

  for (uint32 sweep = 1; sweep <= 49; ++sweep) {
    real64 sm = 0.0;
    for (uint32 p = 0; p + 1 < n; ++p)
      for (uint32 q = p + 1; q < n; ++q) sm += std::fabs(a[p][q]);
    if (sm == 0.0) return true;
    // Early sweeps skip small elements so that the large ones go first.
    const real64 threshold = sweep < 4 ? 0.2 * sm / (real64(n) * n) : 0.0;
    for (uint32 p = 0; p + 1 < n; ++p)
      for (uint32 q = p + 1; q < n; ++q) {
        const real64 g = 100.0 * std::fabs(a[p][q]);
        // An element too small to change either diagonal entry is dropped.
        if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) && std::fabs(d[q]) + g == std::fabs(d[q])) {
          a[p][q] = 0.0;
          continue;
        }
        if (std::fabs(a[p][q]) <= threshold) continue;
        real64 h = d[q] - d[p];
        real64 t;
        if (std::fabs(h) + g == std::fabs(h)) {
          t = a[p][q] / h;
        } else {
          const real64 theta = 0.5 * h / a[p][q];
          // The smaller root keeps the angle within 45 degrees. For diagonal entries 2 and 2 with
          // 1 between them, theta is 0 and t is 1, giving 1 and 3.
          t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
          if (theta < 0.0) t = -t;
        }
        const real64 c = 1.0 / std::sqrt(1.0 + t * t);
        const real64 s = t * c;
        const real64 tau = s / (1.0 + c);
        h = t * a[p][q];
        z[p] -= h;
        z[q] += h;
        d[p] -= h;
        d[q] += h;
        a[p][q] = 0.0;
        // Three loops, so that each access stays above the diagonal.
        for (uint32 j = 0; j < p; ++j) Rotate(a[j][p], a[j][q], s, tau);
        for (uint32 j = p + 1; j < q; ++j) Rotate(a[p][j], a[j][q], s, tau);
        for (uint32 j = q + 1; j < n; ++j) Rotate(a[p][j], a[q][j], s, tau);
        for (uint32 j = 0; j < n; ++j) Rotate(v[j][p], v[j][q], s, tau);
        ++rotations;
      }
    for (uint32 p = 0; p < n; ++p) {
      // Rebuilds d from the sweep's starting values plus the summed changes, so that rounding
      // errors do not pile up.
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0;
    }
  }
  return false;
}
