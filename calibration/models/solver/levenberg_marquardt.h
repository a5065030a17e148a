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

namespace kelbo_pmt::optimization {

// A row-major m x n block handed to compute_jacobian.
struct jacobian_view {
  double* data;
  std::size_t stride;  // n
  double& operator()(std::size_t row, std::size_t column) const {
    return data[row * stride + column];
  }
  double* row(std::size_t i) const { return data + i * stride; }
};

namespace lm_status {
// The solver's statuses; plain values so that they compare and store as the
// 32-bit integers the callers keep.
enum code : std::int32_t {
  running = 0,
  reduction_converged = 1,       // actual and predicted reductions within the tolerance
  step_converged = 2,            // the step within the tolerance of the unknowns
  reduction_and_step_converged = 3,
  gradient_orthogonal = 4,       // the residuals orthogonal to every Jacobian column
  evaluation_limit = 5,
  reduction_tolerance_too_small = 6,  // no further reduction possible
  step_tolerance_too_small = 7,
  gradient_tolerance_too_small = 8,
  iteration_limit = 9,
  cost_failed = 10,
  jacobian_failed = 11,
  update_failed = 12,
  monitor_failed = 13,
  underdetermined = 14,
  empty_problem = 15,
};

// Statuses 1 to 8 end a run normally; 9 and above are failures.
constexpr bool is_failure(std::int32_t status) { return status >= iteration_limit; }
// A run that ran out of evaluations ended normally but did not converge.
constexpr bool is_converged(std::int32_t status) {
  return status >= reduction_converged && status <= gradient_tolerance_too_small && status != evaluation_limit;
}
}  // namespace lm_status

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
  static constexpr double kFactor = 100.0;  // initial step bound per scaled norm

  static bool all_finite(const double* v, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
      if (!std::isfinite(v[i])) return false;
    return true;
  }

  static double norm(const double* v, std::size_t count) {
    double s = 0.0;
    for (std::size_t i = 0; i < count; ++i) s += v[i] * v[i];
    return std::sqrt(s);
  }

  template <class ResidualIt>
  bool forward_difference(Problem& problem, const double* x, ResidualIt f);
  void qr_factorise();
  void damping_parameter(double delta, double& lambda);
  void regularised_solve(const double* diag, double* p, double* s, double* w);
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
void levenberg_marquardt<Problem>::print_cost(Problem& problem, const char* format,
                                              ResidualIt f) {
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
  const double eps = std::numeric_limits<double>::epsilon();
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
      if (problem.has_failed() || !all_finite(J(), m * n)) {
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

    qr_factorise();

    if (iteration_count_ == 0) {
      for (std::size_t j = 0; j < n; ++j) {
        scale[j] = w2[j] != 0.0 ? w2[j] : 1.0;
        w3[j] = scale[j] * x[j];
      }
      xnorm = norm(w3, n);
      delta = kFactor * xnorm;
      if (delta == 0.0) delta = kFactor;
    }

    // Q^T f into qtr, restoring R's diagonal as it goes.
    for (std::size_t i = 0; i < m; ++i) w4[i] = residuals[i];
    for (std::size_t j = 0; j < n; ++j) {
      if (R(j, j) != 0.0) {
        double s = 0.0;
        for (std::size_t i = j; i < m; ++i) s += R(i, j) * w4[i];
        const double t = -s / R(j, j);
        for (std::size_t i = j; i < m; ++i) w4[i] += R(i, j) * t;
      }
      R(j, j) = w1[j];
      qtr[j] = w4[j];
    }

    double gnorm = 0.0;
    if (fnorm != 0.0) {
      for (std::size_t j = 0; j < n; ++j) {
        const std::size_t l = static_cast<std::size_t>(pivots_[j]);
        if (w2[l] != 0.0) {
          double s = 0.0;
          for (std::size_t i = 0; i <= j; ++i) s += R(i, j) * (qtr[i] / fnorm);
          gnorm = std::max(gnorm, std::fabs(s / w2[l]));
        }
      }
    }
    if (gnorm < gradient_tolerance_) {
      status_ = lm_status::gradient_orthogonal;
      break;
    }

    for (std::size_t j = 0; j < n; ++j) scale[j] = std::max(scale[j], w2[j]);

    double ratio = 0.0;
    do {
      damping_parameter(delta, lambda);  // step in w1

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

      for (std::size_t j = 0; j < n; ++j) {
        w3[j] = 0.0;
        const double t = w1[pivots_[j]];
        for (std::size_t i = 0; i <= j; ++i) w3[i] += R(i, j) * t;
      }
      const double t1 = norm(w3, n) / fnorm;
      const double t2 = std::sqrt(lambda) * pnorm / fnorm;
      const double predicted = t1 * t1 + 2.0 * t2 * t2;
      const double slope = -(t1 * t1 + t2 * t2);
      ratio = predicted != 0.0 ? actual / predicted : 0.0;

      if (ratio <= 0.25) {
        double t = actual >= 0.0 ? 0.5 : slope / (2.0 * slope + actual);
        if (fnorm1 / 10.0 >= fnorm || t < 0.1) t = 0.1;
        delta = t * std::min(delta, 10.0 * pnorm);
        lambda = lambda / t;
      } else if (lambda == 0.0 || ratio >= 0.75) {
        delta = 2.0 * pnorm;
        lambda = lambda / 2.0;
      }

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
        std::snprintf(text, sizeof text, "(#%d, cost %f) ", static_cast<int>(iteration_count_),
                      fnorm * fnorm);
        problem.print_progress(text);
      }

      const bool reduced = std::fabs(actual) <= reduction_tolerance_ &&
                           predicted <= reduction_tolerance_ && 0.5 * ratio <= 1.0;
      if (reduced) status_ = lm_status::reduction_converged;
      if (delta <= step_tolerance_ * xnorm) status_ = lm_status::step_converged;
      if (reduced && status_ == lm_status::step_converged) status_ = lm_status::reduction_and_step_converged;
      if (status_ != 0) break;

      if (evaluation_count_ >= max_evaluations_) status_ = lm_status::evaluation_limit;
      if (std::fabs(actual) <= eps && predicted <= eps && 0.5 * ratio <= 1.0) status_ = lm_status::reduction_tolerance_too_small;
      if (delta <= eps * xnorm) status_ = lm_status::step_tolerance_too_small;
      if (gnorm <= eps) status_ = lm_status::gradient_tolerance_too_small;
      if (max_iterations != 0 && iteration_count_ >= max_iterations)
        status_ = lm_status::iteration_limit;
      if (status_ != 0) break;
    } while (ratio < 1e-4);

    if (status_ != 0) break;
  }

  print_cost(problem, "Final error (squared): %f (%d terms, average error %f).", residuals);
}

template <class Problem>
template <class ResidualIt>
bool levenberg_marquardt<Problem>::forward_difference(Problem& problem, const double* x,
                                                      ResidualIt f) {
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

// Householder QR with column pivoting. On return the upper triangle of J
// holds R except its diagonal (w1 = diag R), the strict lower part the
// Householder vectors, w2 the column norms of J before factorisation.
template <class Problem>
void levenberg_marquardt<Problem>::qr_factorise() {
  const std::size_t m = m_, n = n_;
  const double eps = std::numeric_limits<double>::epsilon();
  double* const rdiag = w1();
  double* const acnorm = w2();
  double* const wa = w3();

  for (std::size_t j = 0; j < n; ++j) {
    double s = 0.0;
    for (std::size_t i = 0; i < m; ++i) s += R(i, j) * R(i, j);
    acnorm[j] = rdiag[j] = wa[j] = std::sqrt(s);
    pivots_[j] = static_cast<std::int32_t>(j);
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
      std::swap(pivots_[j], pivots_[kmax]);
    }

    double a = 0.0;
    for (std::size_t i = j; i < m; ++i) a += R(i, j) * R(i, j);
    a = std::sqrt(a);
    if (a != 0.0) {
      if (R(j, j) < 0.0) a = -a;
      for (std::size_t i = j; i < m; ++i) R(i, j) /= a;
      R(j, j) += 1.0;
      for (std::size_t k = j + 1; k < n; ++k) {
        double s = 0.0;
        for (std::size_t i = j; i < m; ++i) s += R(i, j) * R(i, k);
        const double t = s / R(j, j);
        for (std::size_t i = j; i < m; ++i) R(i, k) -= t * R(i, j);
        if (rdiag[k] != 0.0) {
          const double q = R(j, k) / rdiag[k];
          rdiag[k] *= std::sqrt(std::max(0.0, 1.0 - q * q));
          const double ratio = rdiag[k] / wa[k];
          if (0.05 * ratio * ratio <= eps) {
            double r = 0.0;
            for (std::size_t i = j + 1; i < m; ++i) r += R(i, k) * R(i, k);
            rdiag[k] = std::sqrt(r);
            wa[k] = rdiag[k];
          }
        }
      }
    }
    rdiag[j] = -a;
  }
}

// Finds lambda such that the scaled step of the damped system is within a
// tenth of delta (or lambda = 0 when the Gauss-Newton step already is).
// Step out in w1, the solve's diagonal in w2; w3, w4 scratch.
template <class Problem>
void levenberg_marquardt<Problem>::damping_parameter(double delta, double& lambda) {
  const std::size_t n = n_;
  const double tiny = std::numeric_limits<double>::min();
  double* const p = w1();
  double* const sdiag = w2();
  double* const wa1 = w3();
  double* const wa2 = w4();
  const double* const scale = this->scale();
  const double* const qtr = this->qtr();

  std::size_t rank = n;
  for (std::size_t j = 0; j < n; ++j) {
    wa1[j] = qtr[j];
    if (R(j, j) == 0.0 && rank == n) rank = j;
    if (rank < n) wa1[j] = 0.0;
  }
  for (std::size_t j = rank; j-- > 0;) {
    wa1[j] /= R(j, j);
    const double t = wa1[j];
    for (std::size_t i = 0; i < j; ++i) wa1[i] -= R(i, j) * t;
  }
  for (std::size_t j = 0; j < n; ++j) p[pivots_[j]] = wa1[j];

  for (std::size_t j = 0; j < n; ++j) wa2[j] = scale[j] * p[j];
  double dxnorm = norm(wa2, n);
  double fp = dxnorm - delta;
  if (fp <= 0.1 * delta) {
    lambda = 0.0;
    return;
  }

  double parl = 0.0;
  if (rank == n) {
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t l = static_cast<std::size_t>(pivots_[j]);
      wa1[j] = scale[l] * (wa2[l] / dxnorm);
    }
    for (std::size_t j = 0; j < n; ++j) {
      double s = 0.0;
      for (std::size_t i = 0; i < j; ++i) s += R(i, j) * wa1[i];
      wa1[j] = (wa1[j] - s) / R(j, j);
    }
    const double t = norm(wa1, n);
    parl = fp / delta / t / t;
  }

  for (std::size_t j = 0; j < n; ++j) {
    double s = 0.0;
    for (std::size_t i = 0; i <= j; ++i) s += R(i, j) * qtr[i];
    wa1[j] = s / scale[pivots_[j]];
  }
  const double gnorm = norm(wa1, n);
  double paru = gnorm / delta;
  if (paru == 0.0) paru = tiny / std::min(delta, 0.1);

  lambda = std::max(lambda, parl);
  lambda = std::min(lambda, paru);
  if (lambda == 0.0) lambda = gnorm / dxnorm;

  for (int iteration = 1;; ++iteration) {
    if (lambda == 0.0) lambda = std::max(tiny, 0.001 * paru);
    const double root = std::sqrt(lambda);
    for (std::size_t j = 0; j < n; ++j) wa1[j] = root * scale[j];
    regularised_solve(wa1, p, sdiag, wa2);
    for (std::size_t j = 0; j < n; ++j) wa2[j] = scale[j] * p[j];
    dxnorm = norm(wa2, n);
    const double previous = fp;
    fp = dxnorm - delta;

    if (std::fabs(fp) <= 0.1 * delta || (parl == 0.0 && fp <= previous && previous < 0.0) ||
        iteration == 10)
      return;

    // Newton correction.
    for (std::size_t j = 0; j < n; ++j) {
      const std::size_t l = static_cast<std::size_t>(pivots_[j]);
      wa1[j] = scale[l] * (wa2[l] / dxnorm);
    }
    for (std::size_t j = 0; j < n; ++j) {
      wa1[j] /= sdiag[j];
      const double t = wa1[j];
      for (std::size_t i = j + 1; i < n; ++i) wa1[i] -= R(i, j) * t;
    }
    const double t = norm(wa1, n);
    const double parc = fp / delta / t / t;

    if (fp > 0.0) parl = std::max(parl, lambda);
    if (fp < 0.0) paru = std::min(paru, lambda);
    lambda = std::max(parl, lambda + parc);
  }
}

// Solves (R; D) p = (Q^T f; 0) in the least-squares sense by Givens
// rotations. R's upper triangle including the diagonal is kept; its strict
// lower triangle receives the transposed strict upper part of S, s its
// diagonal.
template <class Problem>
void levenberg_marquardt<Problem>::regularised_solve(const double* diag, double* p, double* s,
                                                     double* w) {
  const std::size_t n = n_;
  const double* const qtr = this->qtr();

  for (std::size_t j = 0; j < n; ++j) {
    for (std::size_t i = j + 1; i < n; ++i) R(i, j) = R(j, i);
    p[j] = R(j, j);
    w[j] = qtr[j];
  }

  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t l = static_cast<std::size_t>(pivots_[j]);
    if (diag[l] != 0.0) {
      for (std::size_t k = j; k < n; ++k) s[k] = 0.0;
      s[j] = diag[l];
      double carry = 0.0;
      for (std::size_t k = j; k < n; ++k) {
        if (s[k] == 0.0) continue;
        double sn, cs;
        if (std::fabs(R(k, k)) < std::fabs(s[k])) {
          const double cotan = R(k, k) / s[k];
          sn = 0.5 / std::sqrt(0.25 + 0.25 * cotan * cotan);
          cs = sn * cotan;
        } else {
          const double tn = s[k] / R(k, k);
          cs = 0.5 / std::sqrt(0.25 + 0.25 * tn * tn);
          sn = cs * tn;
        }
        R(k, k) = cs * R(k, k) + sn * s[k];
        const double t = cs * w[k] + sn * carry;
        carry = -sn * w[k] + cs * carry;
        w[k] = t;
        for (std::size_t i = k + 1; i < n; ++i) {
          const double r = cs * R(i, k) + sn * s[i];
          s[i] = -sn * R(i, k) + cs * s[i];
          R(i, k) = r;
        }
      }
    }
    s[j] = R(j, j);
    R(j, j) = p[j];
  }

  std::size_t rank = n;
  for (std::size_t j = 0; j < n; ++j) {
    if (s[j] == 0.0 && rank == n) rank = j;
    if (rank < n) w[j] = 0.0;
  }
  for (std::size_t j = rank; j-- > 0;) {
    double sum = 0.0;
    for (std::size_t i = j + 1; i < rank; ++i) sum += R(i, j) * w[i];
    w[j] = (w[j] - sum) / s[j];
  }
  for (std::size_t j = 0; j < n; ++j) p[pivots_[j]] = w[j];
}

}  // namespace kelbo_pmt::optimization
