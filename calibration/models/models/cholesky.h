#pragma once
// Solve of a small dense symmetric positive definite system by its
// Cholesky factor: a few times cheaper than a least-squares solve through
// a singular value decomposition, and as accurate while the system is well
// conditioned.

#include <cmath>
#include <cstddef>
#include <emmintrin.h>

namespace kelbo_pmt {

// Factors the n x n row-major matrix a (only its lower triangle is read) in
// place: a becomes its factor L (lower triangle). False, with a spoilt,
// when a pivot is not finite or not above relative_floor times its diagonal
// entry: 0 rejects only matrices that are not positive definite, a small
// positive floor also those so close to singular that the caller would
// rather solve them another way.
namespace cholesky_detail {

// Column j's pivot from its diagonal entry and the squares of the entries
// before it (entry(k) gives the k-th, taken in order); false where it is not
// finite or not above relative_floor times the diagonal entry.
template <class Entry>
inline bool pivot(double diagonal, std::size_t j, const Entry& entry, double relative_floor, double& d) {
  d = diagonal;
  for (std::size_t k = 0; k < j; ++k) d -= entry(k) * entry(k);
  if (!std::isfinite(d) || !(d > 0.0) || !(d > relative_floor * diagonal)) return false;
  d = std::sqrt(d);
  return true;
}

}  // namespace cholesky_detail

inline bool cholesky_factor(double* a, std::size_t n, double relative_floor = 0.0) {
  for (std::size_t j = 0; j < n; ++j) {
    double d;
    if (!cholesky_detail::pivot(
            a[j * n + j], j, [&](std::size_t k) { return a[j * n + k]; }, relative_floor, d))
      return false;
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

namespace cholesky_detail {

// Entries i0 .. i0 + 2P - 1 of column j of the factor, u's rows 0 .. j - 1
// done: each starts from a's entry and takes off the columns before j in
// order, in registers, then is divided by the pivot d.
template <std::size_t P>
inline void column_block(const double* a, std::size_t n, double* u, std::size_t j, std::size_t i0, double d) {
  __m128d acc[P];
  for (std::size_t p = 0; p < P; ++p) acc[p] = _mm_set_pd(a[(i0 + 2 * p + 1) * n + j], a[(i0 + 2 * p) * n + j]);
  for (std::size_t k = 0; k < j; ++k) {
    const double* uk = u + k * n + i0;
    const __m128d t = _mm_set1_pd(u[k * n + j]);
    for (std::size_t p = 0; p < P; ++p) acc[p] = _mm_sub_pd(acc[p], _mm_mul_pd(_mm_loadu_pd(uk + 2 * p), t));
  }
  const __m128d dd = _mm_set1_pd(d);
  for (std::size_t p = 0; p < P; ++p) _mm_storeu_pd(u + j * n + i0 + 2 * p, _mm_div_pd(acc[p], dd));
}

// b := (L L^T)^-1 b, L's entry (i, k) read as at(i, k).
template <class At>
inline void substitute(const At& at, std::size_t n, double* b) {
  for (std::size_t i = 0; i < n; ++i) {
    double v = b[i];
    for (std::size_t k = 0; k < i; ++k) v -= at(i, k) * b[k];
    b[i] = v / at(i, i);
  }
  for (std::size_t i = n; i-- > 0;) {
    double v = b[i];
    for (std::size_t k = i + 1; k < n; ++k) v -= at(k, i) * b[k];
    b[i] = v / at(i, i);
  }
}

}  // namespace cholesky_detail

// b := (L L^T)^-1 b for a factor L left by cholesky_factor; the factor is
// only read, so one factor serves any number of right-hand sides.
inline void cholesky_substitute(const double* a, std::size_t n, double* b) {
  cholesky_detail::substitute([&](std::size_t i, std::size_t k) { return a[i * n + k]; }, n, b);
}

// cholesky_factor's factor, to the last bit, kept transposed: u (n x n,
// row-major, a separate buffer) gets u[k * n + i] = L[i][k] for i >= k, so
// that the entries of a column of L lie side by side and are worked out
// eight at a time (each entry's sum still runs over k in order, as
// cholesky_factor runs it). Only a's lower triangle is read; false, with u
// spoilt, where cholesky_factor fails.
inline bool cholesky_factor_transposed(const double* a, std::size_t n, double* u, double relative_floor = 0.0) {
  for (std::size_t j = 0; j < n; ++j) {
    double d;
    if (!cholesky_detail::pivot(
            a[j * n + j], j, [&](std::size_t k) { return u[k * n + j]; }, relative_floor, d))
      return false;
    u[j * n + j] = d;
    std::size_t i = j + 1;
    for (; i + 8 <= n; i += 8) cholesky_detail::column_block<4>(a, n, u, j, i, d);
    for (; i + 2 <= n; i += 2) cholesky_detail::column_block<1>(a, n, u, j, i, d);
    for (; i < n; ++i) {
      double v = a[i * n + j];
      for (std::size_t k = 0; k < j; ++k) v -= u[k * n + i] * u[k * n + j];
      u[j * n + i] = v / d;
    }
  }
  return true;
}

// cholesky_substitute for the transposed factor of cholesky_factor_transposed.
inline void cholesky_substitute_transposed(const double* u, std::size_t n, double* b) {
  cholesky_detail::substitute([&](std::size_t i, std::size_t k) { return u[k * n + i]; }, n, b);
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
