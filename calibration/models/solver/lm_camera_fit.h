#pragma once

// Lateral chromatic aberration of one colour channel against green.
//
// A green corner position is normalised with the green camera (centre,
// focal lengths), distorted by a radial (variants 4 and 5: radial-tangential)
// polynomial, scaled by a free factor s and mapped back with the same
// camera; the fit makes that land on the same corner in the red or blue
// channel. Constructing the object runs the whole fit.
//
//   variant  unknowns                     distortion
//   0        s                            none
//   1        s, k1                        distort_radial1
//   2        s, k1, k2                    distort_radial2
//   3        s, k1, k2, k3                distort_radial3
//   4        s, k1, k2, p1, p2, k3        distort_radial_tangential
//   5        s, k1, p1, p2                distort_radial_tangential, k2 = k3 = 0
//
// Variant 5 is the narrowest one with decentring terms: over the radii a
// chart covers the higher radial terms trade with s, so a channel whose
// corners need p1, p2 but not k2, k3 keeps a much tighter scale with it.
//
// The fit fails (has_failed) for a variant outside 0..5, non-finite or
// degenerate input (a zero focal length), fewer residuals than unknowns,
// a solve that ends without converging (evaluation or iteration limit),
// a non-finite result, or any exception. Nothing escapes the constructor.

#include "calibration/models/solver/levenberg_marquardt.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelbo_pmt {

class lm_camera_fit {
 public:
  // Accepts iterators to points with .x/.y members or [0]/[1] elements.
  // initial: the first unknown_count(variant) start values are read.
  template <class SourceIt, class TargetIt>
  lm_camera_fit(std::uint32_t pair_count, SourceIt source, TargetIt target, double cx, double cy, double fx, double fy,
                const double* initial, std::int32_t variant, std::uint32_t max_iterations);

  lm_camera_fit(const lm_camera_fit&) = delete;
  lm_camera_fit& operator=(const lm_camera_fit&) = delete;

  // Number of unknowns of a variant, 0 for an unknown variant.
  static std::uint32_t unknown_count(std::int32_t variant);

  bool has_failed() const { return failed_; }
  // s and the variant's coefficients first; entries past unknown_count()
  // are 0.
  const std::array<double, 6>& unknowns() const { return unknowns_; }
  std::uint32_t unknown_count() const { return unknown_count(variant_); }
  std::uint32_t residual_count() const { return static_cast<std::uint32_t>(residuals_.size()); }
  const std::vector<double>& residuals() const { return residuals_; }
  // Status of the solver run, 0 when it never ran.
  std::int32_t solver_status() const { return solver_.status(); }
  // The solver's account of the run (start and final error, the cost at
  // each step), for a caller that logs it: the fit itself prints nothing,
  // since a program's standard output may carry its results.
  const std::string& trace() const { return trace_; }

  // --- Solver hooks ---------------------------------------------------------
  template <class Out>
  void compute_cost(const double* u, Out out) const {
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
      double r[2];
      pair_residual(k, u, r);
      out[2 * k] = r[0];
      out[2 * k + 1] = r[1];
    }
  }
  template <class ResidualIt>
  void compute_jacobian(const double* u, ResidualIt, optimization::jacobian_view J) const {
    fill_jacobian(u, J);
  }
  void update_unknown(const double* u, const double* step, double* out) const;
  void monitor_progress(std::uint32_t) const {}
  bool has_jacobian() const { return true; }
  void print_message(const char* text) const;
  void print_progress(const char* text) const;

 private:
  struct point_pair {
    double source_x, source_y, target_x, target_y;
  };

  template <class It>
  static double coordinate_x(const It& it) {
    if constexpr (requires { (*it).x; })
      return static_cast<double>((*it).x);
    else
      return static_cast<double>((*it)[0]);
  }
  template <class It>
  static double coordinate_y(const It& it) {
    if constexpr (requires { (*it).y; })
      return static_cast<double>((*it).y);
    else
      return static_cast<double>((*it)[1]);
  }

  void begin(std::uint32_t pair_count, double cx, double cy, double fx, double fy, const double* initial,
             std::int32_t variant);
  void run(std::uint32_t max_iterations);
  void pair_residual(std::size_t k, const double* u, double* r) const;
  void fill_jacobian(const double* u, optimization::jacobian_view J) const;

  std::vector<point_pair> pairs_;
  double centre_[2] = {0.0, 0.0};
  double focal_[2] = {0.0, 0.0};
  std::array<double, 6> unknowns_{};
  std::int32_t variant_ = -1;
  optimization::levenberg_marquardt<lm_camera_fit> solver_;
  std::vector<double> residuals_;
  bool failed_ = false;
  mutable std::string trace_;
};

template <class SourceIt, class TargetIt>
lm_camera_fit::lm_camera_fit(std::uint32_t pair_count, SourceIt source, TargetIt target, double cx, double cy,
                             double fx, double fy, const double* initial, std::int32_t variant,
                             std::uint32_t max_iterations) {
  if (variant < 0 || variant > 5) {
    failed_ = true;
    return;
  }
  try {
    begin(pair_count, cx, cy, fx, fy, initial, variant);
    for (std::uint32_t k = 0; k < pair_count; ++k, ++source, ++target)
      pairs_[k] = {coordinate_x(source), coordinate_y(source), coordinate_x(target), coordinate_y(target)};
    run(max_iterations);
  } catch (...) {
    failed_ = true;
  }
}

}  // namespace kelbo_pmt
