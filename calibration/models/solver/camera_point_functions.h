#pragma once

// Image points of normalised camera coordinates, with analytic derivatives.
//
// A normalised point (x, y) is a direction divided by its depth. The
// distortion primitives map it to a distorted normalised point (Dx, Dy);
// the per-kind point functions apply a camera's focal lengths and centre on
// top. Every output pointer may be null, and a null output is skipped.
// Blocks are row-major with an explicit row stride.
//
// Camera kinds of the rectilinear point functions (which intrinsics are
// free): odd kinds have one focal length f (stored as fx), even kinds two.
//   14/15 k1, 16/17 k1 k2, 18/19 k1 k2 k3                    centre free
//   22/23 k1 k2 k3, 24/25 k1 k2, 26/27 k1                    centre fixed
//   32/33 k1 k2 p1 p2 k3                                     centre free
//   34/35 k1 k2 p1 p2 (k3 held at 0)                         centre free
// Kinds 16 and 17 go through the blocked functions, which always use two
// radial terms and read fx and fy as stored.

#include <cstddef>

namespace kelbo_pmt {

// ---------------------------------------------------------------------------
// Distortion primitives. out receives (Dx, Dy).

void distort_radial1(double x, double y, const double* k, double* out);
void distort_radial2(double x, double y, const double* k, double* out);
void distort_radial2(const double* point, const double* k, double* out);
void distort_radial3(double x, double y, const double* k, double* out);
// k = (k1, k2, p1, p2, k3)
void distort_radial_tangential(double x, double y, const double* k, double* out);

// Derivatives of the primitives. dpoint: 2 x 2 (rows Dx, Dy; columns x, y).
// dcoef: 2 rows, one column per coefficient in the primitive's order.
void distort_radial1_derivatives(double x, double y, const double* k, double* dpoint, std::size_t point_stride,
                                 double* dcoef, std::size_t coef_stride);
void distort_radial2_derivatives(double x, double y, const double* k, double* dpoint, std::size_t point_stride,
                                 double* dcoef, std::size_t coef_stride);
void distort_radial2_derivatives(const double* point, const double* k, double* dpoint, std::size_t point_stride,
                                 double* dcoef, std::size_t coef_stride);
void distort_radial3_derivatives(double x, double y, const double* k, double* dpoint, std::size_t point_stride,
                                 double* dcoef, std::size_t coef_stride);
void distort_radial_tangential_derivatives(double x, double y, const double* k, double* dpoint,
                                           std::size_t point_stride, double* dcoef, std::size_t coef_stride);

// Derivatives of the fisheye mapping (x, y) -> (g(t) / r) (x, y) with
// r = |(x, y)|, t = atan(r), g(t) = t (1 + k1 t^2 + k2 t^4) (as many terms as
// coefficients). Within 0.001 of the axis in both coordinates (strictly) the
// mapping is the identity. Outputs are 2 x 2 with row stride 2; the
// coefficient block has column i for coefficient i.
void fisheye_distort0_derivatives(double x, double y, bool want_point, double* dpoint);
void fisheye_distort1_derivatives(double x, double y, double k1, bool want_point, double* dpoint, bool want_coef,
                                  double* dcoef);
void fisheye_distort2_derivatives(double x, double y, double k1, double k2, bool want_point, double* dpoint,
                                  bool want_coef, double* dcoef);

// ---------------------------------------------------------------------------
// Per-kind rectilinear point functions. focal = (fx, fy), centre = (cx, cy),
// coef = the kind's coefficients in order.

void project_radial(const double* focal, const double* centre, const double* coef, int kind, double x, double y,
                    double* u, double* v);
void project_radial_tangential(const double* focal, const double* centre, const double* coef, int kind, double x,
                               double y, double* u, double* v);
void project_blocked(const double* focal, const double* centre, const double* coef, int kind, double x, double y,
                     double* u, double* v);

// dpoint: 2 x 2 derivative of (u, v) by (x, y). camera2: two rows (u, v) of
// derivatives by the kind's camera parameters: focal length(s), centre when
// free, then the coefficients. camera1 (the per-image block) is not written
// for any of these kinds.
void project_radial_derivatives(const double* focal, const double* centre, const double* coef, int kind, double x,
                                double y, double* dpoint, std::size_t point_stride, double* camera1,
                                std::size_t camera1_stride, double* camera2, std::size_t camera2_stride);
void project_radial_tangential_derivatives(const double* focal, const double* centre, const double* coef, int kind,
                                           double x, double y, double* dpoint, std::size_t point_stride,
                                           double* camera1, std::size_t camera1_stride, double* camera2,
                                           std::size_t camera2_stride);
void project_blocked_derivatives(const double* focal, const double* centre, const double* coef, int kind, double x,
                                 double y, double* dpoint, std::size_t point_stride, double* camera1,
                                 std::size_t camera1_stride, double* camera2, std::size_t camera2_stride);

// Dispatch by kind: 14, 15, 18, 19, 22..27 radial; 32..35 radial-tangential;
// any other kind blocked.
void project_rectilinear(const double* focal, const double* centre, const double* coef, int kind, double x, double y,
                         double* u, double* v);
void project_rectilinear_derivatives(const double* focal, const double* centre, const double* coef, int kind, double x,
                                     double y, double* dpoint, std::size_t point_stride, double* camera1,
                                     std::size_t camera1_stride, double* camera2, std::size_t camera2_stride);

// What a rectilinear kind makes free. Unknown kinds answer 0 / false.
int rectilinear_kind_coefficient_count(int kind);
bool rectilinear_kind_has_one_focal(int kind);
bool rectilinear_kind_has_centre(int kind);
// The kinds of k1, k2, p1, p2 (and k3 for 32, 33): 32..35.
bool rectilinear_kind_has_decentring(int kind);
// Columns of the camera block: focal lengths, centre, coefficients.
int rectilinear_kind_camera_param_count(int kind);

// ---------------------------------------------------------------------------
// 3 x 3 operations, row-major (element (r, c) at 3r + c).

void mat3_multiply(const double* a, const double* b, double* out);
// Adjugate and determinant of a symmetric matrix; only the upper triangle
// is read.
void sym3_adjugate(const double* a, double* out);
double sym3_determinant(const double* a);
// (x / z, y / z) of a 3-vector.
void perspective_divide(const double* p, double* out);

// ---------------------------------------------------------------------------
// Small helpers of the adjuster's inner loops.

template <std::size_t N>
inline void mat_identity(double* out, std::size_t stride = N) {
  for (std::size_t r = 0; r < N; ++r)
    for (std::size_t c = 0; c < N; ++c) out[r * stride + c] = r == c ? 1.0 : 0.0;
}

// out[i] = f * row[i] for n entries: a row of coefficient derivatives
// scaled by a focal length into a Jacobian row.
inline void scale_row(const double* row, std::size_t n, double f, double* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = f * row[i];
}

}  // namespace kelbo_pmt
