/*
 * Maps normalised camera points through lens distortion and a camera's focal lengths and centre to
 * image coordinates, and computes the analytic derivatives of that mapping. For a projection, the
 * kind code selects a branch, the branch selects a number of distortion terms, and the matching
 * primitive yields a distorted point that is then scaled and shifted. Derivatives follow the same
 * branches, but the primitive's local blocks are first built in small stack arrays and then scaled
 * into the caller's Jacobian rows. Nothing is kept between calls, so results depend on the
 * arguments alone. The fisheye derivatives and the 3 x 3 matrix helpers stand apart from the kind
 * dispatch.
 */
#include "calibration/models/solver/camera_point_functions.h"

#include <cmath>

namespace kelbo_pmt {

namespace {

// R = 1 + r2 (k1 + r2 (k2 + r2 k3)) and dR/dr2, for one to three terms.
struct radial_poly {
  // The factor itself, which multiplies x and y.
  double value;
  // Derivative by r2, not by r; the chain rule through r2 = x^2 + y^2 supplies the factors 2x and
  // 2y where it is used.
  double slope;
};

inline radial_poly radial_terms(double r2, double k1, double k2, double k3) {
  return {1.0 + r2 * (k1 + r2 * (k2 + r2 * k3)), k1 + r2 * (2.0 * k2 + r2 * 3.0 * k3)};
}

// Both values are computed by the caller before the call, so out may be the same storage as the
// input point.
inline void write_pair(double* out, double a, double b) {
  if (out) {
    out[0] = a;
    out[1] = b;
  }
}

// Product rule on (x R, y R): the diagonal gets R plus 2x^2 or 2y^2 times the slope. Both
// off-diagonal entries equal 2xy times the slope, hence the shared value. A stride above 2 leaves
// the entries between the rows untouched.
void radial_point_derivative(double x, double y, const radial_poly& R, double* d, std::size_t stride) {
  if (!d) return;
  const double cross = 2.0 * x * y * R.slope;
  d[0] = R.value + 2.0 * x * x * R.slope;
  d[1] = cross;
  d[stride] = cross;
  d[stride + 1] = R.value + 2.0 * y * y * R.slope;
}

// Coefficient derivative rows of the radial primitives: x r2^i and y r2^i.
void radial_coef_derivative(double x, double y, int count, double* d, std::size_t stride) {
  if (!d) return;
  const double r2 = x * x + y * y;
  // Starts at r2, not at 1, because the constant term of R has no coefficient. Column i therefore
  // holds the power i + 1 of r2: for x = 1, y = 1 the x row reads 2, 4, 8.
  double p = r2;
  for (int i = 0; i < count; ++i) {
    d[i] = x * p;
    d[stride + i] = y * p;
    p *= r2;
  }
}

// The count sets only how many coefficient columns are written. The point block depends on k1, k2
// and k3 alone, so a caller with fewer terms must pass zeros for the rest.
void radial_derivatives(double x, double y, double k1, double k2, double k3, int count, double* dpoint,
                        std::size_t point_stride, double* dcoef, std::size_t coef_stride) {
  const radial_poly R = radial_terms(x * x + y * y, k1, k2, k3);
  radial_point_derivative(x, y, R, dpoint, point_stride);
  radial_coef_derivative(x, y, count, dcoef, coef_stride);
}

// Evaluates the primitive with `count` radial terms (5 = radial-tangential).
void distort_by_count(int count, double x, double y, const double* k, double* out) {
  // The default branch takes any count other than 1 to 3 and reads five coefficients from k, so a
  // new count needs its own case here and in derivatives_by_count.
  switch (count) {
    case 1: distort_radial1(x, y, k, out); break;
    case 2: distort_radial2(x, y, k, out); break;
    case 3: distort_radial3(x, y, k, out); break;
    default: distort_radial_tangential(x, y, k, out); break;
  }
}

// Must choose the same primitive as distort_by_count for every count, otherwise the Jacobian would
// belong to a different function than the residuals.
void derivatives_by_count(int count, double x, double y, const double* k, double* dpoint, std::size_t point_stride,
                          double* dcoef, std::size_t coef_stride) {
  switch (count) {
    case 1: distort_radial1_derivatives(x, y, k, dpoint, point_stride, dcoef, coef_stride); break;
    case 2: distort_radial2_derivatives(x, y, k, dpoint, point_stride, dcoef, coef_stride); break;
    case 3: distort_radial3_derivatives(x, y, k, dpoint, point_stride, dcoef, coef_stride); break;
    default: distort_radial_tangential_derivatives(x, y, k, dpoint, point_stride, dcoef, coef_stride); break;
  }
}

// Shared body of the per-kind derivative functions: the primitive's local
// derivatives, scaled by the focal lengths and placed in the kind's columns.
// The first `columns` of the primitive's coefficients are free (all of them
// by default).
void place_derivatives(const double* focal, int count, bool one_focal, bool centre, double x, double y,
                       const double* coef, double* dpoint, std::size_t point_stride, double* camera2,
                       std::size_t camera2_stride, int columns = -1) {
  // The distorted point is needed as well as its derivatives: since u = fu Dx + cx, the derivative
  // by the focal length is Dx itself.
  double D[2];
  double dp[4];
  // Two rows of at most five coefficients. The stride is count, so the second row starts at dc +
  // count, not at a fixed offset of 5.
  double dc[10];
  distort_by_count(count, x, y, coef, D);
  derivatives_by_count(count, x, y, coef, dp, 2, dc, static_cast<std::size_t>(count));

  const double fu = focal[0];
  // With one focal length the second entry of focal is not read, and fx scales both rows.
  const double fv = one_focal ? focal[0] : focal[1];
  if (dpoint) {
    dpoint[0] = fu * dp[0];
    dpoint[1] = fu * dp[1];
    dpoint[point_stride] = fv * dp[2];
    dpoint[point_stride + 1] = fv * dp[3];
  }
  if (!camera2) return;
  double* u = camera2;
  double* v = camera2 + camera2_stride;
  std::size_t col = 0;
  // A shared focal length affects u and v, so its single column is filled in both rows. Two focal
  // lengths give a diagonal 2 x 2 block, whose zeros are written explicitly because the caller's
  // buffer need not be cleared.
  if (one_focal) {
    u[col] = D[0];
    v[col] = D[1];
    ++col;
  } else {
    u[0] = D[0];
    u[1] = 0.0;
    v[0] = 0.0;
    v[1] = D[1];
    col = 2;
  }
  // A fixed centre gets no columns at all, and the coefficients move left. Kind 15 gives f, cx,
  // cy, k1, while kind 27 gives f, k1.
  if (centre) {
    u[col] = 1.0;
    u[col + 1] = 0.0;
    v[col] = 0.0;
    v[col + 1] = 1.0;
    col += 2;
  }
  // Dropping columns works only from the tail. For kinds 34 and 35, count is 5 and columns is 4,
  // which leaves out k3 because it is last in the order k1, k2, p1, p2, k3.
  const std::size_t free = static_cast<std::size_t>(columns < 0 ? count : columns);
  scale_row(dc, free, fu, u + col);
  scale_row(dc + count, free, fv, v + col);
}

// The centre is added even for kinds that do not free it; being fixed only removes its derivative
// columns. u and v are tested separately, so one coordinate can be asked for alone.
void project_by_count(const double* focal, const double* centre, const double* coef, int count, bool one_focal,
                      double x, double y, double* u, double* v) {
  double D[2];
  distort_by_count(count, x, y, coef, D);
  if (u) *u = focal[0] * D[0] + centre[0];
  if (v) *v = (one_focal ? focal[0] : focal[1]) * D[1] + centre[1];
}

// Leaves out 16 and 17 although they have radial terms only; the dispatchers send those to the
// blocked functions.
bool is_radial_kind(int kind) {
  return kind == 14 || kind == 15 || kind == 18 || kind == 19 || (kind >= 22 && kind <= 27);
}

// The five terms a decentring kind projects with: 34 and 35 have no k3.
struct decentring_terms {
  double k[5];
  decentring_terms(const double* coef, int kind) {
    // All five entries are read before the last is zeroed, so coef must point at five readable
    // doubles for kinds 34 and 35 too. The copy leaves the caller's array unchanged.
    for (int i = 0; i < 5; ++i) k[i] = coef[i];
    if (kind >= 34) k[4] = 0;
  }
};

}  // namespace

// ---------------------------------------------------------------------------

void distort_radial1(double x, double y, const double* k, double* out) {
  const double R = radial_terms(x * x + y * y, k[0], 0.0, 0.0).value;
  write_pair(out, R * x, R * y);
}

void distort_radial2(double x, double y, const double* k, double* out) {
  const double R = radial_terms(x * x + y * y, k[0], k[1], 0.0).value;
  write_pair(out, R * x, R * y);
}

void distort_radial2(const double* point, const double* k, double* out) { distort_radial2(point[0], point[1], k, out); }

void distort_radial3(double x, double y, const double* k, double* out) {
  const double R = radial_terms(x * x + y * y, k[0], k[1], k[2]).value;
  write_pair(out, R * x, R * y);
}

// The third radial coefficient sits at k[4], after p1 and p2, so this array is not interchangeable
// with that of distort_radial3. With x = 1, y = 0, p2 = 0.01 and the rest zero, Dx = 1 + 0.01 (1 +
// 2) = 1.03 and Dy = 0.
void distort_radial_tangential(double x, double y, const double* k, double* out) {
  const double r2 = x * x + y * y;
  const double R = radial_terms(r2, k[0], k[1], k[4]).value;
  const double p1 = k[2], p2 = k[3];
  write_pair(out, x * R + 2.0 * p1 * x * y + p2 * (r2 + 2.0 * x * x),
             y * R + p1 * (r2 + 2.0 * y * y) + 2.0 * p2 * x * y);
}

void distort_radial1_derivatives(double x, double y, const double* k, double* dpoint, std::size_t point_stride,
                                 double* dcoef, std::size_t coef_stride) {
  radial_derivatives(x, y, k[0], 0.0, 0.0, 1, dpoint, point_stride, dcoef, coef_stride);
}

void distort_radial2_derivatives(double x, double y, const double* k, double* dpoint, std::size_t point_stride,
                                 double* dcoef, std::size_t coef_stride) {
  radial_derivatives(x, y, k[0], k[1], 0.0, 2, dpoint, point_stride, dcoef, coef_stride);
}

void distort_radial2_derivatives(const double* point, const double* k, double* dpoint, std::size_t point_stride,
                                 double* dcoef, std::size_t coef_stride) {
  distort_radial2_derivatives(point[0], point[1], k, dpoint, point_stride, dcoef, coef_stride);
}

void distort_radial3_derivatives(double x, double y, const double* k, double* dpoint, std::size_t point_stride,
                                 double* dcoef, std::size_t coef_stride) {
  radial_derivatives(x, y, k[0], k[1], k[2], 3, dpoint, point_stride, dcoef, coef_stride);
}

void distort_radial_tangential_derivatives(double x, double y, const double* k, double* dpoint,
                                           std::size_t point_stride, double* dcoef, std::size_t coef_stride) {
  const double r2 = x * x + y * y;
  const radial_poly R = radial_terms(r2, k[0], k[1], k[4]);
  const double p1 = k[2], p2 = k[3];
  if (dpoint) {
    // One value serves both off-diagonal entries: dDx/dy and dDy/dx each come to 2xy times the
    // slope plus 2 p1 x + 2 p2 y. The 6 in the diagonal entries is the derivative of r2 + 2x^2 by
    // x, which is 2x + 4x, and likewise for y.
    const double cross = 2.0 * x * y * R.slope + 2.0 * p1 * x + 2.0 * p2 * y;
    dpoint[0] = R.value + 2.0 * x * x * R.slope + 2.0 * p1 * y + 6.0 * p2 * x;
    dpoint[1] = cross;
    dpoint[point_stride] = cross;
    dpoint[point_stride + 1] = R.value + 2.0 * y * y * R.slope + 6.0 * p1 * y + 2.0 * p2 * x;
  }
  if (dcoef) {
    // The mapping is linear in its coefficients, so these columns do not depend on k. Their order
    // has to match k, with the r2^3 term in column 4.
    const double r4 = r2 * r2;
    double* u = dcoef;
    double* v = dcoef + coef_stride;
    u[0] = x * r2;
    u[1] = x * r4;
    u[2] = 2.0 * x * y;
    u[3] = r2 + 2.0 * x * x;
    u[4] = x * r4 * r2;
    v[0] = y * r2;
    v[1] = y * r4;
    v[2] = r2 + 2.0 * y * y;
    v[3] = 2.0 * x * y;
    v[4] = y * r4 * r2;
  }
}

// ---------------------------------------------------------------------------

namespace {

// Shared fisheye derivative body for up to two coefficients.
void fisheye_derivatives(double x, double y, int count, double k1, double k2, bool want_point, double* dpoint,
                         bool want_coef, double* dcoef) {
  // Keeps r away from zero, since the formulas below divide by r and r2. Both tests must hold: the
  // point (0.001, 0) already takes the full path.
  if (std::fabs(x) < 0.001 && std::fabs(y) < 0.001) {
    if (want_point && dpoint) mat_identity<2>(dpoint);
    // The identity does not depend on k1 or k2. All four entries are cleared whatever the count,
    // so the block must hold four doubles even with one coefficient.
    if (want_coef && dcoef)
      for (int i = 0; i < 4; ++i) dcoef[i] = 0.0;
    return;
  }
  const double r2 = x * x + y * y;
  const double r = std::sqrt(r2);
  const double t = std::atan(r);
  const double t2 = t * t;
  const double g = t * (1.0 + t2 * (k1 + t2 * k2));
  if (want_point && dpoint) {
    // The Jacobian has two principal gains: a = g / r across the radius and u = g'(t) / (1 + r2)
    // along it, where 1 / (1 + r2) is the derivative of atan(r). The entries below blend them by
    // direction. At (1, 0) with no coefficients, u = 0.5 and a = pi / 4, so the block is diagonal
    // with 0.5 and about 0.785.
    const double a = g / r;
    const double gp = 1.0 + t2 * (3.0 * k1 + t2 * 5.0 * k2);
    const double u = gp / (1.0 + r2);
    dpoint[0] = (x * x * u + y * y * a) / r2;
    dpoint[1] = dpoint[2] = (u - a) * x * y / r2;
    dpoint[3] = (y * y * u + x * x * a) / r2;
  }
  if (want_coef && dcoef) {
    const double t3r = t2 * t / r;
    const double t5r = t3r * t2;
    dcoef[0] = t3r * x;
    dcoef[2] = t3r * y;
    // With one coefficient, the second column is left as the caller had it on this path.
    if (count > 1) {
      dcoef[1] = t5r * x;
      dcoef[3] = t5r * y;
    }
  }
}

}  // namespace

void fisheye_distort0_derivatives(double x, double y, bool want_point, double* dpoint) {
  fisheye_derivatives(x, y, 0, 0.0, 0.0, want_point, dpoint, false, nullptr);
}

void fisheye_distort1_derivatives(double x, double y, double k1, bool want_point, double* dpoint, bool want_coef,
                                  double* dcoef) {
  fisheye_derivatives(x, y, 1, k1, 0.0, want_point, dpoint, want_coef, dcoef);
}

void fisheye_distort2_derivatives(double x, double y, double k1, double k2, bool want_point, double* dpoint,
                                  bool want_coef, double* dcoef) {
  fisheye_derivatives(x, y, 2, k1, k2, want_point, dpoint, want_coef, dcoef);
}

// ---------------------------------------------------------------------------

int rectilinear_kind_coefficient_count(int kind) {
  // Counts the free coefficients, which is not always the number of terms evaluated: kinds 34 and
  // 35 answer 4 but are projected with five terms.
  switch (kind) {
    case 14:
    case 15:
    case 26:
    case 27: return 1;
    case 16:
    case 17:
    case 24:
    case 25: return 2;
    case 18:
    case 19:
    case 22:
    case 23: return 3;
    case 32:
    case 33: return 5;
    case 34:
    case 35: return 4;
    default: return 0;
  }
}

bool rectilinear_kind_has_decentring(int kind) { return kind >= 32 && kind <= 35; }

// The count test makes unknown odd kinds answer false: 15 gives true, 21 gives false. The
// projection functions test only the parity.
bool rectilinear_kind_has_one_focal(int kind) { return rectilinear_kind_coefficient_count(kind) > 0 && kind % 2 == 1; }

bool rectilinear_kind_has_centre(int kind) {
  return (kind >= 14 && kind <= 19) || rectilinear_kind_has_decentring(kind);
}

// Has to agree with the columns place_derivatives writes, since this is the width of the camera
// block. Kind 14 gives 2 + 2 + 1 = 5, kind 27 gives 1 + 0 + 1 = 2, and kind 34 gives 2 + 2 + 4 =
// 8.
int rectilinear_kind_camera_param_count(int kind) {
  const int count = rectilinear_kind_coefficient_count(kind);
  if (count == 0) return 0;
  return (rectilinear_kind_has_one_focal(kind) ? 1 : 2) + (rectilinear_kind_has_centre(kind) ? 2 : 0) + count;
}

void project_radial(const double* focal, const double* centre, const double* coef, int kind, double x, double y,
                    double* u, double* v) {
  int count = rectilinear_kind_coefficient_count(kind);
  // Not reached through project_rectilinear, whose radial kinds have one to three terms. A direct
  // call with another kind is evaluated with three terms and then reads three coefficients.
  if (count < 1 || count > 3) count = 3;
  project_by_count(focal, centre, coef, count, kind % 2 != 0, x, y, u, v);
}

void project_radial_tangential(const double* focal, const double* centre, const double* coef, int kind, double x,
                               double y, double* u, double* v) {
  const decentring_terms terms(coef, kind);
  project_by_count(focal, centre, terms.k, 5, kind % 2 != 0, x, y, u, v);
}

void project_blocked(const double* focal, const double* centre, const double* coef, int, double x, double y, double* u,
                     double* v) {
  // Always two radial terms and fx, fy as stored, whatever the kind.
  project_by_count(focal, centre, coef, 2, false, x, y, u, v);
}

void project_radial_derivatives(const double* focal, const double* centre, const double* coef, int kind, double x,
                                double y, double* dpoint, std::size_t point_stride, double*, std::size_t,
                                double* camera2, std::size_t camera2_stride) {
  (void)centre;  // the centre is additive: it has no part in any derivative
  int count = rectilinear_kind_coefficient_count(kind);
  if (count < 1 || count > 3) count = 3;
  place_derivatives(focal, count, kind % 2 != 0, rectilinear_kind_has_centre(kind), x, y, coef, dpoint, point_stride,
                    camera2, camera2_stride);
}

void project_radial_tangential_derivatives(const double* focal, const double* centre, const double* coef, int kind,
                                           double x, double y, double* dpoint, std::size_t point_stride, double*,
                                           std::size_t, double* camera2, std::size_t camera2_stride) {
  (void)centre;
  const decentring_terms terms(coef, kind);
  // Evaluates five terms but places only the kind's free ones, so 32 and 33 get a k3 column and 34
  // and 35 do not.
  place_derivatives(focal, 5, kind % 2 != 0, true, x, y, terms.k, dpoint, point_stride, camera2, camera2_stride,
                    rectilinear_kind_coefficient_count(kind));
}

void project_blocked_derivatives(const double* focal, const double* centre, const double* coef, int kind, double x,
                                 double y, double* dpoint, std::size_t point_stride, double*, std::size_t,
                                 double* camera2, std::size_t camera2_stride) {
  (void)centre;
  // The kinds that reach here (16, 17) free the centre; odd kinds carry one
  // focal length, which the derivative uses for both rows.
  place_derivatives(focal, 2, kind % 2 != 0, true, x, y, coef, dpoint, point_stride, camera2, camera2_stride);
}

void project_rectilinear(const double* focal, const double* centre, const double* coef, int kind, double x, double y,
                         double* u, double* v) {
  // The tests and their order must stay the same as in project_rectilinear_derivatives, so that
  // value and derivative of a kind come from the same branch. Unknown kinds are not refused but
  // end in the last branch.
  if (is_radial_kind(kind))
    project_radial(focal, centre, coef, kind, x, y, u, v);
  else if (rectilinear_kind_has_decentring(kind))
    project_radial_tangential(focal, centre, coef, kind, x, y, u, v);
  else
    project_blocked(focal, centre, coef, kind, x, y, u, v);
}

void project_rectilinear_derivatives(const double* focal, const double* centre, const double* coef, int kind, double x,
                                     double y, double* dpoint, std::size_t point_stride, double* camera1,
                                     std::size_t camera1_stride, double* camera2, std::size_t camera2_stride) {
  if (is_radial_kind(kind))
    project_radial_derivatives(focal, centre, coef, kind, x, y, dpoint, point_stride, camera1, camera1_stride, camera2,
                               camera2_stride);
  else if (rectilinear_kind_has_decentring(kind))
    project_radial_tangential_derivatives(focal, centre, coef, kind, x, y, dpoint, point_stride, camera1,
                                          camera1_stride, camera2, camera2_stride);
  else
    project_blocked_derivatives(focal, centre, coef, kind, x, y, dpoint, point_stride, camera1, camera1_stride, camera2,
                                camera2_stride);
}

// ---------------------------------------------------------------------------

void mat3_multiply(const double* a, const double* b, double* out) {
  // Writing straight into out would overwrite elements that later sums still read when out is a or
  // b.
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  // Through a local copy so that out may alias a or b.
  for (int i = 0; i < 9; ++i) out[i] = r[i];
}

// The inputs are copied to locals first, so out may be a itself. Dividing the result by
// sym3_determinant gives the inverse when that is not zero: for diag(2, 3, 4) the adjugate is
// diag(12, 8, 6) and the determinant 24, giving diag(1/2, 1/3, 1/4).
void sym3_adjugate(const double* a, double* out) {
  const double a00 = a[0], a01 = a[1], a02 = a[2], a11 = a[4], a12 = a[5], a22 = a[8];
  const double c00 = a11 * a22 - a12 * a12;
  const double c01 = a02 * a12 - a01 * a22;
  const double c02 = a01 * a12 - a02 * a11;
  const double c11 = a00 * a22 - a02 * a02;
  const double c12 = a01 * a02 - a00 * a12;
  const double c22 = a00 * a11 - a01 * a01;
  // clang-format off
  out[0] = c00; out[1] = c01; out[2] = c02;
  out[3] = c01; out[4] = c11; out[5] = c12;
  out[6] = c02; out[7] = c12; out[8] = c22;
  // clang-format on
}

// Expands along the first row with the same cofactors c00, c01 and c02 that sym3_adjugate
// computes; their signs are already included, hence the plain sums.
double sym3_determinant(const double* a) {
  const double a00 = a[0], a01 = a[1], a02 = a[2], a11 = a[4], a12 = a[5], a22 = a[8];
  return a00 * (a11 * a22 - a12 * a12) + a01 * (a02 * a12 - a01 * a22) + a02 * (a01 * a12 - a02 * a11);
}

// There is no test for a zero depth, so p[2] must be nonzero for a finite result. Working in place
// is possible because p[2] is not written.
void perspective_divide(const double* p, double* out) {
  out[0] = p[0] / p[2];
  out[1] = p[1] / p[2];
}

}  // namespace kelbo_pmt
