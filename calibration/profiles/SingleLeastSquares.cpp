/*
 * Minimises the sum of squares of a function's residuals in 32-bit floats by damped Gauss-Newton
 * steps kept inside a trust region. After one evaluation at the start, each outer pass builds a
 * Jacobian, factorises it in place and tests the gradient, and the inner loop then tries steps
 * until one is accepted or a status ends the run. The scratch arrays live in one Work object that
 * all the kernels share, so the order matters: the factors overwrite the Jacobian, and later
 * kernels read what earlier ones left there.
 */
#include "calibration/profiles/SingleLeastSquares.h"

#include "calibration/models/solver/lm_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace kelbo_pmt::optimization {

namespace {

using Function = least_squares_function<float>;

// Plain sum of squares: the fit has always taken its norms this way.
float Norm(const float* v, size_t count) { return lm_kernels::norm(v, count); }

// Work storage of one run; freed when the run ends.
struct Work {
  // Everything is sized by the unknowns except the matrix and wa4, which takes a whole residual
  // vector.
  Work(size_t m, size_t n)
      : m(m),
        n(n),
        a(uint32_t(m), uint32_t(n)),
        pivots(n),
        diag(n),
        acnorm(n),
        rdiag(n),
        qtf(n),
        step(n),
        wa1(n),
        wa2(n),
        wa3(n),
        wa4(m) {}

  // Refers to the same storage as a.data(), so an entry written here is what the kernels read.
  float& R(size_t i, size_t j) { return a(uint32_t(i), uint32_t(j)); }

  size_t m, n;
  basic_dense_matrix<float> a;  // Jacobian, then its QR factors
  std::vector<size_t> pivots;
  std::vector<float> diag, acnorm, rdiag, qtf, step, wa1, wa2, wa3, wa4;
};

// The kernels shared with the double driver, on this run's storage.
void QrFactorise(Work& w) {
  lm_kernels::qr_factorise(w.a.data(), w.m, w.n, w.pivots.data(), w.rdiag.data(), w.acnorm.data(), w.wa1.data());
}

// The Levenberg-Marquardt parameter for the bound delta; the step goes to
// w.step. Expects R's diagonal back on a's diagonal.
void LmParameter(Work& w, float delta, float& par) {
  // The parameter par goes in and out: it carries over from one trial step to the next and across
  // outer passes.
  lm_kernels::damping_parameter(w.a.data(), w.n, w.pivots.data(), w.diag.data(), w.qtf.data(), delta, par,
                                w.step.data(), w.wa1.data(), w.wa2.data(), w.wa3.data());
}

}  // namespace

bool levenberg_marquardt<float>::Run(Function& function, std::vector<float>& x, std::vector<float>& fvec) {
  const int32_t n32 = function.unknowns(), m32 = function.residual_count();
  // At least as many residuals as unknowns are needed, so 3 unknowns with 2 residuals are refused.
  // The counters and tolerances of an earlier run are still unchanged here.
  if (n32 < 0 || m32 < 0 || x.size() != size_t(n32) || fvec.size() != size_t(m32) || m32 < n32 || n32 == 0) {
    status = bad_sizes;
    return false;
  }
  const size_t n = size_t(n32), m = size_t(m32);

  // The settings are assigned on every run, so values a caller stored in these fields do not
  // count. With 3 unknowns the limit is 1200 evaluations, and those spent on forward differences
  // count too.
  xtol = 1e-8;
  max_evaluations = 400 * n32;
  ftol = 0.01 * xtol;
  gtol = 1e-5;
  epsfcn = 1e-5;
  function_evaluations = 0;
  jacobian_evaluations = 0;
  iterations = 0;
  status = running;
  initial_step_bound = 0.0f;

  const float fxtol = float(xtol), fftol = float(ftol), fgtol = float(gtol);
  const float fepsfcn = float(epsfcn);

  Work w(m, n);
  std::vector<float> trial(n), trialResiduals(m);

  auto failed = [&]() {
    status = function_failed;
    return false;
  };

  function.residuals(x, fvec);
  ++function_evaluations;
  if (function.failed()) return failed();
  float fnorm = Norm(fvec.data(), m);
  // Every later test would pass vacuously on NaN.
  if (!std::isfinite(fnorm)) return failed();

  float par = 0.0f, xnorm = 0.0f, delta = 0.0f;
  bool first = true;

  for (;;) {
    if (function.has_jacobian()) {
      function.jacobian(x, fvec, w.a);
      ++jacobian_evaluations;
      if (function.failed()) return failed();
    } else {
      // Column j from a step of epsfcn * |x_j| (epsfcn itself at 0).
      for (size_t j = 0; j < n; ++j) {
        const float saved = x[j];
        // The step is relative: x_j = 200 gives h = 0.002, and a residual that moves from 1.0 to
        // 1.004 over it gives a slope of 2.
        float h = fepsfcn * std::fabs(saved);
        if (h == 0.0f) h = fepsfcn;
        x[j] = saved + h;
        function.residuals(x, w.wa4);
        ++function_evaluations;
        // Restored before the failure test, so that x is the accepted point again even when the
        // run ends here.
        x[j] = saved;
        if (function.failed()) return failed();
        for (size_t i = 0; i < m; ++i) w.R(i, j) = (w.wa4[i] - fvec[i]) / h;
      }
    }
    if (!lm_kernels::all_finite(w.a.data(), m * n)) return failed();

    QrFactorise(w);

    if (first) {
      for (size_t j = 0; j < n; ++j) {
        // A zero column means the unknown has no effect at this point; the scale 1 keeps its
        // diagonal entry from being zero.
        w.diag[j] = w.acnorm[j] != 0.0f ? w.acnorm[j] : 1.0f;
        w.wa3[j] = w.diag[j] * x[j];
      }
      xnorm = Norm(w.wa3.data(), n);
      delta = lm_kernels::initial_step_bound(xnorm);
      initial_step_bound = delta;
    }

    // Q^T f; R's diagonal goes back into a.
    lm_kernels::apply_qt(w.a.data(), m, n, w.rdiag.data(), fvec.data(), w.wa4.data(), w.qtf.data());
    const float gnorm = lm_kernels::gradient_norm(w.a.data(), n, w.pivots.data(), w.acnorm.data(), w.qtf.data(), fnorm);
    if (gnorm < fgtol) {
      status = gradient_orthogonal;
      break;
    }

    // Scales only grow: a column norm that falls from 5 to 3 leaves 5. The first pass has just set
    // them from these same norms.
    if (!first)
      for (size_t j = 0; j < n; ++j) w.diag[j] = std::max(w.diag[j], w.acnorm[j]);

    float ratio = 0.0f;
    do {
      LmParameter(w, delta, par);
      for (size_t j = 0; j < n; ++j) {
        // The kernel's solution has the opposite sign to the move, so it is flipped before use.
        w.step[j] = -w.step[j];
        trial[j] = x[j] + w.step[j];
        w.wa3[j] = w.diag[j] * w.step[j];
      }
      const float pnorm = Norm(w.wa3.data(), n);
      // The first bound is a guess from the size of x; a shorter scaled step pulls it in, say from
      // 100 to 12.
      if (first) delta = std::min(delta, pnorm);

      function.residuals(trial, trialResiduals);
      ++function_evaluations;
      if (function.failed()) return failed();
      const float fnorm1 = Norm(trialResiduals.data(), m);

      // A non-finite trial norm fails every comparison below, so the
      // step counts as a bad one and is rejected.
      float actual = -1.0f;
      // Relative drop of the squared norm: from 10 to 8 gives 1 - 0.64 = 0.36. A norm ten times
      // larger or more keeps -1.
      if (0.1f * fnorm1 < fnorm) actual = 1.0f - (fnorm1 / fnorm) * (fnorm1 / fnorm);

      float predicted = 0.0f, slope = 0.0f;
      lm_kernels::predicted_reduction(static_cast<const float*>(w.a.data()), n, w.pivots.data(),
                                      static_cast<const float*>(w.step.data()), par, pnorm, fnorm, w.wa3.data(),
                                      predicted, slope);
      // No predicted gain gives the ratio 0, which rejects the step and avoids a division by zero.
      ratio = predicted != 0.0f ? actual / predicted : 0.0f;
      lm_kernels::update_step_bound(ratio, actual, slope, 0.1f * fnorm1 >= fnorm, pnorm, delta, par);

      // Only here do x, fvec and fnorm change, and they change together; a rejected step leaves
      // them at the last accepted point.
      if (ratio >= 1e-4f) {
        for (size_t j = 0; j < n; ++j) {
          x[j] = trial[j];
          w.wa2[j] = w.diag[j] * x[j];
        }
        fvec = trialResiduals;
        xnorm = Norm(w.wa2.data(), n);
        fnorm = fnorm1;
        ++iterations;
      }

      // Tested before the evaluation limit, so a run that converges on its last allowed evaluation
      // reports convergence.
      status = lm_kernels::convergence_status(actual, predicted, ratio, delta, xnorm, fftol, fxtol);
      if (status != running) break;

      status = lm_kernels::stall_status(function_evaluations >= max_evaluations, actual, predicted, ratio, delta, xnorm,
                                        gnorm);
      if (status != running) break;
    } while (ratio < 1e-4f);

    // The breaks above leave only the inner loop; this one ends the run.
    if (status != running) break;
    first = false;
  }
  return !function.failed();
}

}  // namespace kelbo_pmt::optimization
