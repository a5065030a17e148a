#pragma once
// Trust-region Levenberg-Marquardt driver (MINPACK's LMDER with its LMPAR
// step, scaling mode 1) that never forms the Jacobian: every linear-algebra
// operation is a call on the problem, which keeps the Jacobian in sparse
// blocks and solves through a Schur complement.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelbo_pmt {

class sparse_lm_problem {
 public:
  virtual ~sparse_lm_problem() = default;
  virtual std::size_t unknown_count() const = 0;
  virtual std::size_t residual_count() const = 0;
  // Residuals at x (x becomes the current parameters).
  virtual void evaluate(const double* x, double* f) = 0;
  // Jacobian at x and its normal equations; f are the residuals at x.
  virtual void jacobian(const double* x, const double* f) = 0;
  virtual void column_norms(double* c) = 0;
  // g = J^T f
  virtual void gradient(const double* f, double* g) = 0;
  // out = x combined with the step p (rotations compose).
  virtual void step_add(const double* x, const double* p, double* out) = 0;
  // |J p|^2
  virtual double norm_js(const double* p) = 0;
  // Diagonal added to J^T J in the following solves.
  virtual void set_damping(const double* d) = 0;
  virtual void solve(const double* b, double* out) = 0;
  // v^T (J^T J + diag d)^-1 v
  virtual double quad_form(const double* v) = 0;
  virtual bool full_rank() const = 0;
  virtual bool failed() const = 0;
};

// Euclidean norm as a plain sum of squares.
double euclidean_norm(std::size_t count, const double* values);

class sparse_lm_driver {
 public:
  // Minimises |f|^2 over x. Returns false without doing anything when the
  // views do not match the problem or there are fewer residuals than
  // unknowns, and false when the problem failed during the run.
  bool run(sparse_lm_problem& problem, std::span<double> x, std::span<double> f);

  double xtol = 1e-8;
  std::uint32_t max_evaluations = 0;
  double ftol = 1e-10;
  double gtol = 1e-5;
  std::uint32_t evaluations = 0;
  std::uint32_t jacobian_evaluations = 0;
  std::int32_t iterations = 0;
  // One of lm_status's 1 to 8 after a run; 0 when it stopped because the
  // problem failed.
  std::int32_t info = 0;

 private:
  void minimize(sparse_lm_problem& problem, std::span<double> x, std::span<double> f);
  void lm_parameter(sparse_lm_problem& problem, const std::vector<double>& diag, const std::vector<double>& g,
                    double delta, double& par, std::vector<double>& step);

  std::vector<double> zero_;
  std::vector<double> damping_;
  std::vector<double> weighted_;
};

}  // namespace kelbo_pmt
