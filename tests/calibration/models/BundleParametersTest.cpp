#include "calibration/models/bundle/bundle_parameters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "calibration/models/solver/camera_point_functions.h"

using namespace kelbo_pmt;

TEST(BundleParameters, RotationFromVectorAndDerivative) {
  double R[9], dR[27];
  const double zero[3] = {0, 0, 0};
  rotation_from_vector(zero, R, dR);
  for (int e = 0; e < 9; ++e) EXPECT_EQ(R[e], e % 4 == 0 ? 1.0 : 0.0);
  // At zero the derivative is that of the cross-product matrix.
  EXPECT_EQ(dR[5 * 3 + 0], -1.0);  // R12 by wx
  EXPECT_EQ(dR[7 * 3 + 0], 1.0);   // R21 by wx
  EXPECT_EQ(dR[0 * 3 + 0], 0.0);

  for (const double scale : {1e-8, 0.3, 2.5}) {
    const double w[3] = {0.4 * scale, -0.7 * scale, 0.5 * scale};
    rotation_from_vector(w, R, dR);
    double RRt = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += R[3 * i + k] * R[3 * j + k];
        RRt = std::max(RRt, std::fabs(s - (i == j)));
      }
    EXPECT_LT(RRt, 1e-14);
    for (int i = 0; i < 3; ++i) {
      double wp[3] = {w[0], w[1], w[2]}, wm[3] = {w[0], w[1], w[2]}, Rp[9], Rm[9];
      wp[i] += 1e-6;
      wm[i] -= 1e-6;
      rotation_from_vector(wp, Rp, nullptr);
      rotation_from_vector(wm, Rm, nullptr);
      for (int e = 0; e < 9; ++e) EXPECT_NEAR(dR[e * 3 + i], (Rp[e] - Rm[e]) / 2e-6, 1e-8) << scale;
    }
  }
}

TEST(BundleParameters, CameraPackingPerKind) {
  rectilinear_camera c;
  c.focal[0] = 900;
  c.focal[1] = 950;
  c.centre[0] = 10;
  c.centre[1] = 20;
  for (int k = 0; k < 5; ++k) c.coefficients[k] = k + 1;
  double block[9];
  EXPECT_EQ(pack_camera(c, 33, block) - block, 8);
  rectilinear_camera back = c;
  unpack_camera(block, 33, back);
  EXPECT_EQ(back.focal[1], 900.0) << "one focal length stands for both";
  // k1, k2, p1, p2 without k3, which comes back 0.
  EXPECT_EQ(pack_camera(c, 34, block) - block, 8);
  back = c;
  unpack_camera(block, 34, back);
  EXPECT_EQ(back.focal[1], 950.0);
  EXPECT_EQ(back.coefficients[3], 4.0);
  EXPECT_EQ(back.coefficients[4], 0.0);

  EXPECT_EQ(pack_camera(c, 22, block) - block, 5);  // fx, fy, k1..k3; centre fixed
  rectilinear_camera moved;
  moved.centre[0] = -1;
  block[0] = 1000;
  unpack_camera(block, 22, moved);
  EXPECT_EQ(moved.centre[0], -1.0) << "a fixed centre stays as it was";
  EXPECT_EQ(moved.focal[0], 1000.0);
  EXPECT_EQ(moved.coefficients[2], 3.0);

  rectilinear_camera image;
  double none[1] = {0};
  refresh_intrinsics(c, 15, none, image);
  EXPECT_EQ(image.focal[0], 900.0);
  EXPECT_EQ(image.focal[1], 900.0);

  for (int kind : {14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 26, 27, 32, 33, 34, 35})
    EXPECT_EQ(camera_param_count(c, kind), rectilinear_kind_camera_param_count(kind)) << kind;

  fisheye_camera f;
  f.focal[0] = 400;
  f.focal[1] = 77;
  EXPECT_EQ(pack_camera(f, 2, block) - block, 5);
  block[0] = 410;
  unpack_camera(block, 2, f);
  EXPECT_EQ(f.focal[0], 410.0);
  EXPECT_EQ(f.focal[1], 77.0) << "one-focal fisheye kinds leave fy alone";
  const int counts[6] = {3, 4, 5, 4, 5, 6};
  for (int kind = 0; kind < 6; ++kind) EXPECT_EQ(camera_param_count(f, kind), counts[kind]);
}

TEST(BundleParameters, FisheyeProjectionNearAxis) {
  fisheye_camera f;
  f.focal[0] = 100;
  f.focal[1] = 200;
  f.centre[0] = 5;
  f.centre[1] = 6;
  f.coefficients[0] = 0.5;
  double u, v;
  project_fisheye(f, 1, 0.0009, -0.0009, &u, &v);
  EXPECT_DOUBLE_EQ(u, 5 + 100 * 0.0009);
  EXPECT_DOUBLE_EQ(v, 6 - 100 * 0.0009) << "kinds 0 to 2 use fx on both axes";
  project_fisheye(f, 1, 0.001, 0.0, &u, &v);
  const double t = std::atan(0.001);
  EXPECT_DOUBLE_EQ(u, 5 + 100 * t * (1 + 0.5 * t * t));
  project_fisheye(f, 4, 0.0, 0.5, &u, &v);
  const double t2 = std::atan(0.5);
  EXPECT_NEAR(v, 6 + 200 * t2 * (1 + 0.5 * t2 * t2), 1e-12);
}

TEST(BundleParameters, MatrixHelpers) {
  const double a[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4};
  double inv[9];
  ASSERT_TRUE(mat3_inverse(a, inv));
  double p[9];
  mat3_multiply(a, inv, p);
  for (int e = 0; e < 9; ++e) EXPECT_NEAR(p[e], e % 4 == 0 ? 1.0 : 0.0, 1e-15);
  const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 1, 1};
  double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(mat3_inverse(singular, untouched));
  EXPECT_EQ(untouched[0], 7.0);

  const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  double z[3];
  vec3_cross(x, y, z);
  EXPECT_EQ(z[2], 1.0);
  double m[6] = {0, 0, 0, 0, 0, 0};
  const double col[2] = {3, 4};
  matrix_set_column(m, 2, 3, 1, col);
  EXPECT_EQ(m[4], 4.0);
  EXPECT_EQ(vector_norm(col, 2), 5.0);
}

TEST(BundleParameters, MergeImageIntrinsics) {
  const double sf[2] = {800, 810}, sc[2] = {1, 2}, sk[5] = {0.1, 0.2, 0, 0, 0};
  double focal[2] = {0, 0}, centre[2] = {-5, -5}, coef[5] = {9, 9, 9, 9, 9};
  const double own[4] = {700, 3, 4, 0};
  // Kind 1: shared nothing; the image carries f and the centre.
  const double* end = merge_image_intrinsics(sf, sc, sk, own, 1, focal, centre, coef);
  EXPECT_EQ(end - own, 3);
  EXPECT_EQ(focal[1], 700.0);
  EXPECT_EQ(centre[1], 4.0);
  EXPECT_EQ(coef[0], 9.0);
  // Kind 28: two shared coefficients, the image's two focal lengths.
  end = merge_image_intrinsics(sf, sc, sk, own, 28, focal, centre, coef);
  EXPECT_EQ(end - own, 2);
  EXPECT_EQ(focal[1], 3.0);
  EXPECT_EQ(coef[1], 0.2);
}
