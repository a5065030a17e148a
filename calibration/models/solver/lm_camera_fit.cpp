#include "calibration/models/solver/lm_camera_fit.h"

#include "calibration/models/solver/camera_point_functions.h"

#include <cmath>

namespace kelbo_pmt {

std::uint32_t lm_camera_fit::unknown_count(std::int32_t variant) {
  switch (variant) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 6;
    case 5: return 4;
    default: return 0;
  }
}

void lm_camera_fit::begin(std::uint32_t pair_count, double cx, double cy, double fx, double fy, const double* initial,
                          std::int32_t variant) {
  residuals_.assign(2 * static_cast<std::size_t>(pair_count), 0.0);
  pairs_.resize(pair_count);
  centre_[0] = cx;
  centre_[1] = cy;
  focal_[0] = fx;
  focal_[1] = fy;
  // Entries the variant does not fit stay 0, so that no stale value
  // reaches a chromatic model fitted without them.
  unknowns_.fill(0.0);
  for (std::uint32_t i = 0; i < unknown_count(variant); ++i) unknowns_[i] = initial[i];
  variant_ = variant;
}

void lm_camera_fit::run(std::uint32_t max_iterations) {
  // Non-finite input would run the solver to its evaluation limit and hand
  // NaN to the profile; a zero focal length cannot normalise a point.
  bool finite = std::isfinite(centre_[0]) && std::isfinite(centre_[1]) && std::isfinite(focal_[0]) &&
                std::isfinite(focal_[1]) && focal_[0] != 0.0 && focal_[1] != 0.0;
  for (double u : unknowns_) finite = finite && std::isfinite(u);
  for (const point_pair& p : pairs_)
    finite = finite && std::isfinite(p.source_x) && std::isfinite(p.source_y) && std::isfinite(p.target_x) &&
             std::isfinite(p.target_y);
  if (!finite) {
    failed_ = true;
    return;
  }

  const auto m = static_cast<std::uint32_t>(residuals_.size());
  optimization::levenberg_marquardt<lm_camera_fit> sized(m, unknown_count());
  solver_.swap(sized);
  solver_.solve(*this, unknowns_.data(), residuals_.begin(), max_iterations);

  // Statuses 9 and above are failures; 5 means the evaluation limit ended
  // the run before it converged, which is no solution either.
  if (!optimization::lm_status::is_converged(solver_.status())) failed_ = true;
  for (double u : unknowns_) failed_ = failed_ || !std::isfinite(u);
  for (double r : residuals_) failed_ = failed_ || !std::isfinite(r);
}

namespace {

// Variant 5's coefficients (k1, p1, p2) in the radial-tangential order
// k1, k2, p1, p2, k3.
std::array<double, 5> radial1_tangential(const double* k) { return {k[0], 0.0, k[1], k[2], 0.0}; }

void distort(std::int32_t variant, double x, double y, const double* k, double* out) {
  switch (variant) {
    case 1: distort_radial1(x, y, k, out); break;
    case 2: distort_radial2(x, y, k, out); break;
    case 3: distort_radial3(x, y, k, out); break;
    case 4: distort_radial_tangential(x, y, k, out); break;
    case 5: distort_radial_tangential(x, y, radial1_tangential(k).data(), out); break;
    default:
      out[0] = x;
      out[1] = y;
      break;
  }
}

}  // namespace

void lm_camera_fit::pair_residual(std::size_t k, const double* u, double* r) const {
  const point_pair& p = pairs_[k];
  const double x = (p.source_x - centre_[0]) / focal_[0];
  const double y = (p.source_y - centre_[1]) / focal_[1];
  double D[2];
  distort(variant_, x, y, u + 1, D);
  const double s = u[0];
  r[0] = (D[0] * s) * focal_[0] + centre_[0] - p.target_x;
  r[1] = (D[1] * s) * focal_[1] + centre_[1] - p.target_y;
}

void lm_camera_fit::fill_jacobian(const double* u, optimization::jacobian_view J) const {
  const double s = u[0];
  const double* k = u + 1;
  const std::size_t count = unknown_count() - 1;
  for (std::size_t i = 0; i < pairs_.size(); ++i) {
    const point_pair& p = pairs_[i];
    const double x = (p.source_x - centre_[0]) / focal_[0];
    const double y = (p.source_y - centre_[1]) / focal_[1];
    double D[2];
    distort(variant_, x, y, k, D);
    double* row_u = J.row(2 * i);
    double* row_v = J.row(2 * i + 1);
    row_u[0] = D[0] * focal_[0];
    row_v[0] = D[1] * focal_[1];
    if (count == 0) continue;
    // The coefficient derivatives go straight into the two rows and are
    // scaled there.
    switch (variant_) {
      case 1: distort_radial1_derivatives(x, y, k, nullptr, 0, row_u + 1, J.stride); break;
      case 2: distort_radial2_derivatives(x, y, k, nullptr, 0, row_u + 1, J.stride); break;
      case 3: distort_radial3_derivatives(x, y, k, nullptr, 0, row_u + 1, J.stride); break;
      case 5: {
        double full[10];
        distort_radial_tangential_derivatives(x, y, radial1_tangential(k).data(), nullptr, 0, full, 5);
        static constexpr std::size_t kColumn[3] = {0, 2, 3};
        for (std::size_t c = 0; c < 3; ++c) {
          row_u[1 + c] = full[kColumn[c]];
          row_v[1 + c] = full[5 + kColumn[c]];
        }
        break;
      }
      default: distort_radial_tangential_derivatives(x, y, k, nullptr, 0, row_u + 1, J.stride); break;
    }
    for (std::size_t c = 1; c <= count; ++c) {
      row_u[c] *= s * focal_[0];
      row_v[c] *= s * focal_[1];
    }
  }
}

void lm_camera_fit::update_unknown(const double* u, const double* step, double* out) const {
  for (std::uint32_t i = 0; i < unknown_count(); ++i) out[i] = u[i] + step[i];
}

void lm_camera_fit::print_message(const char* text) const {
  trace_ += text;
  trace_ += '\n';
}

void lm_camera_fit::print_progress(const char* text) const { trace_ += text; }

}  // namespace kelbo_pmt
