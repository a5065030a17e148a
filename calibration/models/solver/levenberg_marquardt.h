#pragma once

// Trust-region Levenberg-Marquardt (Moré's formulation, as in MINPACK's
// LMDER with LMPAR and QRSOLV, scaling by column norms): minimises the sum
// over i of f_i(x)^2 over n unknowns from m >= n residuals.
//
// The solver calls its problem directly through these members:
//   compute_cost(const double* x, Out f)         writes the m residuals; Out
//                                                is the caller's iterator or
//                                                a double*
//   compute_jacobian(const double* x, It f, jacobian_view J)
//                                                writes the m x n Jacobian
//   update_unknown(const double* x, const double* step, double* out)
//   monitor_progress(std::uint32_t iteration)    at every outer iteration
//   has_failed() -> bool                         asked after every hook
//   has_jacobian() -> bool                       false: forward differences
//   print_message(const char*), print_progress(const char*)
//
// Status after solve (0 while running):
//   1 relative reduction of the sum of squares within tolerance
//   2 step bound within tolerance of the scaled unknowns
//   3 both 1 and 2
//   4 gradient (largest cosine between residuals and a column) below tolerance
//   5 evaluation limit reached: NOT converged
//   6, 7, 8 as 1, 2, 4 at machine precision: no further progress possible
//   9 the caller's iteration limit reached
//  10..13 compute_cost, compute_jacobian, update_unknown, monitor_progress failed
//         (a non-finite start cost or Jacobian entry counts as a failed hook)
//  14 fewer residuals than unknowns     15 no residuals or no unknowns
// The solver allocates nothing while running and throws nothing itself.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "calibration/models/solver/lm_kernels.h"
#include "calibration/models/solver/lm_status.h"

namespace kelbo_pmt::optimization {

// A row-major m x n block handed to compute_jacobian.
struct jacobian_view {
  double* data;
  std::size_t stride;  // n
  double& operator()(std::size_t row, std::size_t column) const { return data[row * stride + column]; }
  double* row(std::size_t i) const { return data + i * stride; }
};

// The solver's tolerances, read at the start of every solve. The defaults
// are the ones every fit of the calibration uses.
struct lm_options {
  double step_tolerance = 1e-8;
  // The reduction tolerance as a multiple of the step tolerance.
  double reduction_tolerance_factor = 0.01;
  double gradient_tolerance = 1e-5;
  // Relative step of the forward differences where no Jacobian is given.
  double difference_step = 1e-5;
  // Cost evaluations allowed per unknown.
  std::uint32_t evaluations_per_unknown = 400;
};

template <class Problem>
class levenberg_marquardt {
 public:
  levenberg_marquardt() = default;

  levenberg_marquardt(std::uint32_t m, std::uint32_t n)
      : m_(m),
        n_(n),
        pivots_(n, 0),
        work_(static_cast<std::size_t>(m) * n + 5 * static_cast<std::size_t>(n) + m, 0.0) {}

  // Exchanges every field; the owner of a solver member replaces it by
  // swapping in a sized one.
  void swap(levenberg_marquardt& other) noexcept {
    std::swap(options_, other.options_);
    std::swap(step_tolerance_, other.step_tolerance_);
    std::swap(max_evaluations_, other.max_evaluations_);
    std::swap(reduction_tolerance_, other.reduction_tolerance_);
    std::swap(gradient_tolerance_, other.gradient_tolerance_);
    std::swap(difference_step_, other.difference_step_);
    std::swap(evaluation_count_, other.evaluation_count_);
    std::swap(jacobian_count_, other.jacobian_count_);
    std::swap(iteration_count_, other.iteration_count_);
    std::swap(status_, other.status_);
    std::swap(m_, other.m_);
    std::swap(n_, other.n_);
    pivots_.swap(other.pivots_);
    work_.swap(other.work_);
  }

  // x: the n unknowns, start point in, result out. residuals: the caller's
  // m residuals, overwritten with those at the result. max_iterations 0
  // means no limit.
  template <class ResidualIt>
  void solve(Problem& problem, double* x, ResidualIt residuals, std::uint32_t max_iterations);

  void set_options(const lm_options& options) { options_ = options; }
  const lm_options& options() const { return options_; }

  std::int32_t status() const { return status_; }
  std::uint32_t evaluation_count() const { return evaluation_count_; }
  std::uint32_t jacobian_count() const { return jacobian_count_; }
  std::uint32_t iteration_count() const { return iteration_count_; }
  std::uint32_t residual_count() const { return m_; }
  std::uint32_t unknown_count() const { return n_; }
  double step_tolerance() const { return step_tolerance_; }
  std::uint32_t max_evaluations() const { return max_evaluations_; }
  double reduction_tolerance() const { return reduction_tolerance_; }
  double gradient_tolerance() const { return gradient_tolerance_; }
  double difference_step() const { return difference_step_; }

 private:
  static double norm(const double* v, std::size_t count) { return lm_kernels::norm(v, count); }

  template <class ResidualIt>
  bool forward_difference(Problem& problem, const double* x, ResidualIt f);
  void report(Problem& problem, const char* text) { problem.print_message(text); }
  template <class ResidualIt>
  void print_cost(Problem& problem, const char* format, ResidualIt f);

  double* J() { return work_.data(); }
  double& R(std::size_t i, std::size_t j) { return work_[i * n_ + j]; }
  double* scale() { return work_.data() + static_cast<std::size_t>(m_) * n_; }
  double* qtr() { return scale() + n_; }
  double* w1() { return qtr() + n_; }
  double* w2() { return w1() + n_; }
  double* w3() { return w2() + n_; }
  double* w4() { return w3() + n_; }

  lm_options options_;
  double step_tolerance_ = 0.0;
  std::uint32_t max_evaluations_ = 0;
  double reduction_tolerance_ = 0.0;
  double gradient_tolerance_ = 0.0;
  double difference_step_ = 0.0;
  std::uint32_t evaluation_count_ = 0;
  std::uint32_t jacobian_count_ = 0;
  std::uint32_t iteration_count_ = 0;
  std::int32_t status_ = 0;
  std::uint32_t m_ = 0;
  std::uint32_t n_ = 0;
  std::vector<std::int32_t> pivots_;
  std::vector<double> work_;
};

// ---------------------------------------------------------------------------

template <class Problem>
template <class ResidualIt>
void levenberg_marquardt<Problem>::print_cost(Problem& problem, const char* format, ResidualIt f) {
  double s = 0.0;
  for (std::size_t i = 0; i < m_; ++i) s += f[i] * f[i];
  char text[160];
  std::snprintf(text, sizeof text, format, s, static_cast<int>(m_), s / m_);
  problem.print_message(text);
}

template <class Problem>
template <class ResidualIt>
void levenberg_marquardt<Problem>::solve(Problem& problem, double* x, ResidualIt residuals,
                                         std::uint32_t max_iterations) {
  if (m_ == 0 || n_ == 0) {
    status_ = lm_status::empty_problem;
    report(problem, "m=0 || n=0. The optimizer cannot work under this condition.");
    return;
  }
  if (n_ > m_) {
    status_ = lm_status::underdetermined;
    report(problem,
           "The number of residuals is smaller than the number of unknowns."
           "                                "
           "And thus the optimization problem is under constrainted."
           "                                "
           "Levenberg-Marquardt does not work under such condition.");
    return;
  }

  step_tolerance_ = options_.step_tolerance;
  max_evaluations_ = options_.evaluations_per_unknown * n_;
  reduction_tolerance_ = options_.reduction_tolerance_factor * step_tolerance_;
  gradient_tolerance_ = options_.gradient_tolerance;
  difference_step_ = options_.difference_step;

  const std::size_t m = m_, n = n_;
  double* const scale = this->scale();
  double* const qtr = this->qtr();
  double* const w1 = this->w1();
  double* const w2 = this->w2();
  double* const w3 = this->w3();
  double* const w4 = this->w4();

  status_ = lm_status::running;
  evaluation_count_ = 0;
  jacobian_count_ = 0;
  double xnorm = 0.0, delta = 0.0, lambda = 0.0;

  problem.compute_cost(static_cast<const double*>(x), residuals);
  ++evaluation_count_;
  if (problem.has_failed()) {
    status_ = lm_status::cost_failed;
    report(problem, "Internal error in compute_cost()");
    return;
  }
  double fnorm = 0.0;
  for (std::size_t i = 0; i < m; ++i) fnorm += residuals[i] * residuals[i];
  fnorm = std::sqrt(fnorm);
  // A non-finite start cost would make every later test vacuous (a NaN
  // gradient norm passes the gradient test), so it counts as a failed
  // evaluation. Trial points may still overflow: those steps are rejected.
  if (!std::isfinite(fnorm)) {
    status_ = lm_status::cost_failed;
    report(problem, "Internal error in compute_cost()");
    return;
  }
  print_cost(problem, "Initial error (squared): %f (%d terms, average error %f)", residuals);
  iteration_count_ = 0;

  for (;;) {
    problem.monitor_progress(iteration_count_);
    if (problem.has_failed()) {
      status_ = lm_status::monitor_failed;
      report(problem, "Internal error in monitor_progress()");
      return;
    }

    if (problem.has_jacobian()) {
      problem.compute_jacobian(static_cast<const double*>(x), residuals, jacobian_view{J(), n});
      ++jacobian_count_;
      if (problem.has_failed() || !lm_kernels::all_finite(J(), m * n)) {
        status_ = lm_status::jacobian_failed;
        report(problem, "Internal error in compute_jacobian()");
        return;
      }
    } else {
      const bool ok = forward_difference(problem, x, residuals);
      evaluation_count_ += n_;
      if (!ok) {
        status_ = lm_status::cost_failed;
        report(problem, "Internal error in compute_cost()");
        return;
      }
    }

    // R's diagonal to w1, the column norms to w2.
    lm_kernels::qr_factorise(J(), m, n, pivots_.data(), w1, w2, w3);

    if (iteration_count_ == 0) {
      for (std::size_t j = 0; j < n; ++j) {
        scale[j] = w2[j] != 0.0 ? w2[j] : 1.0;
        w3[j] = scale[j] * x[j];
      }
      xnorm = norm(w3, n);
      delta = lm_kernels::initial_step_bound(xnorm);
    }

    // Q^T f into qtr, restoring R's diagonal as it goes.
    lm_kernels::apply_qt(J(), m, n, static_cast<const double*>(w1), residuals, w4, qtr);
    const double gnorm = lm_kernels::gradient_norm(J(), n, pivots_.data(), w2, qtr, fnorm);
    if (gnorm < gradient_tolerance_) {
      status_ = lm_status::gradient_orthogonal;
      break;
    }

    for (std::size_t j = 0; j < n; ++j) scale[j] = std::max(scale[j], w2[j]);

    double ratio = 0.0;
    do {
      // The step in w1.
      lm_kernels::damping_parameter(J(), n, pivots_.data(), static_cast<const double*>(scale), qtr, delta, lambda, w1,
                                    w2, w3, w4);

      for (std::size_t j = 0; j < n; ++j) {
        w1[j] = -w1[j];
        w3[j] = scale[j] * w1[j];
      }
      problem.update_unknown(static_cast<const double*>(x), static_cast<const double*>(w1), w2);
      if (problem.has_failed()) {
        status_ = lm_status::update_failed;
        report(problem, "Internal error in update_unknown()");
        return;
      }
      const double pnorm = norm(w3, n);
      if (iteration_count_ == 0) delta = std::min(delta, pnorm);

      problem.compute_cost(static_cast<const double*>(w2), w4);
      ++evaluation_count_;
      if (problem.has_failed()) {
        status_ = lm_status::cost_failed;
        report(problem, "Internal error in compute_cost()");
        return;
      }
      const double fnorm1 = norm(w4, m);

      double actual = -1.0;
      if (fnorm1 / 10.0 < fnorm) actual = 1.0 - (fnorm1 / fnorm) * (fnorm1 / fnorm);

      double predicted = 0.0, slope = 0.0;
      lm_kernels::predicted_reduction(static_cast<const double*>(J()), n, pivots_.data(),
                                      static_cast<const double*>(w1), lambda, pnorm, fnorm, w3, predicted, slope);
      ratio = predicted != 0.0 ? actual / predicted : 0.0;
      lm_kernels::update_step_bound(ratio, actual, slope, fnorm1 / 10.0 >= fnorm, pnorm, delta, lambda);

      if (ratio >= 1e-4) {
        for (std::size_t j = 0; j < n; ++j) {
          x[j] = w2[j];
          w2[j] = scale[j] * x[j];
        }
        for (std::size_t i = 0; i < m; ++i) residuals[i] = w4[i];
        xnorm = norm(w2, n);
        fnorm = fnorm1;
        ++iteration_count_;
        char text[96];
        std::snprintf(text, sizeof text, "(#%d, cost %f) ", static_cast<int>(iteration_count_), fnorm * fnorm);
        problem.print_progress(text);
      }

      status_ =
          lm_kernels::convergence_status(actual, predicted, ratio, delta, xnorm, reduction_tolerance_, step_tolerance_);
      if (status_ != lm_status::running) break;

      status_ = lm_kernels::stall_status(evaluation_count_ >= max_evaluations_, actual, predicted, ratio, delta, xnorm,
                                         gnorm);
      if (max_iterations != 0 && iteration_count_ >= max_iterations) status_ = lm_status::iteration_limit;
      if (status_ != lm_status::running) break;
    } while (ratio < 1e-4);

    if (status_ != lm_status::running) break;
  }

  print_cost(problem, "Final error (squared): %f (%d terms, average error %f).", residuals);
}

template <class Problem>
template <class ResidualIt>
bool levenberg_marquardt<Problem>::forward_difference(Problem& problem, const double* x, ResidualIt f) {
  const std::size_t m = m_, n = n_;
  double* const step = w2();
  double* const moved = w1();
  double* const column = w4();
  for (std::size_t j = 0; j < n; ++j) step[j] = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    double h = difference_step_ * std::fabs(x[j]);
    if (h == 0.0) h = difference_step_;
    step[j] = h;
    problem.update_unknown(x, static_cast<const double*>(step), moved);
    problem.compute_cost(static_cast<const double*>(moved), column);
    if (problem.has_failed()) return false;
    for (std::size_t i = 0; i < m; ++i) {
      R(i, j) = (column[i] - f[i]) / h;
      if (!std::isfinite(R(i, j))) return false;
    }
    step[j] = 0.0;
  }
  return true;
}

}  // namespace kelbo_pmt::optimization
