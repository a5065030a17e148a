#include "calibration/models/models/rotations.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace kelbo_pmt {

void rodrigues_inv(const mat3& R, vec3& v, mat3x9* J) {
  const double tr = R[0] + R[4] + R[8];
  const double c = (tr - 1.0) / 2.0;
  // A little slack above |c| = 1 lets rounding in a product of rotations pass.
  if (c > 1.0001 || c < -1.0001) throw std::runtime_error("rodrigues_inv(): Input is NOT a rotation matrix");

  double factor = 0.0;
  double dfactor = 0.0;  // d factor / d trace
  if (1.0 - c * c > 1e-10) {
    const double theta = std::acos(c);
    const double s = std::sin(theta);
    factor = theta * 0.5 / s;
    if (J) dfactor = (theta * std::cos(theta) - s) * 0.25 / (s * s * s);
  } else if (tr > 0.0) {
    // Angle near 0: theta / (2 sin theta) to second order in theta.
    factor = 3.0 / (tr + 3.0);
    if (J) dfactor = -(3.0 / (tr + 3.0)) / (tr + 3.0);
  } else {
    // Angle near pi: the antisymmetric part vanishes, so the axis comes from
    // the diagonal and one sign from the symmetric off-diagonal sums.
    const double theta = std::numbers::pi - std::sqrt(std::fabs(2.0 * c + 2.0));
    for (int i = 0; i < 3; ++i) {
      // n_i^2 = (R_ii - c) / (1 - c); at c = -1 this is R_ii / 2 + 0.5, and
      // keeping c makes the axis exact for angles just short of pi too.
      // Clamped, as rounding can push the quotient slightly below 0.
      v[i] = std::sqrt(std::max(0.0, (R[4 * i] - c) / (1.0 - c))) * theta;
    }
    const double p = R[1] + R[3];
    const double q = R[5] + R[7];
    const double w = R[2] + R[6];
    if (p == 0.0 && q == 0.0 && w < 0.0)
      v[2] = -v[2];
    else if (p == 0.0 && w == 0.0 && q < 0.0)
      v[1] = -v[1];
    else if (q == 0.0 && w == 0.0 && p < 0.0)
      v[0] = -v[0];
    else if (p < 0.0 && q < 0.0)
      v[1] = -v[1];
    else if (q < 0.0 && w < 0.0)
      v[2] = -v[2];
    else if (w < 0.0 && p < 0.0)
      v[0] = -v[0];
    // The rules above fix the axis only up to its overall sign. Just short of
    // pi that picks the rotation by -theta about half the time, off by twice
    // the shortfall; the antisymmetric part, small but not zero there, says
    // which of the two R is. At pi itself both signs are the same rotation.
    const double d = (R[7] - R[5]) * v[0] + (R[2] - R[6]) * v[1] + (R[3] - R[1]) * v[2];
    if (d < 0.0) v = {-v[0], -v[1], -v[2]};
    if (J) throw std::runtime_error("rodrigues_inv(): input is NOT differentiable");
    return;
  }

  const double a0 = R[7] - R[5];
  const double a1 = R[2] - R[6];
  const double a2 = R[3] - R[1];
  v = {a0 * factor, a1 * factor, a2 * factor};

  if (J) {
    mat3x9& d = *J;
    d.fill(0.0);
    const double rows[3] = {a0, a1, a2};
    for (int r = 0; r < 3; ++r) {
      d[9 * r + 0] = d[9 * r + 4] = d[9 * r + 8] = rows[r] * dfactor;
    }
    d[9 * 0 + 7] = factor;
    d[9 * 0 + 5] = -factor;
    d[9 * 1 + 2] = factor;
    d[9 * 1 + 6] = -factor;
    d[9 * 2 + 3] = factor;
    d[9 * 2 + 1] = -factor;
  }
}

mat3 euler_to_rotation(const vec3& angles) {
  const double sa = std::sin(angles[0]), ca = std::cos(angles[0]);
  const double sb = std::sin(angles[1]), cb = std::cos(angles[1]);
  const double sc = std::sin(angles[2]), cc = std::cos(angles[2]);
  return {ca * cb,
          sa * cb,
          -sb,
          ca * sb * sc - sa * cc,
          sa * sb * sc + ca * cc,
          cb * sc,
          ca * sb * cc + sa * sc,
          sa * sb * cc - ca * sc,
          cb * cc};
}

vec3 rotation_to_euler(const mat3& R) {
  const double a = std::atan2(R[1], R[0]);
  double t = std::sqrt(R[5] * R[5] + R[8] * R[8]);
  if (R[0] / std::cos(a) < 0.0) t = -t;
  const double b = std::atan2(-R[2], t);
  const double c = std::atan2(R[5], R[8]);
  return {a, b, c};
}

void mat3_copy(mat3& destination, const mat3& source) {
  for (int i = 0; i < 9; ++i) destination[i] = source[i];
}

double vec3_squared_norm(const vec3& x) {
  double s = 0.0;
  s += x[0] * x[0];
  s += x[1] * x[1];
  s += x[2] * x[2];
  return s;
}

}  // namespace kelbo_pmt
