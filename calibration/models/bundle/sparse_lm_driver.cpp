/*
 * Minimises a sum of squared residuals by Levenberg-Marquardt with a trust region, leaving all
 * Jacobian storage and linear solves to the problem object. Each outer pass takes a fresh Jacobian
 * at the current point; the inner loop then asks lm_parameter for a damped step and tries it,
 * shrinking or growing the region until a step is accepted or a stopping test fires. The problem
 * is stateful: damping must be set before each solve, and full_rank and quad_form are read after
 * it.
 */
#include "calibration/models/bundle/sparse_lm_driver.h"

#include <algorithm>
#include <cmath>

#include "calibration/models/solver/lm_kernels.h"

namespace kelbo_pmt {

namespace {

namespace lm_kernels = optimization::lm_kernels;
namespace lm_status = optimization::lm_status;

double scaled_norm(const std::vector<double>& diag, const double* v, std::size_t n) {
  return lm_kernels::scaled_norm(diag.data(), v, n);
}

}  // namespace

double euclidean_norm(std::size_t count, const double* values) { return lm_kernels::norm(values, count); }

// The result only tells whether the problem failed; running out of evaluations still returns true,
// so read info for the reason. With n = 10 the cap is 4000 evaluations.
bool sparse_lm_driver::run(sparse_lm_problem& problem, std::span<double> x, std::span<double> f) {
  const std::size_t n = problem.unknown_count(), m = problem.residual_count();
  if (n != x.size() || m != f.size() || m < n) return false;
  xtol = 1e-8;
  max_evaluations = std::uint32_t(std::min<std::size_t>(400 * n, UINT32_MAX));
  ftol = 0.01 * xtol;
  gtol = 1e-5;
  minimize(problem, x, f);
  return !problem.failed();
}

// Searches for the damping par whose step has a scaled length within about 10% of delta. The step
// solves for +g, so the caller must negate it.
void sparse_lm_driver::lm_parameter(sparse_lm_problem& problem, const std::vector<double>& diag,
                                    const std::vector<double>& g, double delta, double& par,
                                    std::vector<double>& step) {
  const std::size_t n = diag.size();
  zero_.assign(n, 0.0);
  damping_.resize(n);
  weighted_.resize(n);

  // Gauss-Newton step first; it is taken when it fits the trust region.
  problem.set_damping(zero_.data());
  problem.solve(g.data(), step.data());
  double dxnorm = scaled_norm(diag, step.data(), n);
  double fp = dxnorm - delta;
  // With delta = 2, an undamped step of length 2.15 is kept, since 0.15 <= 0.2.
  if (fp <= 0.1 * delta) {
    par = 0.0;
    return;
  }

  double parl = 0.0;
  if (problem.full_rank()) {
    for (std::size_t j = 0; j < n; ++j) weighted_[j] = diag[j] * diag[j] * step[j];
    // Newton lower bound for par. quad_form is quadratic in its argument, so dividing by dxnorm
    // squared equals normalising the vector first.
    parl = (fp / delta) / (problem.quad_form(weighted_.data()) / (dxnorm * dxnorm));
  }
  double gnorm = 0.0;
  for (std::size_t j = 0; j < n; ++j) gnorm += (g[j] / diag[j]) * (g[j] / diag[j]);
  gnorm = std::sqrt(gnorm);
  double paru = 0.0;
  lm_kernels::start_damping(gnorm, delta, dxnorm, parl, paru, par);

  for (int pass = 1;; ++pass) {
    lm_kernels::keep_damping_positive(paru, par);
    for (std::size_t j = 0; j < n; ++j) damping_[j] = par * diag[j] * diag[j];
    problem.set_damping(damping_.data());
    problem.solve(g.data(), step.data());
    dxnorm = scaled_norm(diag, step.data(), n);
    const double temp = fp;
    fp = dxnorm - delta;
    if (lm_kernels::damping_found(pass, fp, temp, parl, delta)) return;
    for (std::size_t j = 0; j < n; ++j) weighted_[j] = diag[j] * diag[j] * step[j];
    const double parc = (fp / delta) / (problem.quad_form(weighted_.data()) / (dxnorm * dxnorm));
    lm_kernels::next_damping(fp, parc, par, parl, paru);
  }
}

// x and f change together and only on an accepted step, so after a failure they still hold the
// last accepted point.
void sparse_lm_driver::minimize(sparse_lm_problem& problem, std::span<double> x, std::span<double> f) {
  const std::size_t n = x.size(), m = f.size();
  std::vector<double> diag(n, 0.0), c(n, 0.0), g(n, 0.0), p(n, 0.0), trial(n, 0.0), trial_f(m, 0.0);
  info = lm_status::running;
  evaluations = 0;
  jacobian_evaluations = 0;
  double delta = 0.0, par = 0.0, xnorm = 0.0;

  problem.evaluate(x.data(), f.data());
  ++evaluations;
  if (problem.failed()) return;
  double fnorm = euclidean_norm(m, f.data());
  iterations = 0;

  for (;;) {
    problem.jacobian(x.data(), f.data());
    ++jacobian_evaluations;
    if (problem.failed()) return;
    problem.column_norms(c.data());

    if (iterations == 0) {
      // A zero column gets scale 1, which keeps the later divisions by diag finite.
      for (std::size_t j = 0; j < n; ++j) diag[j] = c[j] == 0.0 ? 1.0 : c[j];
      xnorm = scaled_norm(diag, x.data(), n);
      delta = lm_kernels::initial_step_bound(xnorm);
    }

    problem.gradient(f.data(), g.data());
    double gnorm = 0.0;
    // A zero residual leaves gnorm at 0, so the test below returns before anything divides by
    // fnorm.
    if (fnorm != 0.0)
      for (std::size_t j = 0; j < n; ++j) {
        const double q = std::fabs(g[j] / (c[j] * fnorm));
        // A zero column yields 0/0, and that NaN is skipped.
        if (!std::isnan(q)) gnorm = std::max(gnorm, q);
      }
    if (gnorm < gtol) {
      info = lm_status::gradient_orthogonal;
      return;
    }
    // Scales never shrink between iterations.
    for (std::size_t j = 0; j < n; ++j) diag[j] = std::max(diag[j], c[j]);

    double ratio = 0.0;
    do {
      lm_parameter(problem, diag, g, delta, par, p);
      for (double& v : p) v = -v;
      const double pnorm = scaled_norm(diag, p.data(), n);
      problem.step_add(x.data(), p.data(), trial.data());
      if (iterations == 0) delta = std::min(delta, pnorm);

      problem.evaluate(trial.data(), trial_f.data());
      ++evaluations;
      if (problem.failed()) return;
      const double fnorm1 = euclidean_norm(m, trial_f.data());

      double actred = -1.0;
      // A norm falling from 10 to 8 gives 0.36; one rising to 100 or more, or NaN, keeps -1 and is
      // rejected.
      if (0.1 * fnorm1 < fnorm) actred = 1.0 - (fnorm1 / fnorm) * (fnorm1 / fnorm);
      // norm_js has to return the squared length of J times p, as it is divided by fnorm squared.
      const double t1 = problem.norm_js(p.data()) / (fnorm * fnorm);
      const double t2 = par * pnorm * pnorm / (fnorm * fnorm);
      const double prered = t1 + 2.0 * t2;
      const double dirder = -(t1 + t2);
      ratio = prered != 0.0 ? actred / prered : 0.0;
      lm_kernels::update_step_bound(ratio, actred, dirder, 0.1 * fnorm1 >= fnorm, pnorm, delta, par);

      if (ratio >= 1e-4) {
        std::copy(trial.begin(), trial.end(), x.begin());
        xnorm = scaled_norm(diag, x.data(), n);
        std::copy(trial_f.begin(), trial_f.end(), f.begin());
        fnorm = fnorm1;
        ++iterations;
      }

      info = lm_kernels::convergence_status(actred, prered, ratio, delta, xnorm, ftol, xtol);
      if (info != lm_status::running) return;

      info = lm_kernels::stall_status(evaluations >= max_evaluations, actred, prered, ratio, delta, xnorm, gnorm);
      if (info != lm_status::running) return;
    } while (ratio < 1e-4);
  }
}

}  // namespace kelbo_pmt
