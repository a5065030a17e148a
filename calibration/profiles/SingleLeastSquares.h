#pragma once

// Least squares in single precision for the vignetting fit: a residual
// function interface and the trust-region Levenberg-Marquardt driver
// (Moré's lmder, with forward differences when the function has no
// Jacobian) carried out in 32-bit floats. The double-precision driver of
// the geometric fits is the primary template; the float driver is its
// specialisation with its own, simpler calling convention.

#include <cstdint>
#include <vector>

#include "calibration/models/models/dense_matrix.h"
#include "calibration/models/solver/levenberg_marquardt.h"

namespace kelbo_pmt::optimization {

template <class T>
class least_squares_function {
 public:
  least_squares_function(int32_t unknowns, int32_t residuals, bool hasJacobian)
      : n_(unknowns), m_(residuals), has_jacobian_(hasJacobian) {}
  virtual ~least_squares_function() = default;

  // Writes the m residuals at x (both vectors already sized).
  virtual void residuals(const std::vector<T>& x, std::vector<T>& out) = 0;
  // Writes the m x n Jacobian at x; residuals hold f(x). Only called when
  // the function declares one.
  virtual void jacobian(const std::vector<T>& /*x*/, const std::vector<T>& /*residuals*/,
                        basic_dense_matrix<T>& /*out*/) {}

  int32_t unknowns() const { return n_; }
  int32_t residual_count() const { return m_; }
  bool has_jacobian() const { return has_jacobian_; }
  bool failed() const { return failure_; }
  void set_failed(bool failed = true) { failure_ = failed; }

 protected:
  int32_t n_;
  int32_t m_;
  bool has_jacobian_;
  bool failure_ = false;
};

template <>
class levenberg_marquardt<float> {
 public:
  // Statuses after a run: 1 to 8 mean what lm_status gives them (relative
  // reduction within ftol, step within xtol, both, gradient below gtol,
  // evaluation limit, the first three at machine precision); beyond them
  // this driver has its own two.
  enum status_code : int32_t {
    running = lm_status::running,
    reduction_converged = lm_status::reduction_converged,
    step_converged = lm_status::step_converged,
    reduction_and_step_converged = lm_status::reduction_and_step_converged,
    gradient_orthogonal = lm_status::gradient_orthogonal,
    evaluation_limit = lm_status::evaluation_limit,
    reduction_tolerance_too_small = lm_status::reduction_tolerance_too_small,
    step_tolerance_too_small = lm_status::step_tolerance_too_small,
    gradient_tolerance_too_small = lm_status::gradient_tolerance_too_small,
    // The function failed, or gave a non-finite residual at an accepted
    // point or a non-finite Jacobian.
    function_failed = 9,
    bad_sizes = 10,
  };
  static constexpr int32_t kFunctionFailed = function_failed;
  static constexpr int32_t kBadSizes = bad_sizes;

  levenberg_marquardt() = default;

  // Minimises the sum of squares from x. False on a size mismatch (x
  // untouched), on m < n, or when the function failed; x and residuals
  // then hold the last accepted point. Reaching the evaluation limit is
  // not a failure.
  bool Run(least_squares_function<float>& function, std::vector<float>& x, std::vector<float>& residuals);

  double xtol = 0.0;
  int32_t max_evaluations = 0;
  double ftol = 0.0;
  double gtol = 0.0;
  double epsfcn = 0.0;
  int32_t function_evaluations = 0;
  int32_t jacobian_evaluations = 0;
  int32_t iterations = 0;
  int32_t status = 0;
  // Step bound set from the first Jacobian, before the first trial step.
  float initial_step_bound = 0.0f;
};

}  // namespace kelbo_pmt::optimization
