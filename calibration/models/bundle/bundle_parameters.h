#pragma once
// Camera records of the bundle adjuster and the routines that move them and
// the per-image poses in and out of the flat parameter vector, plus the
// fisheye projection and small 3 x 3 helpers of the pose estimate.

#include <cstddef>

namespace kelbo_pmt {

// Rectilinear camera: focal (fx, fy), centre (cx, cy), then k1, k2, k3 for
// the radial kinds or k1, k2, p1, p2, k3 for the decentring kinds 32..35
// (34 and 35 hold k3 at 0).
struct rectilinear_camera {
  double focal[2] = {0, 0};
  double centre[2] = {0, 0};
  double coefficients[5] = {0, 0, 0, 0, 0};
};

// Fisheye camera: k1, k2 of the angle polynomial, centre, focal.
struct fisheye_camera {
  double coefficients[2] = {0, 0};
  double centre[2] = {0, 0};
  double focal[2] = {0, 0};
};

// Kinds the adjuster accepts: rectilinear 14..19, 22..27, 32..35; fisheye 0..5.
bool is_supported_kind(const rectilinear_camera&, int kind);
bool is_supported_kind(const fisheye_camera&, int kind);
// Free shared camera parameters of a kind (0 for an unknown kind).
int camera_param_count(const rectilinear_camera&, int kind);
int camera_param_count(const fisheye_camera&, int kind);
// Per-image intrinsics a kind adds to each image block.
int image_intrinsic_count(const rectilinear_camera&, int kind);
inline int image_intrinsic_count(const fisheye_camera&, int) { return 0; }

// Camera block: focal, centre, coefficients as the kind frees them. Both
// return the position after the values.
double* pack_camera(const rectilinear_camera& camera, int kind, double* out);
double* pack_camera(const fisheye_camera& camera, int kind, double* out);
const double* unpack_camera(const double* in, int kind, rectilinear_camera& camera);
const double* unpack_camera(const double* in, int kind, fisheye_camera& camera);

// Makes an image's own camera record agree with the shared one (and with the
// image's own intrinsics at `in`); returns the position after those.
const double* refresh_intrinsics(const rectilinear_camera& camera, int kind, const double* in,
                                 rectilinear_camera& image);
const double* refresh_intrinsics(const fisheye_camera& camera, int kind, const double* in, fisheye_camera& image);

// Count-driven packing of the rectilinear kinds other than the decentring ones.
struct intrinsic_counts {
  int focal;
  int centre;
  int coefficients;
};
intrinsic_counts shared_intrinsic_counts(int kind);
intrinsic_counts own_intrinsic_counts(int kind);
double* pack_focal_centre(const double* focal, const double* centre, int kind, double* p);
double* pack_camera_by_counts(const double* focal, const double* centre, const double* coefficients, int kind,
                              double* p);
const double* unpack_camera_by_counts(const double* p, int kind, double* focal, double* centre, double* coefficients);
double* pack_image_intrinsics(const double* focal, const double* centre, const double* coefficients, int kind,
                              double* p);
const double* merge_image_intrinsics(const double* shared_focal, const double* shared_centre,
                                     const double* shared_coefficients, const double* p, int kind, double* focal,
                                     double* centre, double* coefficients);

// Rodrigues' formula: R (row-major) of the rotation vector w; dR, when not
// null, receives the 9 x 3 derivative of R's entries by w.
void rotation_from_vector(const double* w, double* R, double* dR);
// (cos a cos b, cos a sin b, sin a)
void direction_from_angles(double a, double b, double* out);

// Fisheye mapping of a normalised point; points within 0.001 of the axis in
// both coordinates pass unchanged.
void fisheye_distort0(double x, double y, double* out);
void fisheye_distort1(double x, double y, double k1, double* out);
void fisheye_distort2(double x, double y, double k1, double k2, double* out);
void apply_intrinsics(double fx, double fy, double cx, double cy, double x, double y, double* out);
void project_fisheye(const fisheye_camera& camera, int kind, double x, double y, double* u, double* v);
// dpoint: 2 x 2 by (x, y), row stride 2. camera_block: two rows with the
// given stride, columns focal(s), centre, coefficients. Either may be null.
void project_fisheye_derivatives(const fisheye_camera& camera, int kind, double x, double y, double* dpoint,
                                 double* camera_block, std::size_t stride);
// The fisheye point function under the name the chart calibration uses.
inline void fisheye_point_map(const fisheye_camera& camera, int kind, double x, double y, double* u, double* v) {
  project_fisheye(camera, kind, x, y, u, v);
}

// 3 x 3 helpers (row-major). mat3_inverse refuses a singular or non-finite
// matrix: it returns false and leaves `out` untouched.
bool mat3_inverse(const double* a, double* out);
double vector_norm(const double* v, std::size_t n);
void vector_divide(double* v, std::size_t n, double divisor);
void matrix_set_column(double* data, std::size_t rows, std::size_t stride, std::size_t column, const double* v);
void matrix_get_column(const double* data, std::size_t rows, std::size_t stride, std::size_t column, double* v);
void vec3_cross(const double* a, const double* b, double* out);

}  // namespace kelbo_pmt
