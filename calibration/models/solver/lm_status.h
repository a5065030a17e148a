#pragma once

// The statuses a Levenberg-Marquardt run ends with. Every driver (the
// double one, the single-precision one of the vignetting fit and the
// sparse one of the bundle adjuster) ends normally with 1 to 8 in the same
// meaning; what each reports beyond 8 is its own.

#include <cstdint>

namespace kelbo_pmt::optimization::lm_status {

// Plain values so that they compare and store as the 32-bit integers the
// callers keep.
enum code : std::int32_t {
  running = 0,
  reduction_converged = 1,  // actual and predicted reductions within the tolerance
  step_converged = 2,       // the step within the tolerance of the unknowns
  reduction_and_step_converged = 3,
  gradient_orthogonal = 4,  // the residuals orthogonal to every Jacobian column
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

// Statuses 1 to 8 end a run normally; 9 and above are failures of the
// double driver.
constexpr bool is_failure(std::int32_t status) { return status >= iteration_limit; }
// A run that ran out of evaluations ended normally but did not converge.
constexpr bool is_converged(std::int32_t status) {
  return status >= reduction_converged && status <= gradient_tolerance_too_small && status != evaluation_limit;
}

}  // namespace kelbo_pmt::optimization::lm_status
