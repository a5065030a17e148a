#pragma once

// Rotations between 3 x 3 matrices and their compact forms: the rotation
// vector (axis times angle) that the bundle adjuster varies per image, and
// the three Euler angles that the chart calibration stores per pose.
//
// Matrices are nine doubles in row-major order (element (i, j) at 3i + j).

#include <array>

namespace kelbo_pmt {

using mat3 = std::array<double, 9>;
using vec3 = std::array<double, 3>;
// Derivative of a rotation vector by the nine matrix elements:
// element (r, k) at 9r + k is d v_r / d R_k.
using mat3x9 = std::array<double, 27>;

// Rotation vector of R; J receives its derivative when not null.
// Throws std::runtime_error when R is plainly not a rotation (trace outside
// [-1.0002, 3.0002]) and when a derivative is asked for at an angle near pi,
// where the vector is not differentiable (v is written before that throw).
void rodrigues_inv(const mat3& R, vec3& v, mat3x9* J);

// Matrix of the Euler angles (a, b, c) in radians.
mat3 euler_to_rotation(const vec3& angles);

// Euler angles of R; inverts euler_to_rotation while cos(b) > 0.
vec3 rotation_to_euler(const mat3& R);

void mat3_copy(mat3& destination, const mat3& source);

// x0^2 + x1^2 + x2^2, accumulated in that order.
double vec3_squared_norm(const vec3& x);

}  // namespace kelbo_pmt
