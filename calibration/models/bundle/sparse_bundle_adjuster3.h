#pragma once
// Sparse bundle adjuster: refines one shared camera, a pose per image and
// optional free points and directions by Levenberg-Marquardt over the sparse
// Jacobian, eliminating the points through a Schur complement and solving
// the camera-and-image system by its Cholesky factor (LAPACK's DGELSS when
// it is close to singular).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "calibration/models/bundle/bundle_problem.h"
#include "calibration/models/bundle/sparse_lm_driver.h"

namespace kelbo_pmt {

template <class Camera>
class sparse_bundle_adjuster3 : public sparse_lm_problem {
 public:
  // Runs the whole adjustment unless `optimise` is false (then the adjuster
  // is only set up, for inspection). Never throws: every failure sets failed.
  sparse_bundle_adjuster3(const bundle_problem<Camera>& problem, bool analytic_jacobian, bool optimise = true);

  const Camera& camera() const { return camera_; }
  std::int32_t kind() const { return kind_; }
  const std::vector<bundle_image<Camera>>& images() const { return images_; }
  const std::vector<double>& x() const { return x_; }
  const std::vector<double>& residuals() const { return residuals_; }
  std::size_t reduced_size() const { return h_; }
  std::uint32_t reduced_rank() const { return reduced_rank_; }
  const sparse_lm_driver& driver() const { return driver_; }

  // The Jacobian blocks laid out as a dense m x n matrix (row-major), for
  // checks; call after jacobian().
  std::vector<double> dense_jacobian() const;
  void set_analytic_jacobian(bool analytic) { analytic_jacobian_ = analytic; }

  // sparse_lm_problem
  std::size_t unknown_count() const override { return n_; }
  std::size_t residual_count() const override { return m_; }
  void evaluate(const double* x, double* f) override;
  void jacobian(const double* x, const double* f) override;
  void column_norms(double* c) override;
  void gradient(const double* f, double* g) override;
  void step_add(const double* x, const double* s, double* out) override;
  double norm_js(const double* s) override;
  void set_damping(const double* d) override;
  void solve(const double* b, double* y) override;
  double quad_form(const double* v) override;
  bool full_rank() const override { return reduced_rank_ == h_; }
  bool failed() const override { return failed_; }

 private:
  enum obs_kind : std::uint8_t { free_point, fixed_point, free_direction, fixed_direction };
  struct obs_ref {
    obs_kind kind;
    std::uint32_t image;
    std::uint32_t index;  // among all points (free first) or all directions
    std::uint32_t slot;   // among the free-point or free-direction observations
  };

  void size_problem(const bundle_problem<Camera>& problem);
  void load_initial_values(const bundle_problem<Camera>& problem);
  void setup_secondary_variables();

  void pack_image(const bundle_image<Camera>& image, double* out) const;
  void unpack_image(const double* in, bundle_image<Camera>& image) const;
  void image_step_add(std::uint32_t i, const double* x, const double* s, double* out) const;
  void set_from_x(const double* x);
  // Whether free points or directions tie the images together (and fill
  // the blocks of the reduced system between them).
  bool coupled() const { return n_free_points_ != 0 || n_free_directions_ != 0; }

  const double* point_of(const obs_ref& o) const;
  void residual(const obs_ref& o, const double* point, const double* observed, double* r);
  void derivatives(const obs_ref& o, double* camera_rows, double* image_rows, double* point_block);
  void jacobian_forward_difference(const double* x, const double* f);
  void accumulate_normal_equations();
  bool solve_reduced_system(double* r);

  double* image_jac(std::uint32_t i) { return jac_image_.data() + image_jac_offset_[i]; }
  const double* image_jac(std::uint32_t i) const { return jac_image_.data() + image_jac_offset_[i]; }

  Camera camera_;
  std::int32_t kind_ = 0;
  std::vector<bundle_image<Camera>> images_;
  bool analytic_jacobian_ = true;
  bool failed_ = false;

  std::uint32_t n_images_ = 0, n_free_points_ = 0, n_fixed_points_ = 0, n_free_directions_ = 0, n_fixed_directions_ = 0;
  std::vector<std::uint32_t> obs_free_point_count_, obs_fixed_point_count_, obs_free_direction_count_,
      obs_fixed_direction_count_;
  std::uint32_t n_obs_free_points_ = 0, n_obs_fixed_points_ = 0, n_obs_free_directions_ = 0,
                n_obs_fixed_directions_ = 0;
  std::uint32_t n_camera_params_ = 0, n_image_params_ = 0;
  std::vector<std::uint32_t> image_param_count_, image_offset_, own_count_;
  std::size_t n_ = 0, m_ = 0, h_ = 0, q_ = 0;
  std::size_t points_offset_ = 0, x_directions_offset_ = 0, all_directions_offset_ = 0;

  std::vector<double> x_, all_params_, observed_, residuals_, scratch_residuals_;
  std::vector<obs_ref> obs_;
  std::vector<std::uint32_t> image_first_obs_;                      // n_images + 1 entries
  std::vector<std::uint32_t> free_point_obs_, free_direction_obs_;  // slot -> observation

  // Jacobian blocks and normal equations.
  std::vector<double> jac_camera_, jac_image_, jac_free3_, jac_free2_;
  std::vector<std::size_t> image_jac_offset_, u_ii_offset_, w_3i_offset_, w_2i_offset_;
  std::vector<double> U_cc_, U_ic_, U_ii_, W_3c_, W_3i_, W_2c_, W_2i_, V_3_, V_2_, S_, Y_3c_, Y_2c_, Y_3i_, Y_2i_,
      Vinv_3_, Vinv_2_, scratch_n_, tmp1_, tmp2_;
  // The step's camera and image entries, each twice, for norm_js.
  std::vector<double> norm_js_pairs_;
  std::vector<double> lapack_rhs_, lapack_singular_, lapack_matrix_, lapack_work_;
  std::uint32_t reduced_rank_ = 0;
  // Whether lapack_matrix_ holds the (transposed) Cholesky factor of the
  // current S_.
  enum class factor_state : std::uint8_t { unknown, factored, singular };
  factor_state factor_ = factor_state::unknown;

  sparse_lm_driver driver_;
};

extern template class sparse_bundle_adjuster3<rectilinear_camera>;
extern template class sparse_bundle_adjuster3<fisheye_camera>;

}  // namespace kelbo_pmt
