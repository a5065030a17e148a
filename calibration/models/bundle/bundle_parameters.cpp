/*
 * Moves camera values between their records and a flat parameter vector, and supplies the
 * rotation, fisheye and small matrix arithmetic that goes with it. A kind number decides which
 * values are free: counts_of tabulates this for the plain rectilinear kinds, the decentring kinds
 * ask the rectilinear_kind_ helpers, and the fisheye kinds compute it. Parameter count, pack,
 * unpack and the derivative columns must agree on one order, focal then centre then coefficients,
 * or values land in the wrong slots. The pack and unpack routines return the advanced pointer, so
 * the next block can start where the last one ended.
 */
#include "calibration/models/bundle/bundle_parameters.h"

#include <cmath>

#include "calibration/models/solver/camera_point_functions.h"

namespace kelbo_pmt {

namespace {

// For a given kind each group (focal, centre, coefficients) is non-zero in at most one of the two
// members, so a value is either shared by all images or owned by each, never both.
struct kind_counts {
  intrinsic_counts shared;
  intrinsic_counts own;
};

// Shared and per-image counts of the rectilinear kinds 0..31 (the
// decentring kinds 32..35 have fixed layouts of their own).
kind_counts counts_of(int kind) {
  // Each row reads {focal, centre, coefficients}, shared first and then per image. Kind 12, for
  // example, shares the centre while each image has two focal lengths and two coefficients of its
  // own.
  switch (kind) {
    case 0: return {{0, 0, 0}, {2, 2, 0}};
    case 1: return {{0, 0, 0}, {1, 2, 0}};
    case 2: return {{0, 2, 0}, {2, 0, 0}};
    case 3: return {{0, 2, 0}, {1, 0, 0}};
    case 4: return {{2, 2, 0}, {0, 0, 0}};
    case 5: return {{1, 2, 0}, {0, 0, 0}};
    case 6: return {{0, 0, 0}, {2, 0, 0}};
    case 7: return {{0, 0, 0}, {1, 0, 0}};
    case 8: return {{2, 0, 0}, {0, 0, 0}};
    case 9: return {{1, 0, 0}, {0, 0, 0}};
    case 10: return {{0, 0, 0}, {2, 2, 2}};
    case 11: return {{0, 0, 0}, {1, 2, 2}};
    case 12: return {{0, 2, 0}, {2, 0, 2}};
    case 13: return {{0, 2, 0}, {1, 0, 2}};
    case 14: return {{2, 2, 1}, {0, 0, 0}};
    case 15: return {{1, 2, 1}, {0, 0, 0}};
    case 16: return {{2, 2, 2}, {0, 0, 0}};
    case 17: return {{1, 2, 2}, {0, 0, 0}};
    case 18: return {{2, 2, 3}, {0, 0, 0}};
    case 19: return {{1, 2, 3}, {0, 0, 0}};
    case 20: return {{0, 0, 0}, {2, 0, 2}};
    case 21: return {{0, 0, 0}, {1, 0, 2}};
    case 22: return {{2, 0, 3}, {0, 0, 0}};
    case 23: return {{1, 0, 3}, {0, 0, 0}};
    case 24: return {{2, 0, 2}, {0, 0, 0}};
    case 25: return {{1, 0, 2}, {0, 0, 0}};
    case 26: return {{2, 0, 1}, {0, 0, 0}};
    case 27: return {{1, 0, 1}, {0, 0, 0}};
    case 28: return {{0, 0, 2}, {2, 0, 0}};
    case 29: return {{0, 0, 2}, {1, 0, 0}};
    case 30: return {{0, 0, 2}, {2, 2, 0}};
    case 31: return {{0, 0, 2}, {1, 2, 0}};
    // Unknown kinds get zero counts, so the count-driven routines move nothing. The decentring
    // kinds would end up here too, which is why callers test for them first.
    default: return {{0, 0, 0}, {0, 0, 0}};
  }
}

int sum(const intrinsic_counts& c) { return c.focal + c.centre + c.coefficients; }

// Kinds 0 and 3 have no radial term, 1 and 4 have one, 2 and 5 have two.
int fisheye_coefficient_count(int kind) { return kind % 3; }
bool fisheye_two_focal(int kind) { return kind >= 3; }

}  // namespace

// The accepted kinds share all their intrinsics: the rows 14 to 19 and 22 to 27 have empty
// per-image counts, and the decentring kinds report none.
bool is_supported_kind(const rectilinear_camera&, int kind) {
  return (kind >= 14 && kind <= 19) || (kind >= 22 && kind <= 27) || rectilinear_kind_has_decentring(kind);
}

bool is_supported_kind(const fisheye_camera&, int kind) { return kind >= 0 && kind <= 5; }

int camera_param_count(const rectilinear_camera&, int kind) {
  if (rectilinear_kind_has_decentring(kind)) return rectilinear_kind_camera_param_count(kind);
  return sum(counts_of(kind).shared);
}

int camera_param_count(const fisheye_camera&, int kind) {
  // Without this test an out-of-range kind would still yield a plausible count, such as 5 for kind
  // 7.
  if (kind < 0 || kind > 5) return 0;
  // The 3 stands for one focal length and the two centre coordinates. Kind 5 gives 3 + 1 + 2 = 6,
  // kind 1 gives 3 + 0 + 1 = 4.
  return 3 + (fisheye_two_focal(kind) ? 1 : 0) + fisheye_coefficient_count(kind);
}

int image_intrinsic_count(const rectilinear_camera&, int kind) {
  if (rectilinear_kind_has_decentring(kind)) return 0;
  return sum(counts_of(kind).own);
}

intrinsic_counts shared_intrinsic_counts(int kind) { return counts_of(kind).shared; }
intrinsic_counts own_intrinsic_counts(int kind) { return counts_of(kind).own; }

double* pack_focal_centre(const double* focal, const double* centre, int kind, double* p) {
  const intrinsic_counts c = counts_of(kind).shared;
  // With a single focal length just focal[0] is written; unpacking copies it back into both
  // entries.
  for (int i = 0; i < c.focal; ++i) *p++ = focal[i];
  for (int i = 0; i < c.centre; ++i) *p++ = centre[i];
  return p;
}

double* pack_camera_by_counts(const double* focal, const double* centre, const double* coefficients, int kind,
                              double* p) {
  p = pack_focal_centre(focal, centre, kind, p);
  const intrinsic_counts c = counts_of(kind).shared;
  for (int i = 0; i < c.coefficients; ++i) *p++ = coefficients[i];
  return p;
}

// Fields the kind does not free are left as they came in, so the caller's record must already hold
// valid values for them. Kinds 22 to 27, for instance, never touch the centre.
const double* unpack_camera_by_counts(const double* p, int kind, double* focal, double* centre, double* coefficients) {
  const intrinsic_counts c = counts_of(kind).shared;
  if (c.focal == 1) {
    focal[0] = focal[1] = *p++;
  } else if (c.focal == 2) {
    focal[0] = *p++;
    focal[1] = *p++;
  }
  for (int i = 0; i < c.centre; ++i) centre[i] = *p++;
  for (int i = 0; i < c.coefficients; ++i) coefficients[i] = *p++;
  return p;
}

double* pack_image_intrinsics(const double* focal, const double* centre, const double* coefficients, int kind,
                              double* p) {
  const intrinsic_counts c = counts_of(kind).own;
  for (int i = 0; i < c.focal; ++i) *p++ = focal[i];
  for (int i = 0; i < c.centre; ++i) *p++ = centre[i];
  for (int i = 0; i < c.coefficients; ++i) *p++ = coefficients[i];
  return p;
}

// Combines the shared camera with one image's own values at p. For kind 12 the focal pair comes
// from p[0] and p[1], the centre from the shared camera, the coefficients from p[2] and p[3], and
// the result is p + 4. Groups that neither side frees stay unchanged.
const double* merge_image_intrinsics(const double* shared_focal, const double* shared_centre,
                                     const double* shared_coefficients, const double* p, int kind, double* focal,
                                     double* centre, double* coefficients) {
  const kind_counts c = counts_of(kind);
  if (c.shared.focal == 1) {
    focal[0] = focal[1] = shared_focal[0];
  } else if (c.shared.focal == 2) {
    focal[0] = shared_focal[0];
    focal[1] = shared_focal[1];
  }
  if (c.own.focal == 1) {
    focal[0] = focal[1] = p[0];
  } else if (c.own.focal == 2) {
    focal[0] = p[0];
    focal[1] = p[1];
  }
  // Advances even when nothing was read, since the count is then 0; this keeps p at the start of
  // the next group, in the order pack_image_intrinsics wrote them.
  p += c.own.focal;
  for (int i = 0; i < c.shared.centre; ++i) centre[i] = shared_centre[i];
  for (int i = 0; i < c.own.centre; ++i) centre[i] = p[i];
  p += c.own.centre;
  for (int i = 0; i < c.shared.coefficients; ++i) coefficients[i] = shared_coefficients[i];
  for (int i = 0; i < c.own.coefficients; ++i) coefficients[i] = p[i];
  return p + c.own.coefficients;
}

double* pack_camera(const rectilinear_camera& camera, int kind, double* out) {
  if (rectilinear_kind_has_decentring(kind)) {
    *out++ = camera.focal[0];
    // The slot is skipped, not filled with a copy, for one-focal kinds. unpack_camera makes the
    // same test, and the two must change together.
    if (!rectilinear_kind_has_one_focal(kind)) *out++ = camera.focal[1];
    *out++ = camera.centre[0];
    *out++ = camera.centre[1];
    for (int i = 0; i < rectilinear_kind_coefficient_count(kind); ++i) *out++ = camera.coefficients[i];
    return out;
  }
  return pack_camera_by_counts(camera.focal, camera.centre, camera.coefficients, kind, out);
}

const double* unpack_camera(const double* in, int kind, rectilinear_camera& camera) {
  if (rectilinear_kind_has_decentring(kind)) {
    camera.focal[0] = *in++;
    camera.focal[1] = rectilinear_kind_has_one_focal(kind) ? camera.focal[0] : *in++;
    camera.centre[0] = *in++;
    camera.centre[1] = *in++;
    const int terms = rectilinear_kind_coefficient_count(kind);
    for (int i = 0; i < terms; ++i) camera.coefficients[i] = *in++;
    // Clears the coefficients the kind does not carry, so no stale value from an earlier use of
    // the record survives. The count-driven path below does not clear its unused entries.
    for (int i = terms; i < 5; ++i) camera.coefficients[i] = 0;
    return in;
  }
  return unpack_camera_by_counts(in, kind, camera.focal, camera.centre, camera.coefficients);
}

double* pack_camera(const fisheye_camera& camera, int kind, double* out) {
  *out++ = camera.focal[0];
  if (fisheye_two_focal(kind)) *out++ = camera.focal[1];
  *out++ = camera.centre[0];
  *out++ = camera.centre[1];
  for (int i = 0; i < fisheye_coefficient_count(kind); ++i) *out++ = camera.coefficients[i];
  return out;
}

const double* unpack_camera(const double* in, int kind, fisheye_camera& camera) {
  // A single focal length sets fx only; fy stays as it came in.
  camera.focal[0] = *in++;
  if (fisheye_two_focal(kind)) camera.focal[1] = *in++;
  camera.centre[0] = *in++;
  camera.centre[1] = *in++;
  for (int i = 0; i < fisheye_coefficient_count(kind); ++i) camera.coefficients[i] = *in++;
  return in;
}

// Decentring kinds have no per-image values, so the input pointer is returned unmoved; the other
// kinds consume their own values through merge_image_intrinsics.
const double* refresh_intrinsics(const rectilinear_camera& camera, int kind, const double* in,
                                 rectilinear_camera& image) {
  if (rectilinear_kind_has_decentring(kind)) {
    image.focal[0] = camera.focal[0];
    image.focal[1] = rectilinear_kind_has_one_focal(kind) ? camera.focal[0] : camera.focal[1];
    image.centre[0] = camera.centre[0];
    image.centre[1] = camera.centre[1];
    for (int i = 0; i < 5; ++i) image.coefficients[i] = camera.coefficients[i];
    return in;
  }
  return merge_image_intrinsics(camera.focal, camera.centre, camera.coefficients, in, kind, image.focal, image.centre,
                                image.coefficients);
}

// Fisheye images own no intrinsics, so nothing is read at in. For one-focal kinds the image's fy
// is not refreshed, which the projection tolerates because it uses fx for both axes.
const double* refresh_intrinsics(const fisheye_camera& camera, int kind, const double* in, fisheye_camera& image) {
  image.focal[0] = camera.focal[0];
  if (fisheye_two_focal(kind)) image.focal[1] = camera.focal[1];
  image.centre[0] = camera.centre[0];
  image.centre[1] = camera.centre[1];
  for (int i = 0; i < fisheye_coefficient_count(kind); ++i) image.coefficients[i] = camera.coefficients[i];
  return in;
}

// Computes R = I + A K + B K², where K is the cross-product matrix of w and theta its length. For
// w = (0, 0, pi/2), A is 2/pi and B is 4/pi², which gives R[0] = 0, R[1] = -1 and R[3] = 1, a
// quarter turn about z.
void rotation_from_vector(const double* w, double* R, double* dR) {
  const double wx = w[0], wy = w[1], wz = w[2];
  const double theta2 = wx * wx + wy * wy + wz * wz;
  const double theta = std::sqrt(theta2);
  double A, B, C, D;
  // The closed forms divide by theta or its square and would be 0/0 for a zero vector, so the
  // leading series terms take over near zero.
  if (theta < 1e-6) {
    A = 1.0 - theta2 / 6.0;
    B = 0.5 - theta2 / 24.0;
    C = -1.0 / 3.0;
    D = -1.0 / 12.0;
  } else {
    A = std::sin(theta) / theta;
    B = (1.0 - std::cos(theta)) / theta2;
    // C and D are the derivatives of A and B by theta, divided by theta, so that dA/dw_i is C w_i
    // and dB/dw_i is D w_i. Their limits at zero are the -1/3 and -1/12 used above.
    C = (std::cos(theta) - A) / theta2;
    D = (A - 2.0 * B) / theta2;
  }
  const double K[9] = {0, -wz, wy, wz, 0, -wx, -wy, wx, 0};
  double K2[9];
  mat3_multiply(K, K, K2);
  // Entries 0, 4 and 8 are the diagonal, where the identity adds 1.
  for (int e = 0; e < 9; ++e) R[e] = (e % 4 == 0 ? 1.0 : 0.0) + A * K[e] + B * K2[e];
  if (!dR) return;
  // dK / dw_i for i = x, y, z.
  static const double dK[3][9] = {
      {0, 0, 0, 0, 0, -1, 0, 1, 0}, {0, 0, 1, 0, 0, 0, -1, 0, 0}, {0, -1, 0, 1, 0, 0, 0, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    double a[9], b[9];
    mat3_multiply(dK[i], K, a);
    mat3_multiply(K, dK[i], b);
    // Product rule on A K + B K²; a + b is the derivative of K², kept as two products because
    // matrices do not commute. Row e and column i of dR belong to R[e] and w[i].
    for (int e = 0; e < 9; ++e) dR[e * 3 + i] = K[e] * C * w[i] + A * dK[i][e] + K2[e] * D * w[i] + B * (a[e] + b[e]);
  }
}

// The result has unit length for any angles. At a = ±pi/2 the angle b has practically no effect,
// so it cannot be recovered from the direction there.
void direction_from_angles(double a, double b, double* out) {
  out[0] = std::cos(a) * std::cos(b);
  out[1] = std::cos(a) * std::sin(b);
  out[2] = std::sin(a);
}

namespace {

void fisheye_distort(double x, double y, double k1, double k2, double* out) {
  // Avoids 0/0 at r = 0. Inside this small square the coefficients have no effect.
  if (std::fabs(x) < 0.001 && std::fabs(y) < 0.001) {
    out[0] = x;
    out[1] = y;
    return;
  }
  const double r = std::sqrt(x * x + y * y);
  const double t = std::atan(r);
  const double t2 = t * t;
  // The radius r becomes the angle t = atan(r), scaled by 1 + k1 t² + k2 t⁴, and the point keeps
  // its direction. For (1, 0) with k1 = 0.1 and k2 = 0, t is 0.785 and the output is about (0.834,
  // 0).
  const double s = t * (1.0 + t2 * (k1 + k2 * t2));
  out[0] = x * s / r;
  out[1] = y * s / r;
}

}  // namespace

void fisheye_distort0(double x, double y, double* out) { fisheye_distort(x, y, 0.0, 0.0, out); }
void fisheye_distort1(double x, double y, double k1, double* out) { fisheye_distort(x, y, k1, 0.0, out); }
void fisheye_distort2(double x, double y, double k1, double k2, double* out) { fisheye_distort(x, y, k1, k2, out); }

void apply_intrinsics(double fx, double fy, double cx, double cy, double x, double y, double* out) {
  out[0] = fx * x + cx;
  out[1] = fy * y + cy;
}

namespace {

void fisheye_distort_kind(const fisheye_camera& camera, int kind, double x, double y, double* out) {
  switch (fisheye_coefficient_count(kind)) {
    case 0: fisheye_distort0(x, y, out); break;
    case 1: fisheye_distort1(x, y, camera.coefficients[0], out); break;
    default: fisheye_distort2(x, y, camera.coefficients[0], camera.coefficients[1], out); break;
  }
}

}  // namespace

void project_fisheye(const fisheye_camera& camera, int kind, double x, double y, double* u, double* v) {
  double d[2], p[2];
  fisheye_distort_kind(camera, kind, x, y, d);
  const double fx = camera.focal[0];
  // One-focal kinds must not read focal[1], because unpack_camera leaves it unset for them.
  const double fy = fisheye_two_focal(kind) ? camera.focal[1] : fx;
  apply_intrinsics(fx, fy, camera.centre[0], camera.centre[1], d[0], d[1], p);
  *u = p[0];
  *v = p[1];
}

// Chain rule through the distortion and then the intrinsics: J holds the distorted point's
// derivatives by (x, y), and dk those by the coefficients. The camera columns follow the order of
// pack_camera, so stride must be at least camera_param_count for the kind.
void project_fisheye_derivatives(const fisheye_camera& camera, int kind, double x, double y, double* dpoint,
                                 double* camera_block, std::size_t stride) {
  double d[2], J[4] = {1, 0, 0, 1}, dk[4] = {0, 0, 0, 0};
  fisheye_distort_kind(camera, kind, x, y, d);
  const int nk = fisheye_coefficient_count(kind);
  switch (nk) {
    case 0: fisheye_distort0_derivatives(x, y, true, J); break;
    case 1: fisheye_distort1_derivatives(x, y, camera.coefficients[0], true, J, true, dk); break;
    default:
      fisheye_distort2_derivatives(x, y, camera.coefficients[0], camera.coefficients[1], true, J, true, dk);
      break;
  }
  const bool two = fisheye_two_focal(kind);
  const double fx = camera.focal[0];
  const double fy = two ? camera.focal[1] : fx;
  if (dpoint) {
    dpoint[0] = fx * J[0];
    dpoint[1] = fx * J[1];
    dpoint[2] = fy * J[2];
    dpoint[3] = fy * J[3];
  }
  if (!camera_block) return;
  double* ru = camera_block;
  double* rv = camera_block + stride;
  int c = 0;
  if (two) {
    ru[0] = d[0], ru[1] = 0, ru[2] = 1, ru[3] = 0;
    rv[0] = 0, rv[1] = d[1], rv[2] = 0, rv[3] = 1;
    c = 4;
  } else {
    // The single focal length scales both rows, so its column holds the distorted x in the u row
    // and the distorted y in the v row, where the two-focal case has zeros off its own axis.
    ru[0] = d[0], ru[1] = 1, ru[2] = 0;
    rv[0] = d[1], rv[1] = 0, rv[2] = 1;
    c = 3;
  }
  for (int k = 0; k < nk; ++k) {
    // The v row's coefficient derivatives are read from dk[2] onwards, even when the kind has one
    // coefficient.
    ru[c + k] = fx * dk[k];
    rv[c + k] = fy * dk[2 + k];
  }
}

// Divides the adjugate by the determinant; the three cofactors computed first serve both. For
// diag(2, 4, 5) the determinant is 40 and the adjugate diag(20, 10, 8), giving diag(0.5, 0.25,
// 0.2).
bool mat3_inverse(const double* a, double* out) {
  const double c00 = a[4] * a[8] - a[5] * a[7];
  const double c01 = a[5] * a[6] - a[3] * a[8];
  const double c02 = a[3] * a[7] - a[4] * a[6];
  const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
  // The test is for exact zero, so a nearly singular matrix passes unless a quotient below
  // overflows.
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double adj[9] = {c00, a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                         c01, a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                         c02, a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
  double inv[9];
  for (int i = 0; i < 9; ++i) {
    inv[i] = adj[i] / det;
    if (!std::isfinite(inv[i])) return false;
  }
  // Copying after all nine checks keeps out intact on failure and lets out be the same array as a.
  for (int i = 0; i < 9; ++i) out[i] = inv[i];
  return true;
}

// An empty vector gives 0, and entries whose squares overflow give infinity.
double vector_norm(const double* v, std::size_t n) {
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

// The divisor is not checked: a zero turns the entries into infinities or NaN, so a caller
// normalising by vector_norm must exclude a zero vector first.
void vector_divide(double* v, std::size_t n, double divisor) {
  for (std::size_t i = 0; i < n; ++i) v[i] /= divisor;
}

// stride is the distance between rows in doubles and may exceed the matrix width, which allows
// writing into a block of a wider matrix.
void matrix_set_column(double* data, std::size_t rows, std::size_t stride, std::size_t column, const double* v) {
  for (std::size_t r = 0; r < rows; ++r) data[r * stride + column] = v[r];
}

void matrix_get_column(const double* data, std::size_t rows, std::size_t stride, std::size_t column, double* v) {
  for (std::size_t r = 0; r < rows; ++r) v[r] = data[r * stride + column];
}

void vec3_cross(const double* a, const double* b, double* out) {
  // The temporaries let out be the same array as a or b.
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

}  // namespace kelbo_pmt
