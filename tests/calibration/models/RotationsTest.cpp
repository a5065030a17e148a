/*
 * Checks the conversion of rotation matrices to rotation vectors, its 3 by 9 derivative, and the
 * Euler angle conversions. Most inputs are built from an axis and an angle by OpenCV, so the
 * forward direction does not depend on the code under test. Results are then compared as matrices,
 * since one rotation can have several vectors or angle triples. The derivative is compared with
 * numerical differences, and special angles such as zero and pi have their own cases.
 */
#include "calibration/models/models/rotations.h"

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using kelbo_pmt::mat3;
using kelbo_pmt::mat3x9;
using kelbo_pmt::vec3;

constexpr double kPi = std::numbers::pi;

// Independent forward conversion (vector to matrix) from the peer library.
mat3 MatrixOf(const vec3& v) {
  cv::Matx33d R;
  cv::Rodrigues(cv::Vec3d(v[0], v[1], v[2]), R);
  mat3 out;
  for (int i = 0; i < 9; ++i) out[i] = R.val[i];
  return out;
}

// The length of the result is the angle and its direction the axis. The axis may have any length
// except zero, which would divide by zero.
vec3 AxisAngle(vec3 axis, double angle) {
  const double n = std::sqrt(kelbo_pmt::vec3_squared_norm(axis));
  return {axis[0] / n * angle, axis[1] / n * angle, axis[2] / n * angle};
}

double MaxDiff(const mat3& a, const mat3& b) {
  double m = 0.0;
  for (int i = 0; i < 9; ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

// Only std::runtime_error is turned into text; an exception of another type escapes and fails the
// calling test. The vector and derivative are discarded.
std::string ThrownText(const mat3& R, bool with_derivative) {
  vec3 v{};
  mat3x9 J{};
  try {
    kelbo_pmt::rodrigues_inv(R, v, with_derivative ? &J : nullptr);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(RotationsTest, KnownMatricesGiveKnownVectors) {
  struct Case {
    const char* name;
    mat3 R;
    vec3 expected;
  } cases[] = {
      {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}},
      {"quarter turn about z", {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, kPi / 2}},
      {"half turn about x", {1, 0, 0, 0, -1, 0, 0, 0, -1}, {kPi, 0, 0}},
      {"half turn about y", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, kPi, 0}},
  };
  for (const Case& c : cases) {
    vec3 v{};
    kelbo_pmt::rodrigues_inv(c.R, v, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-12) << c.name;
  }
}

TEST(RotationsTest, IdentityDerivativeUsesTheNearZeroFactor) {
  vec3 v{};
  mat3x9 J{};
  kelbo_pmt::rodrigues_inv({1, 0, 0, 0, 1, 0, 0, 0, 1}, v, &J);
  // Near the identity the vector is half the antisymmetric part of R, for example v[0] = (R[7] -
  // R[5]) / 2. Row r, column k of the derivative sits at 9 * r + k, which gives 0.5 and -0.5 in
  // columns 7 and 5 of row 0.
  mat3x9 expected{};
  expected[9 * 0 + 7] = 0.5;
  expected[9 * 0 + 5] = -0.5;
  expected[9 * 1 + 2] = 0.5;
  expected[9 * 1 + 6] = -0.5;
  expected[9 * 2 + 3] = 0.5;
  expected[9 * 2 + 1] = -0.5;
  for (int k = 0; k < 27; ++k) EXPECT_DOUBLE_EQ(J[k], expected[k]) << k;
}

TEST(RotationsTest, RejectsNonRotationsAndUndifferentiablePoints) {
  // The cosine of the angle is (trace - 1) / 2. Trace 5 gives 2 and trace -3 gives -2, both far
  // outside [-1, 1], while trace 3.0001 gives 1.00005.
  EXPECT_EQ(ThrownText({3, 0, 0, 0, 1, 0, 0, 0, 1}, false),
            "rodrigues_inv(): Input is NOT a rotation matrix");  // trace 5
  EXPECT_EQ(ThrownText({-3, 0, 0, 0, 0, 0, 0, 0, 0}, false),
            "rodrigues_inv(): Input is NOT a rotation matrix");  // c = -2
  // Trace 3.0001 is within the slack and takes the near-zero branch.
  EXPECT_EQ(ThrownText({1.0001, 0, 0, 0, 1, 0, 0, 0, 1}, true), "");

  // At angle pi the vector jumps between axis * pi and -axis * pi, so it has a value but no
  // derivative there. Without a derivative request the same matrix is accepted.
  mat3 half_turn{1, 0, 0, 0, -1, 0, 0, 0, -1};
  EXPECT_EQ(ThrownText(half_turn, true), "rodrigues_inv(): input is NOT differentiable");
  vec3 v{};
  mat3x9 J{};
  EXPECT_THROW(kelbo_pmt::rodrigues_inv(half_turn, v, &J), std::runtime_error);
  EXPECT_NEAR(v[0], kPi, 1e-12);  // written before the throw
}

TEST(RotationsTest, AgreesWithPeerAndRoundTripsFromZeroToPi) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double angles[] = {0.0, 1e-9, 1e-6, 1e-3, 0.4, 1.5, 2.9, kPi - 1e-3, kPi - 6e-6, kPi - 1e-7, kPi};
  for (double angle : angles) {
    for (int trial = 0; trial < 12; ++trial) {
      vec3 axis{unit(rng), unit(rng), unit(rng)};
      // The first three trials use the x, y and z axes, whose exact zero components are the hard
      // case near pi. The random numbers are drawn before this, so the sequence stays the same.
      if (trial < 3) axis = {trial == 0 ? 1.0 : 0.0, trial == 1 ? 1.0 : 0.0, trial == 2 ? 1.0 : 0.0};
      const vec3 w = AxisAngle(axis, angle);
      const mat3 R = MatrixOf(w);
      vec3 v{};
      kelbo_pmt::rodrigues_inv(R, v, nullptr);
      // The vector found must describe the same rotation...
      // Near pi an axis component that should be 0 comes from the square root
      // of a rounding residue, so the match is looser there.
      const double tol = angle > kPi - 1e-4 ? 1e-7 : 1e-9;
      // Matrices are compared because at pi both v and -v describe the same rotation, and either
      // would be a correct answer.
      EXPECT_LT(MaxDiff(MatrixOf(v), R), tol) << "angle " << angle << " trial " << trial;
      // ...and, short of pi, be the one the peer finds.
      if (angle >= 1e-3 && angle < kPi - 1e-3) {  // the peer rounds tiny angles to 0
        cv::Vec3d peer;
        cv::Rodrigues(cv::Matx33d(R.data()), peer);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], peer[i], 1e-8) << "angle " << angle;
      }
    }
  }
}

TEST(RotationsTest, DerivativeMatchesCentralDifferences) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double angles[] = {0.0, 0.2, 1.3, 2.8};
  for (double angle : angles) {
    const mat3 R = MatrixOf(AxisAngle({unit(rng), unit(rng), unit(rng)}, angle));
    vec3 v{};
    mat3x9 J{};
    kelbo_pmt::rodrigues_inv(R, v, &J);
    const double h = 1e-6;
    for (int k = 0; k < 9; ++k) {
      mat3 Rp = R, Rm = R;
      // Each of the nine entries is moved alone, so Rp and Rm are no longer exact rotations. This
      // works because the conversion tolerates small departures, and it matches a derivative that
      // treats the entries as independent.
      Rp[k] += h;
      Rm[k] -= h;
      vec3 vp{}, vm{};
      kelbo_pmt::rodrigues_inv(Rp, vp, nullptr);
      kelbo_pmt::rodrigues_inv(Rm, vm, nullptr);
      for (int r = 0; r < 3; ++r) {
        // The near-zero branch is a second-order expansion; allow for it.
        const double tol = angle == 0.0 ? 1e-6 : 1e-6 * (1.0 + std::fabs(J[9 * r + k]));
        EXPECT_NEAR(J[9 * r + k], (vp[r] - vm[r]) / (2 * h), tol) << "angle " << angle << " r " << r << " k " << k;
      }
    }
  }
}

TEST(RotationsTest, EulerAnglesRoundTrip) {
  const vec3 angles = {0.3, -0.2, 0.1};
  const vec3 back = kelbo_pmt::rotation_to_euler(kelbo_pmt::euler_to_rotation(angles));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], angles[i], 1e-12);

  // With cos(b) < 0 another triple of the same rotation comes back.
  const vec3 flipped = kelbo_pmt::rotation_to_euler(kelbo_pmt::euler_to_rotation({0.3, 2.0, 0.1}));
  // For (0.3, 2.0, 0.1) the result is about (-2.84, 1.14, -3.04). The middle angle becomes pi - b,
  // whose cosine is positive, and the outer two move by half a turn to compensate.
  EXPECT_NEAR(flipped[0], 0.3 - kPi, 1e-12);
  EXPECT_NEAR(flipped[1], kPi - 2.0, 1e-12);
  EXPECT_NEAR(flipped[2], 0.1 - kPi, 1e-12);

  std::mt19937 rng(3);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 50; ++trial) {
    const mat3 R = MatrixOf(AxisAngle({unit(rng), unit(rng), unit(rng)}, 3.0 * std::fabs(unit(rng))));
    // The angles themselves may differ from those behind R, so the test goes back to a matrix
    // before comparing.
    EXPECT_LT(MaxDiff(kelbo_pmt::euler_to_rotation(kelbo_pmt::rotation_to_euler(R)), R), 1e-12);
  }
}

TEST(RotationsTest, EulerMatrixIsAProperRotation) {
  const mat3 R = kelbo_pmt::euler_to_rotation({0.7, -1.1, 2.3});
  const double* m = R.data();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Dot product of rows i and j. Orthonormal rows alone would also admit a reflection, which
      // the determinant of +1 below rules out.
      const double dot = m[3 * i] * m[3 * j] + m[3 * i + 1] * m[3 * j + 1] + m[3 * i + 2] * m[3 * j + 2];
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-14);
    }
  const double det =
      m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
  EXPECT_NEAR(det, 1.0, 1e-14);
}

}  // namespace
