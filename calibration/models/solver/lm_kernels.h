#pragma once

// The linear-algebra steps of the trust-region Levenberg-Marquardt drivers
// (Moré's formulation: QR with column pivoting, the damping parameter and
// the regularised solve by Givens rotations), shared by the double driver
// in levenberg_marquardt.h and the single-precision one of the vignetting
// fit. T is the arithmetic type, Index the drivers' pivot type. The m x n
// matrix `a` is row-major; every pointer names storage the caller owns, so
// nothing here allocates or throws.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "calibration/models/solver/lm_status.h"

namespace kelbo_pmt::optimization::lm_kernels {

template <class T>
T norm(const T* v, std::size_t count) {
  T s = T(0);
  for (std::size_t i = 0; i < count; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

// |D v| for the diagonal scaling D.
template <class T>
T scaled_norm(const T* diag, const T* v, std::size_t count) {
  T s = T(0);
  for (std::size_t j = 0; j < count; ++j) s += (diag[j] * v[j]) * (diag[j] * v[j]);
  return std::sqrt(s);
}

template <class T>
bool all_finite(const T* v, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Householder QR with column pivoting. On return the upper triangle of `a`
// holds R except its diagonal (in rdiag), the strict lower part the
// Householder vectors, acnorm the column norms before factorisation; wa is
// n scratch values.
template <class T, class Index>
void qr_factorise(T* a, std::size_t m, std::size_t n, Index* pivots, T* rdiag, T* acnorm, T* wa) {
  const T eps = std::numeric_limits<T>::epsilon();
  auto R = [a, n](std::size_t i, std::size_t j) -> T& { return a[i * n + j]; };

  for (std::size_t j = 0; j < n; ++j) {
    T s = T(0);
    for (std::size_t i = 0; i < m; ++i) s += R(i, j) * R(i, j);
    acnorm[j] = rdiag[j] = wa[j] = std::sqrt(s);
    pivots[j] = static_cast<Index>(j);
  }

  const std::size_t steps = std::min(m, n);
  for (std::size_t j = 0; j < steps; ++j) {
    std::size_t kmax = j;
    for (std::size_t k = j; k < n; ++k)
      if (rdiag[k] > rdiag[kmax]) kmax = k;
    if (kmax != j) {
      for (std::size_t i = 0; i < m; ++i) std::swap(R(i, j), R(i, kmax));
      rdiag[kmax] = rdiag[j];
      wa[kmax] = wa[j];
      std::swap(pivots[j], pivots[kmax]);
    }

    T norm_j = T(0);
    for (std::size_t i = j; i < m; ++i) norm_j += R(i, j) * R(i, j);
    norm_j = std::sqrt(norm_j);
    if (norm_j != T(0)) {
      if (R(j, j) < T(0)) norm_j = -norm_j;
      for (std::size_t i = j; i < m; ++i) R(i, j) /= norm_j;
      R(j, j) += T(1);
      for (std::size_t k = j + 1; k < n; ++k) {
        T s = T(0);
        for (std::size_t i = j; i < m; ++i) s += R(i, j) * R(i, k);
        const T t = s / R(j, j);
        for (std::size_t i = j; i < m; ++i) R(i, k) -= t * R(i, j);
        if (rdiag[k] != T(0)) {
          const T q = R(j, k) / rdiag[k];
          rdiag[k] *= std::sqrt(std::max(T(0), T(1) - q * q));
          const T ratio = rdiag[k] / wa[k];
          // Recomputed when cancellation has eaten the updated norm.
          if (T(0.05) * ratio * ratio <= eps) {
            T r = T(0);
            for (std::size_t i = j + 1; i < m; ++i) r += R(i, k) * R(i, k);
            rdiag[k] = std::sqrt(r);
            wa[k] = rdiag[k];
          }
        }
      }
    }
    rdiag[j] = -norm_j;
  }
}

// Q^T f into qtf (f copied into the m scratch values wf first), putting R's
// diagonal back from rdiag as it goes. F is a pointer or an iterator.
template <class T, class F>
void apply_qt(T* a, std::size_t m, std::size_t n, const T* rdiag, F f, T* wf, T* qtf) {
  auto R = [a, n](std::size_t i, std::size_t j) -> T& { return a[i * n + j]; };
  for (std::size_t i = 0; i < m; ++i) wf[i] = f[i];
  for (std::size_t j = 0; j < n; ++j) {
    if (R(j, j) != T(0)) {
      T s = T(0);
      for (std::size_t i = j; i < m; ++i) s += R(i, j) * wf[i];
      const T t = -s / R(j, j);
      for (std::size_t i = j; i < m; ++i) wf[i] += R(i, j) * t;
    }
    R(j, j) = rdiag[j];
    qtf[j] = wf[j];
  }
}

// The largest cosine between the residuals and a Jacobian column (0 for a
// zero residual norm).
template <class T, class Index>
T gradient_norm(const T* a, std::size_t n, const Index* pivots, const T* acnorm, const T* qtf, T fnorm) {
  T gnorm = T(0);
  if (fnorm == T(0)) return gnorm;
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t l = static_cast<std::size_t>(pivots[j]);
    if (acnorm[l] != T(0)) {
      T s = T(0);
      for (std::size_t i = 0; i <= j; ++i) s += a[i * n + j] * (qtf[i] / fnorm);
      gnorm = std::max(gnorm, std::fabs(s / acnorm[l]));
    }
  }
  return gnorm;
}

// Solves (R; D) x = (Q^T f; 0) in the least-squares sense by Givens
// rotations, with R in the upper triangle of the n x n leading block of `a`
// (row stride n). R's upper triangle including the diagonal is kept; its
// strict lower triangle receives the transposed strict upper part of S,
// sdiag its diagonal; wa is n scratch values.
template <class T, class Index>
void regularised_solve(T* a, std::size_t n, const Index* pivots, const T* diag, const T* qtf, T* x, T* sdiag, T* wa) {
  auto R = [a, n](std::size_t i, std::size_t j) -> T& { return a[i * n + j]; };

  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = j + 1; i < n; ++i) R(i, j) = R(j, i);
    x[j] = R(j, j);
    wa[j] = qtf[j];
  }

  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t l = static_cast<std::size_t>(pivots[j]);
    if (diag[l] != T(0)) {
      for (std::size_t k = j; k < n; ++k) sdiag[k] = T(0);
      sdiag[j] = diag[l];
      T carry = T(0);
      for (std::size_t k = j; k < n; ++k) {
        if (sdiag[k] == T(0)) continue;
        T sn, cs;
        if (std::fabs(R(k, k)) < std::fabs(sdiag[k])) {
          const T cotan = R(k, k) / sdiag[k];
          sn = T(0.5) / std::sqrt(T(0.25) + T(0.25) * cotan * cotan);
          cs = sn * cotan;
        } else {
          const T tn = sdiag[k] / R(k, k);
          cs = T(0.5) / std::sqrt(T(0.25) + T(0.25) * tn * tn);
          sn = cs * tn;
        }
        R(k, k) = cs * R(k, k) + sn * sdiag[k];
        const T t = cs * wa[k] + sn * carry;
        carry = -sn * wa[k] + cs * carry;
        wa[k] = t;
        for (std::size_t i = k + 1; i < n; ++i) {
          const T r = cs * R(i, k) + sn * sdiag[i];
          sdiag[i] = -sn * R(i, k) + cs * sdiag[i];
          R(i, k) = r;
        }
      }
    }
    sdiag[j] = R(j, j);
    R(j, j) = x[j];
  }

  std::size_t rank = n;
  for (std::size_t j = 0; j < n; ++j) {
    if (sdiag[j] == T(0) && rank == n) rank = j;
    if (rank < n) wa[j] = T(0);
  }
  for (std::size_t j = rank; j-- > 0;) {
    T sum = T(0);
    for (std::size_t i = j + 1; i < rank; ++i) sum += R(i, j) * wa[i];
    wa[j] = (wa[j] - sum) / sdiag[j];
  }
  for (std::size_t j = 0; j < n; ++j) x[static_cast<std::size_t>(pivots[j])] = wa[j];
}

// The damping search keeps par inside [lower, upper]. The upper end comes
// from the scaled gradient norm; the start is clamped into the bracket and
// falls back to gnorm / dxnorm when that leaves it at zero.
template <class T>
void start_damping(T gnorm, T delta, T dxnorm, T lower, T& upper, T& par) {
  upper = gnorm / delta;
  if (upper == T(0)) upper = std::numeric_limits<T>::min() / std::min(delta, T(0.1));
  par = std::max(par, lower);
  par = std::min(par, upper);
  if (par == T(0)) par = gnorm / dxnorm;
}

// A zero parameter would make the damped solve the undamped one again.
template <class T>
void keep_damping_positive(T upper, T& par) {
  if (par == T(0)) par = std::max(std::numeric_limits<T>::min(), T(0.001) * upper);
}

// The search stops once the scaled step is within a tenth of delta, when
// it is below delta and still shrinking with no lower bound to aim at, or
// after ten tries; fp is the scaled step's length less delta.
template <class T>
bool damping_found(int iteration, T fp, T previous, T lower, T delta) {
  return std::fabs(fp) <= T(0.1) * delta || (lower == T(0) && fp <= previous && previous < T(0)) || iteration == 10;
}

// Narrows the bracket on the side fp points to and moves par by the Newton
// correction, never below the lower end.
template <class T>
void next_damping(T fp, T correction, T& par, T& lower, T& upper) {
  if (fp > T(0)) lower = std::max(lower, par);
  if (fp < T(0)) upper = std::min(upper, par);
  par = std::max(lower, par + correction);
}

// Finds the damping parameter `par` for which the scaled step of the damped
// system is within a tenth of delta (0 when the Gauss-Newton step already
// is). The step goes to x, the solve's diagonal to sdiag; wa1 and wa2 are n
// scratch values. Expects R's diagonal on a's diagonal.
template <class T, class Index>
void damping_parameter(T* a, std::size_t n, const Index* pivots, const T* scale, const T* qtf, T delta, T& par, T* x,
                       T* sdiag, T* wa1, T* wa2) {
  auto R = [a, n](std::size_t i, std::size_t j) -> T& { return a[i * n + j]; };
  auto pivot = [pivots](std::size_t j) { return static_cast<std::size_t>(pivots[j]); };

  std::size_t rank = n;
  for (std::size_t j = 0; j < n; ++j) {
    wa1[j] = qtf[j];
    if (R(j, j) == T(0) && rank == n) rank = j;
    if (rank < n) wa1[j] = T(0);
  }
  for (std::size_t j = rank; j-- > 0;) {
    wa1[j] /= R(j, j);
    const T t = wa1[j];
    for (std::size_t i = 0; i < j; ++i) wa1[i] -= R(i, j) * t;
  }
  for (std::size_t j = 0; j < n; ++j) x[pivot(j)] = wa1[j];

  for (std::size_t j = 0; j < n; ++j) wa2[j] = scale[j] * x[j];
  T dxnorm = norm(wa2, n);
  T fp = dxnorm - delta;
  if (fp <= T(0.1) * delta) {
    par = T(0);
    return;
  }

  T parl = T(0);
  if (rank == n) {
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t l = pivot(j);
      wa1[j] = scale[l] * (wa2[l] / dxnorm);
    }
    for (std::size_t j = 0; j < n; ++j) {
      T s = T(0);
      for (std::size_t i = 0; i < j; ++i) s += R(i, j) * wa1[i];
      wa1[j] = (wa1[j] - s) / R(j, j);
    }
    const T t = norm(wa1, n);
    parl = fp / delta / t / t;
  }

  for (std::size_t j = 0; j < n; ++j) {
    T s = T(0);
    for (std::size_t i = 0; i <= j; ++i) s += R(i, j) * qtf[i];
    wa1[j] = s / scale[pivot(j)];
  }
  const T gnorm = norm(wa1, n);
  T paru = T(0);
  start_damping(gnorm, delta, dxnorm, parl, paru, par);

  for (int iteration = 1;; ++iteration) {
    keep_damping_positive(paru, par);
    const T root = std::sqrt(par);
    for (std::size_t j = 0; j < n; ++j) wa1[j] = root * scale[j];
    regularised_solve(a, n, pivots, wa1, qtf, x, sdiag, wa2);
    for (std::size_t j = 0; j < n; ++j) wa2[j] = scale[j] * x[j];
    dxnorm = norm(wa2, n);
    const T previous = fp;
    fp = dxnorm - delta;

    if (damping_found(iteration, fp, previous, parl, delta)) return;

    // Newton correction.
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t l = pivot(j);
      wa1[j] = scale[l] * (wa2[l] / dxnorm);
    }
    for (std::size_t j = 0; j < n; ++j) {
      wa1[j] /= sdiag[j];
      const T t = wa1[j];
      for (std::size_t i = j + 1; i < n; ++i) wa1[i] -= R(i, j) * t;
    }
    const T t = norm(wa1, n);
    next_damping(fp, fp / delta / t / t, par, parl, paru);
  }
}

// The reduction of the sum of squares that the linear model predicts for
// `step` (relative to fnorm squared), and the directional derivative, from
// R in a's upper triangle; wa is n scratch values.
template <class T, class Index>
void predicted_reduction(const T* a, std::size_t n, const Index* pivots, const T* step, T par, T pnorm, T fnorm, T* wa,
                         T& predicted, T& slope) {
  for (std::size_t j = 0; j < n; ++j) {
    wa[j] = T(0);
    const T t = step[static_cast<std::size_t>(pivots[j])];
    for (std::size_t i = 0; i <= j; ++i) wa[i] += a[i * n + j] * t;
  }
  const T t1 = norm(wa, n) / fnorm;
  const T t2 = std::sqrt(par) * pnorm / fnorm;
  predicted = t1 * t1 + T(2) * t2 * t2;
  slope = -(t1 * t1 + t2 * t2);
}

// The first step bound: a hundred times the scaled norm of the start, or a
// hundred where the start is zero.
template <class T>
T initial_step_bound(T xnorm) {
  const T delta = T(100) * xnorm;
  return delta == T(0) ? T(100) : delta;
}

// Shrinks or widens the step bound delta, and moves the damping parameter
// the other way, from the ratio of actual to predicted reduction. `grew`
// tells that the trial's residual norm is over ten times the current one.
template <class T>
void update_step_bound(T ratio, T actual, T slope, bool grew, T pnorm, T& delta, T& par) {
  if (ratio <= T(0.25)) {
    T t = actual >= T(0) ? T(0.5) : slope / (T(2) * slope + actual);
    if (grew || t < T(0.1)) t = T(0.1);
    delta = t * std::min(delta, T(10) * pnorm);
    par = par / t;
  } else if (par == T(0) || ratio >= T(0.75)) {
    delta = T(2) * pnorm;
    par = par / T(2);
  }
}

// The end of a run that has converged: 1, 2 or 3 by the tolerances on the
// relative reduction (ftol) and on the step bound against the scaled
// unknowns (xtol); 0 while neither holds.
template <class T>
std::int32_t convergence_status(T actual, T predicted, T ratio, T delta, T xnorm, T ftol, T xtol) {
  const bool reduced = std::fabs(actual) <= ftol && predicted <= ftol && T(0.5) * ratio <= T(1);
  std::int32_t status = lm_status::running;
  if (reduced) status = lm_status::reduction_converged;
  if (delta <= xtol * xnorm) status = reduced ? lm_status::reduction_and_step_converged : lm_status::step_converged;
  return status;
}

// The end of a run that can go no further: the evaluation limit (5) or the
// tests of convergence_status and the gradient's at machine precision (6
// to 8), the last that holds; 0 when none does.
template <class T>
std::int32_t stall_status(bool evaluations_spent, T actual, T predicted, T ratio, T delta, T xnorm, T gnorm) {
  const T eps = std::numeric_limits<T>::epsilon();
  std::int32_t status = lm_status::running;
  if (evaluations_spent) status = lm_status::evaluation_limit;
  if (std::fabs(actual) <= eps && predicted <= eps && T(0.5) * ratio <= T(1))
    status = lm_status::reduction_tolerance_too_small;
  if (delta <= eps * xnorm) status = lm_status::step_tolerance_too_small;
  if (gnorm <= eps) status = lm_status::gradient_tolerance_too_small;
  return status;
}

}  // namespace kelbo_pmt::optimization::lm_kernels
