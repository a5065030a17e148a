#include "calibration/models/solver/camera_point_functions.h"

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace kelbo_pmt;

// A rectilinear camera record: focal (fx, fy), centre (cx, cy), up to five
// coefficients.
struct Camera {
  double focal[2];
  double centre[2];
  double coef[5];
};

// The camera parameters of a kind, in camera-block column order, as
// pointers into the record. A single focal length drives fx and fy alike.
std::vector<std::vector<double*>> FreeParameters(Camera& c, int kind) {
  std::vector<std::vector<double*>> p;
  if (rectilinear_kind_has_one_focal(kind)) {
    p.push_back({&c.focal[0], &c.focal[1]});
  } else {
    p.push_back({&c.focal[0]});
    p.push_back({&c.focal[1]});
  }
  if (rectilinear_kind_has_centre(kind)) {
    p.push_back({&c.centre[0]});
    p.push_back({&c.centre[1]});
  }
  for (int i = 0; i < rectilinear_kind_coefficient_count(kind); ++i) p.push_back({&c.coef[i]});
  return p;
}

void Project(const Camera& c, int kind, double x, double y, double* uv) {
  project_rectilinear(c.focal, c.centre, c.coef, kind, x, y, &uv[0], &uv[1]);
}

TEST(CameraPointFunctionsTest, RectilinearKindsMatchCentralDifferences) {
  const int kinds[] = {14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 26, 27, 32, 33, 34, 35};
  const int columns[] = {5, 4, 6, 5, 7, 6, 5, 4, 4, 3, 3, 2, 9, 8, 8, 7};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (std::size_t ki = 0; ki < std::size(kinds); ++ki) {
    const int kind = kinds[ki];
    ASSERT_EQ(rectilinear_kind_camera_param_count(kind), columns[ki]) << kind;
    for (int trial = 0; trial < 5; ++trial) {
      Camera cam{{1200 + 100 * unit(rng), 1250 + 100 * unit(rng)},
                 {640 + 30 * unit(rng), 480 + 30 * unit(rng)},
                 {0.1 * unit(rng), 0.05 * unit(rng), 0.01 * unit(rng), 0.01 * unit(rng), 0.02 * unit(rng)}};
      if (rectilinear_kind_has_one_focal(kind)) cam.focal[1] = cam.focal[0];
      const double x = 0.6 * unit(rng), y = 0.6 * unit(rng);

      double dpoint[2 * 3];   // row stride 3: strides are honoured
      double camera[2 * 12];  // row stride 12
      for (double& d : camera) d = -99.0;
      project_rectilinear_derivatives(cam.focal, cam.centre, cam.coef, kind, x, y, dpoint, 3, nullptr, 0, camera, 12);

      const auto params = FreeParameters(cam, kind);
      ASSERT_EQ(static_cast<int>(params.size()), columns[ki]);
      for (std::size_t j = 0; j < params.size(); ++j) {
        const double h = 1e-6 * std::max(1.0, std::fabs(*params[j][0]));
        double up[2], um[2];
        for (double* p : params[j]) *p += h;
        Project(cam, kind, x, y, up);
        for (double* p : params[j]) *p -= 2 * h;
        Project(cam, kind, x, y, um);
        for (double* p : params[j]) *p += h;
        for (int r = 0; r < 2; ++r)
          EXPECT_NEAR(camera[12 * r + j], (up[r] - um[r]) / (2 * h), 1e-5 * (1 + std::fabs(camera[12 * r + j])))
              << "kind " << kind << " row " << r << " column " << j;
      }
      // Columns past the kind's count are not written.
      EXPECT_EQ(camera[columns[ki]], -99.0) << kind;
      // 34 and 35 project as 32 and 33 without k3, whatever it holds.
      if (kind >= 34) {
        Camera without = cam;
        without.coef[4] = 0;
        double held[2], five[2];
        Project(cam, kind, x, y, held);
        Project(without, kind - 2, x, y, five);
        EXPECT_EQ(held[0], five[0]) << kind;
        EXPECT_EQ(held[1], five[1]) << kind;
      }

      const double h = 1e-7;
      double xp[2], xm[2], yp[2], ym[2];
      Project(cam, kind, x + h, y, xp);
      Project(cam, kind, x - h, y, xm);
      Project(cam, kind, x, y + h, yp);
      Project(cam, kind, x, y - h, ym);
      for (int r = 0; r < 2; ++r) {
        EXPECT_NEAR(dpoint[3 * r + 0], (xp[r] - xm[r]) / (2 * h), 1e-4 * std::fabs(cam.focal[0])) << "kind " << kind;
        EXPECT_NEAR(dpoint[3 * r + 1], (yp[r] - ym[r]) / (2 * h), 1e-4 * std::fabs(cam.focal[0])) << "kind " << kind;
      }
    }
  }
}

// OpenCV's pinhole projection uses the same k1, k2, p1, p2, k3 order and
// tangential convention: a point (x, y, 1) seen from the identity pose is
// the normalised point (x, y).
TEST(CameraPointFunctionsTest, RadialTangentialAgreesWithPeerProjection) {
  const Camera cam{{1510.0, 1490.0}, {1003.0, 667.0}, {-0.21, 0.13, 0.0012, -0.0009, -0.04}};
  const cv::Matx33d K(cam.focal[0], 0, cam.centre[0], 0, cam.focal[1], cam.centre[1], 0, 0, 1);
  const std::vector<double> dist(cam.coef, cam.coef + 5);
  std::vector<cv::Point3d> object;
  for (double y = -0.7; y <= 0.7; y += 0.35)
    for (double x = -0.9; x <= 0.9; x += 0.3) object.emplace_back(x, y, 1.0);
  std::vector<cv::Point2d> image;
  cv::Mat jac;
  cv::projectPoints(object, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, dist, image, jac);
  // Jacobian columns: rotation 3, translation 3, focal 2, centre 2, distortion 5.
  ASSERT_EQ(jac.cols, 15);

  for (std::size_t i = 0; i < object.size(); ++i) {
    const double x = object[i].x, y = object[i].y;
    double u, v, dpoint[4], camera[18];
    project_rectilinear(cam.focal, cam.centre, cam.coef, 32, x, y, &u, &v);
    project_rectilinear_derivatives(cam.focal, cam.centre, cam.coef, 32, x, y, dpoint, 2, nullptr, 0, camera, 9);
    EXPECT_NEAR(u, image[i].x, 1e-9);
    EXPECT_NEAR(v, image[i].y, 1e-9);
    for (int r = 0; r < 2; ++r) {
      const double* peer = jac.ptr<double>(static_cast<int>(2 * i) + r);
      // A shift of the point along x or y at depth 1 moves the normalised point by as much.
      EXPECT_NEAR(dpoint[2 * r + 0], peer[3], 1e-6);
      EXPECT_NEAR(dpoint[2 * r + 1], peer[4], 1e-6);
      for (int j = 0; j < 9; ++j) EXPECT_NEAR(camera[9 * r + j], peer[6 + j], 1e-6) << i << " " << j;
    }
  }
}

TEST(CameraPointFunctionsTest, PrimitivesAtTheOriginAndTheTangentialTerms) {
  const double k[5] = {0.3, -0.2, 0.05, -0.07, 0.1};
  using Distort = void (*)(double, double, const double*, double*);
  using Derive = void (*)(double, double, const double*, double*, std::size_t, double*, std::size_t);
  struct Primitive {
    Distort distort;
    Derive derive;
    int count;
  } primitives[] = {
      {distort_radial1, distort_radial1_derivatives, 1},
      {static_cast<Distort>(distort_radial2), static_cast<Derive>(distort_radial2_derivatives), 2},
      {distort_radial3, distort_radial3_derivatives, 3},
  };
  for (const Primitive& p : primitives) {
    double out[2] = {9, 9}, dp[4], dc[6];
    p.distort(0.0, 0.0, k, out);
    p.derive(0.0, 0.0, k, dp, 2, dc, 3);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(dp[0], 1.0);
    EXPECT_EQ(dp[1], 0.0);
    EXPECT_EQ(dp[2], 0.0);
    EXPECT_EQ(dp[3], 1.0);
    for (int i = 0; i < p.count; ++i) {
      EXPECT_EQ(dc[i], 0.0);
      EXPECT_EQ(dc[3 + i], 0.0);
    }
  }
  // The array form of the two-term primitive gives the same values.
  const double point[2] = {0.4, -0.3};
  double a[2], b[2], da[4], db[4];
  distort_radial2(point[0], point[1], k, a);
  distort_radial2(point, k, b);
  distort_radial2_derivatives(point[0], point[1], k, da, 2, nullptr, 0);
  distort_radial2_derivatives(point, k, db, 2, nullptr, 0);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(da[i], db[i]);

  // On the axis only the tangential terms move the derivative off the
  // identity: 2 p1 y + 6 p2 x and 6 p1 y + 2 p2 x at radius 0 are 0, but a
  // purely tangential model shows them away from it.
  const double tangential[5] = {0, 0, 0.05, -0.07, 0};
  double dp[4];
  distort_radial_tangential_derivatives(0.2, 0.1, tangential, dp, 2, nullptr, 0);
  EXPECT_DOUBLE_EQ(dp[0], 1.0 + 2 * 0.05 * 0.1 + 6 * -0.07 * 0.2);
  EXPECT_DOUBLE_EQ(dp[3], 1.0 + 6 * 0.05 * 0.1 + 2 * -0.07 * 0.2);
  EXPECT_DOUBLE_EQ(dp[1], 2 * 0.05 * 0.2 + 2 * -0.07 * 0.1);
}

TEST(CameraPointFunctionsTest, NullOutputsLeaveTheOthersUnaffected) {
  const Camera cam{{1000, 1100}, {500, 400}, {0.1, -0.05, 0.001, 0.002, 0.01}};
  for (int kind : {16, 19, 32}) {
    double dp_full[4], cam_full[18], dp_only[4], cam_only[18];
    project_rectilinear_derivatives(cam.focal, cam.centre, cam.coef, kind, 0.3, -0.2, dp_full, 2, nullptr, 0, cam_full,
                                    9);
    project_rectilinear_derivatives(cam.focal, cam.centre, cam.coef, kind, 0.3, -0.2, dp_only, 2, nullptr, 0, nullptr,
                                    0);
    project_rectilinear_derivatives(cam.focal, cam.centre, cam.coef, kind, 0.3, -0.2, nullptr, 0, nullptr, 0, cam_only,
                                    9);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dp_full[i], dp_only[i]);
    for (int i = 0; i < rectilinear_kind_camera_param_count(kind); ++i) {
      EXPECT_EQ(cam_full[i], cam_only[i]);
      EXPECT_EQ(cam_full[9 + i], cam_only[9 + i]);
    }
    double u = 0, v = 0;
    project_rectilinear(cam.focal, cam.centre, cam.coef, kind, 0.3, -0.2, &u, nullptr);
    project_rectilinear(cam.focal, cam.centre, cam.coef, kind, 0.3, -0.2, nullptr, &v);
    EXPECT_GT(u, 0.0);
    EXPECT_GT(v, 0.0);
  }
}

// The fisheye mapping the derivative functions differentiate.
void Fisheye(double x, double y, double k1, double k2, double* out) {
  if (std::fabs(x) < 0.001 && std::fabs(y) < 0.001) {
    out[0] = x;
    out[1] = y;
    return;
  }
  const double r = std::sqrt(x * x + y * y), t = std::atan(r), t2 = t * t;
  const double s = t * (1 + t2 * (k1 + t2 * k2)) / r;
  out[0] = s * x;
  out[1] = s * y;
}

TEST(CameraPointFunctionsTest, FisheyeDerivativesMatchDifferencesAndPeer) {
  const double k1 = 0.08, k2 = -0.015;
  const double fx = 800, fy = 810, cx = 1000, cy = 700;
  const cv::Matx33d K(fx, 0, cx, 0, fy, cy, 0, 0, 1);
  const cv::Vec4d D(k1, k2, 0, 0);
  for (double x : {-1.4, -0.3, 0.002, 0.7, 2.5})
    for (double y : {-0.9, 0.0, 0.4, 1.8}) {
      double dp[3][4], dc[2][4];
      fisheye_distort0_derivatives(x, y, true, dp[0]);
      fisheye_distort1_derivatives(x, y, k1, true, dp[1], true, dc[0]);
      fisheye_distort2_derivatives(x, y, k1, k2, true, dp[2], true, dc[1]);
      const double ks[3][2] = {{0, 0}, {k1, 0}, {k1, k2}};
      const double h = 1e-7;
      for (int n = 0; n < 3; ++n) {
        double xp[2], xm[2], yp[2], ym[2];
        Fisheye(x + h, y, ks[n][0], ks[n][1], xp);
        Fisheye(x - h, y, ks[n][0], ks[n][1], xm);
        Fisheye(x, y + h, ks[n][0], ks[n][1], yp);
        Fisheye(x, y - h, ks[n][0], ks[n][1], ym);
        for (int r = 0; r < 2; ++r) {
          EXPECT_NEAR(dp[n][2 * r], (xp[r] - xm[r]) / (2 * h), 1e-6) << x << "," << y << " n" << n;
          EXPECT_NEAR(dp[n][2 * r + 1], (yp[r] - ym[r]) / (2 * h), 1e-6) << x << "," << y;
        }
      }
      // Peer: image position and its derivatives by k1 and k2.
      std::vector<cv::Point3d> object{{x, y, 1.0}};
      std::vector<cv::Point2d> image;
      cv::Mat jac;
      cv::fisheye::projectPoints(object, image, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, D, 0.0, jac);
      double mapped[2];
      Fisheye(x, y, k1, k2, mapped);
      EXPECT_NEAR(fx * mapped[0] + cx, image[0].x, 1e-8);
      EXPECT_NEAR(fy * mapped[1] + cy, image[0].y, 1e-8);
      // Columns: focal 2, centre 2, distortion 4, rotation 3, translation 3, skew 1.
      ASSERT_EQ(jac.cols, 15);
      for (int r = 0; r < 2; ++r) {
        const double f = r == 0 ? fx : fy;
        EXPECT_NEAR(f * dc[1][2 * r + 0], jac.at<double>(r, 4), 1e-6);
        EXPECT_NEAR(f * dc[1][2 * r + 1], jac.at<double>(r, 5), 1e-6);
        EXPECT_EQ(dc[0][2 * r], dc[1][2 * r]);
      }
    }
}

TEST(CameraPointFunctionsTest, FisheyeAxisThresholdIsStrict) {
  double dp[4], dc[4];
  // Inside the threshold in both coordinates: identity and zero.
  fisheye_distort2_derivatives(0.0009, -0.0009, 0.1, 0.1, true, dp, true, dc);
  EXPECT_EQ(dp[0], 1.0);
  EXPECT_EQ(dp[1], 0.0);
  EXPECT_EQ(dp[2], 0.0);
  EXPECT_EQ(dp[3], 1.0);
  for (double d : dc) EXPECT_EQ(d, 0.0);
  // Exactly 0.001 is outside: the true derivative, just below 1.
  fisheye_distort2_derivatives(0.001, 0.0, 0.0, 0.0, true, dp, true, dc);
  EXPECT_LT(dp[0], 1.0);
  EXPECT_NEAR(dp[0], 1.0, 1e-5);
  EXPECT_GT(dc[0], 0.0);
  // Unwanted outputs are not touched, even when given.
  double untouched[4] = {7, 7, 7, 7};
  fisheye_distort1_derivatives(0.5, 0.5, 0.1, false, untouched, true, dc);
  for (double d : untouched) EXPECT_EQ(d, 7.0);
}

TEST(CameraPointFunctionsTest, SmallMatrixOperations) {
  // Symmetric matrix with garbage below the diagonal: only the upper
  // triangle may be read.
  const double sym[9] = {4, 1, 2, 1e9, 5, 3, -1e9, 7e8, 6};
  const double full[9] = {4, 1, 2, 1, 5, 3, 2, 3, 6};
  double adj[9], prod[9];
  sym3_adjugate(sym, adj);
  const double det = sym3_determinant(sym);
  EXPECT_DOUBLE_EQ(det, 4 * (30 - 9) - 1 * (6 - 6) + 2 * (3 - 10));
  mat3_multiply(full, adj, prod);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(prod[i], i % 4 == 0 ? det : 0.0, 1e-12);

  // The product may be written over one of its operands.
  double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  double expected[9];
  mat3_multiply(a, full, expected);
  mat3_multiply(a, full, a);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(a[i], expected[i]);

  const double p[3] = {3, -6, 1.5};
  double q[2];
  perspective_divide(p, q);
  EXPECT_EQ(q[0], 2.0);
  EXPECT_EQ(q[1], -4.0);
}

}  // namespace
