/*
 * Checks the ellipse's implicit form and its mapping through matrices and through the warp
 * interface. Form and Outline both build on Implicit: one evaluates the quadratic at a point, the
 * other solves it for a point on the outline. Mapping is then tested by moving outline points with
 * the matrix and asking whether they satisfy the mapped ellipse's form.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "raw/local/wz_ellipse.h"
#include "tests/raw/stages/ScaleWarp.h"
#include "tests/support/ErrorCode.h"

namespace {

// The form's value at a point: 1 on the outline.
real64 Form(const wz_ellipse& e, real64 v, real64 h) {
  const wz_ellipse_implicit q = e.Implicit();
  // The stored offset is 0.5 minus the centre, so the extra -0.5 cancels its half: for a centre at
  // 10, v - 9.5 - 0.5 = v - 10.
  const real64 dv = v + q.fOffsetV - 0.5, dh = h + q.fOffsetH - 0.5;
  return q.fA * dv * dv + q.fB * dv * dh + q.fC * dh * dh;
}

// A point of the outline in the direction of the angle from the centre.
dng_point_real64 Outline(const wz_ellipse& e, real64 angle) {
  const wz_ellipse_implicit q = e.Implicit();
  const real64 u = std::cos(angle), w = std::sin(angle);
  // Along a unit direction the form grows with the square of the distance, so the distance at
  // which it reaches 1 is one over the root of its value there.
  const real64 s = 1.0 / std::sqrt(q.fA * u * u + q.fB * u * w + q.fC * w * w);
  return {e.CenterV() + s * u, e.CenterH() + s * w};
}

}  // namespace

TEST(Ellipse, ImplicitCoefficients) {
  const wz_ellipse_implicit q = wz_ellipse(10, 20, 2, 4, 0.5).Implicit();
  // With radii 2 and 4 and tilt 0.5, the common factor 1 - 0.5² is 0.75: A = 1 / (4 × 0.75), C = 1
  // / (16 × 0.75) and B = -2 × 0.5 / (2 × 4 × 0.75).
  EXPECT_DOUBLE_EQ(q.fA, 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(q.fB, -1.0 / 6.0);
  EXPECT_DOUBLE_EQ(q.fC, 1.0 / 12.0);
  EXPECT_DOUBLE_EQ(q.fOffsetV, -9.5);
  EXPECT_DOUBLE_EQ(q.fOffsetH, -19.5);
}

TEST(Ellipse, MatrixMapsTheOutlineOntoTheNewOutline) {
  const real64 a = 0.6;
  // In order: identity, uneven scale with a shift, rotation, shear, and a swap of the two axes.
  const dng_matrix_3by3 cases[] = {
      dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1),
      dng_matrix_3by3(2, 0, -3, 0, 0.5, 7, 0, 0, 1),
      dng_matrix_3by3(std::cos(a), -std::sin(a), 1, std::sin(a), std::cos(a), -2, 0, 0, 1),
      dng_matrix_3by3(1, 0.8, 0, 0.3, 1, 0, 0, 0, 1),
      dng_matrix_3by3(0, 1, 0, 1, 0, 0, 0, 0, 1),
  };
  for (const wz_ellipse& e : {wz_ellipse(10, 20, 2, 4, 0.5), wz_ellipse(-3, 1, 7, 0.5, -0.9)})
    for (const dng_matrix_3by3& m : cases) {
      const wz_ellipse r = e.Map(m);
      EXPECT_TRUE(r.IsValid());
      // 24 steps of 0.2618 radians, 15 degrees each, go once round the outline.
      for (int32 i = 0; i < 24; ++i) {
        const dng_point_real64 p = Outline(e, i * 0.2618);
        const real64 v = m[0][0] * p.v + m[0][1] * p.h + m[0][2];
        const real64 h = m[1][0] * p.v + m[1][1] * p.h + m[1][2];
        ASSERT_NEAR(Form(r, v, h), 1.0, 1e-9) << i;
      }
    }
  // The identity gives the same ellipse back.
  const wz_ellipse same = wz_ellipse(10, 20, 2, 4, 0.5).Map(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_NEAR(same.RadiusV(), 2, 1e-12);
  EXPECT_NEAR(same.RadiusH(), 4, 1e-12);
  EXPECT_NEAR(same.Tilt(), 0.5, 1e-12);
}

TEST(Ellipse, InvalidShapesAndMatricesAreMatrixMathErrors) {
  const dng_matrix_3by3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  // The first five cases have a bad shape: a tilt at or beyond ±1, or a radius that is zero,
  // negative or NaN. The last three have a bad matrix: determinant 1 × 4 - 2 × 2 = 0, a
  // perspective term in the bottom row, and an infinite shift.
  const struct {
    wz_ellipse e;
    dng_matrix_3by3 m;
  } cases[] = {
      {wz_ellipse(0, 0, 1, 1, 1.0), identity},
      {wz_ellipse(0, 0, 1, 1, -1.5), identity},
      {wz_ellipse(0, 0, 0, 1, 0), identity},
      {wz_ellipse(0, 0, 1, -2, 0), identity},
      {wz_ellipse(0, 0, 1, NAN, 0), identity},
      {wz_ellipse(0, 0, 1, 1, 0), dng_matrix_3by3(1, 2, 0, 2, 4, 0, 0, 0, 1)},
      {wz_ellipse(0, 0, 1, 1, 0), dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0.1, 0, 1)},
      {wz_ellipse(0, 0, 1, 1, 0), dng_matrix_3by3(1, 0, INFINITY, 0, 1, 0, 0, 0, 1)},
  };
  for (const auto& k : cases) EXPECT_EQ(DngErrorOf([&] { k.e.Map(k.m); }), dng_error_matrix_math);
}

TEST(Ellipse, MapsThroughTheWarpInterface) {
  // A scale by 2 about the origin with an offset: the bounding ellipse of
  // an untilted one is the scaled ellipse itself.
  const raw_stages_test::ScaleWarp warp(2.0, 0.1);
  const wz_ellipse e(0.4, 0.3, 0.1, 0.05, 0.0);
  // The same map written as a matrix: the centre goes to (2 × 0.4 + 0.1, 2 × 0.3 + 0.1) = (0.9,
  // 0.7) and the radii to 0.2 and 0.1.
  const wz_ellipse exact = e.Map(dng_matrix_3by3(2, 0, 0.1, 0, 2, 0.1, 0, 0, 1));
  const wz_ellipse bounded = e.Map(warp, true);
  EXPECT_NEAR(bounded.CenterV(), exact.CenterV(), 1e-6);
  EXPECT_NEAR(bounded.CenterH(), exact.CenterH(), 1e-6);
  EXPECT_NEAR(bounded.RadiusV(), exact.RadiusV(), 1e-3);
  EXPECT_NEAR(bounded.RadiusH(), exact.RadiusH(), 1e-3);
  EXPECT_NEAR(bounded.Tilt(), 0.0, 1e-3);
  // The flag picks the direction, so false undoes the mapping above and brings the vertical radius
  // back from 0.2 to 0.1.
  const wz_ellipse back = bounded.Map(warp, false);
  EXPECT_NEAR(back.RadiusV(), 0.1, 1e-3);
}
