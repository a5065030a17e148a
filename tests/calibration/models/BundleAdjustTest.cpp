#include "calibration/models/bundle/bundle_adjust.h"

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "calibration/models/bundle/sparse_bundle_adjuster3.h"
#include "calibration/models/solver/camera_point_functions.h"
#include "tests/calibration/models/synthetic_chart.h"

using namespace kelbo_pmt;

namespace {

auto rect_projector(int kind) {
  return [kind](const rectilinear_camera& c, double x, double y, double* u, double* v) {
    project_rectilinear(c.focal, c.centre, c.coefficients, kind, x, y, u, v);
  };
}

auto fish_projector(int kind) {
  return [kind](const fisheye_camera& c, double x, double y, double* u, double* v) {
    project_fisheye(c, kind, x, y, u, v);
  };
}

template <class Camera, class Project>
double rms_error(const synthetic::scene& s, const bundle_problem<Camera>& r, Project project) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < r.images.size(); ++i) {
    const double* R = r.images[i].rotation;
    const double* t = r.images[i].translation;
    for (const bundle_observation& o : s.observations[i]) {
      const point3& X = s.corners[std::size_t(o.point_index)];
      double Xc[3];
      for (int k = 0; k < 3; ++k) Xc[k] = R[3 * k] * X[0] + R[3 * k + 1] * X[1] + R[3 * k + 2] * X[2] + t[k];
      double u, v;
      project(r.camera, Xc[0] / Xc[2], Xc[1] / Xc[2], &u, &v);
      sum += (u - o.observed[0]) * (u - o.observed[0]) + (v - o.observed[1]) * (v - o.observed[1]);
      ++count;
    }
  }
  return std::sqrt(sum / double(2 * count));
}

rectilinear_camera rect_truth(int kind) {
  rectilinear_camera c;
  c.focal[0] = 1000;
  c.focal[1] = rectilinear_kind_has_one_focal(kind) ? 1000 : 1012;
  c.centre[0] = 648;
  c.centre[1] = 474;
  if (rectilinear_kind_has_decentring(kind)) {
    // 34 and 35 have no k3.
    const double k[5] = {-0.21, 0.09, 0.0012, -0.0008, kind >= 34 ? 0 : -0.02};
    std::copy(k, k + 5, c.coefficients);
  } else {
    const double k[3] = {-0.21, 0.09, -0.02};
    std::copy(k, k + rectilinear_kind_coefficient_count(kind), c.coefficients);
  }
  return c;
}

// Start values a planar-fit initialisation would give: focal off by a few
// percent, centre at the image middle, no distortion.
template <class Camera>
Camera start_from(const Camera& truth, bool centre_free) {
  Camera s = truth;
  s.focal[0] *= 1.04;
  s.focal[1] *= 1.04;
  if (centre_free) {
    s.centre[0] = 640;
    s.centre[1] = 480;
  }
  for (double& k : s.coefficients) k = 0;
  return s;
}

fisheye_camera fish_truth(int kind) {
  fisheye_camera c;
  c.focal[0] = 420;
  c.focal[1] = kind >= 3 ? 425 : 420;
  c.centre[0] = 645;
  c.centre[1] = 476;
  c.coefficients[0] = kind % 3 >= 1 ? -0.06 : 0;
  c.coefficients[1] = kind % 3 >= 2 ? 0.012 : 0;
  return c;
}

synthetic::scene fish_scene(const fisheye_camera& truth, int kind, int views, double noise) {
  return synthetic::make_scene(truth, views, noise, 40u + unsigned(kind), fish_projector(kind), 0.7, 10, 7, 40.0,
                               300.0);
}

template <class Camera>
void expect_camera_near(const Camera& a, const Camera& b, double tol) {
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(a.focal[k], b.focal[k], tol * b.focal[k]);
    EXPECT_NEAR(a.centre[k], b.centre[k], tol * b.centre[k]);
  }
  for (std::size_t k = 0; k < std::size(a.coefficients); ++k) EXPECT_NEAR(a.coefficients[k], b.coefficients[k], tol);
}

}  // namespace

// Without noise every kind recovers its camera and the poses from start
// values a planar-fit initialisation would give.
TEST(BundleAdjust, ExactChartsRecoverTruth) {
  for (int kind : {32, 33, 34, 35, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 26, 27}) {
    SCOPED_TRACE("rectilinear kind " + std::to_string(kind));
    const rectilinear_camera truth = rect_truth(kind);
    const auto scene = synthetic::make_scene(truth, 5, 0.0, 7u + unsigned(kind), rect_projector(kind));
    const auto r = rectilinear_bundle_adjust(scene.corners, scene.observations, scene.start_poses,
                                             start_from(truth, rectilinear_kind_has_centre(kind)), kind);
    ASSERT_FALSE(r.failed);
    expect_camera_near(r.camera, truth, 1e-6);
    for (std::size_t i = 0; i < scene.truth_poses.size(); ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.images[i].translation[k], scene.truth_poses[i].translation[k], 1e-5);
  }
  for (int kind : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE("fisheye kind " + std::to_string(kind));
    fisheye_camera truth = fish_truth(kind);
    const auto scene = fish_scene(truth, kind, 5, 0.0);
    fisheye_camera start = start_from(truth, true);
    if (kind < 3) start.focal[1] = truth.focal[1] = 123.0;  // not carried by one-focal kinds
    const auto r = fisheye_bundle_adjust(scene.corners, scene.observations, scene.start_poses, start, kind);
    ASSERT_FALSE(r.failed);
    expect_camera_near(r.camera, truth, 1e-6);
  }
}

// With 0.1 px noise the fit reaches the noise floor and agrees with OpenCV's
// calibration on the same correspondences.
TEST(BundleAdjust, NoisyChartsMatchReferenceCalibration) {
  for (int views : {5, 15}) {
    SCOPED_TRACE(std::to_string(views) + " views");
    const rectilinear_camera truth = rect_truth(32);
    const auto scene = synthetic::make_scene(truth, views, 0.1, 39u, rect_projector(32));
    const rectilinear_camera start = start_from(truth, true);
    const auto r = rectilinear_bundle_adjust(scene.corners, scene.observations, scene.start_poses, start, 32);
    ASSERT_FALSE(r.failed);
    const double rms = rms_error(scene, r, rect_projector(32));
    EXPECT_GT(rms, 0.08);
    EXPECT_LT(rms, 0.105);

    std::vector<std::vector<cv::Point3f>> object;
    std::vector<std::vector<cv::Point2f>> image;
    for (const auto& list : scene.observations) {
      object.emplace_back();
      image.emplace_back();
      for (const bundle_observation& o : list) {
        const point3& X = scene.corners[std::size_t(o.point_index)];
        object.back().emplace_back(float(X[0]), float(X[1]), float(X[2]));
        image.back().emplace_back(float(o.observed[0]), float(o.observed[1]));
      }
    }
    cv::Mat K =
        (cv::Mat_<double>(3, 3) << start.focal[0], 0, start.centre[0], 0, start.focal[1], start.centre[1], 0, 0, 1);
    cv::Mat D = cv::Mat::zeros(1, 5, CV_64F);
    std::vector<cv::Mat> rv, tv;
    cv::calibrateCamera(object, image, cv::Size(scene.width, scene.height), K, D, rv, tv,
                        cv::CALIB_USE_INTRINSIC_GUESS);
    EXPECT_NEAR(r.camera.focal[0], K.at<double>(0, 0), 0.05);
    EXPECT_NEAR(r.camera.focal[1], K.at<double>(1, 1), 0.05);
    EXPECT_NEAR(r.camera.centre[0], K.at<double>(0, 2), 0.05);
    EXPECT_NEAR(r.camera.centre[1], K.at<double>(1, 2), 0.05);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(r.camera.coefficients[k], D.at<double>(k), 1e-3);
  }
}

TEST(BundleAdjust, ForwardDifferenceJacobianReachesTheSameFit) {
  const rectilinear_camera truth = rect_truth(32);
  const auto scene = synthetic::make_scene(truth, 6, 0.1, 5u, rect_projector(32));
  const rectilinear_camera start = start_from(truth, true);
  const auto analytic = rectilinear_bundle_adjust(scene.corners, scene.observations, scene.start_poses, start, 32);
  const auto forward =
      rectilinear_bundle_adjust(scene.corners, scene.observations, scene.start_poses, start, 32, false);
  ASSERT_FALSE(analytic.failed);
  ASSERT_FALSE(forward.failed);
  expect_camera_near(forward.camera, analytic.camera, 1e-4);
}

TEST(BundleAdjust, ExactStartIsKeptAndRepeatable) {
  const rectilinear_camera truth = rect_truth(32);
  const auto scene = synthetic::make_scene(truth, 4, 0.0, 3u, rect_projector(32));
  const auto r = rectilinear_bundle_adjust(scene.corners, scene.observations, scene.truth_poses, truth, 32);
  ASSERT_FALSE(r.failed);
  EXPECT_NEAR(r.camera.focal[0], truth.focal[0], 1e-6);
  EXPECT_NEAR(r.camera.coefficients[0], truth.coefficients[0], 1e-9);
  const auto again = rectilinear_bundle_adjust(scene.corners, scene.observations, scene.truth_poses, truth, 32);
  EXPECT_EQ(again.camera.focal[0], r.camera.focal[0]);
  EXPECT_EQ(again.images[2].translation[2], r.images[2].translation[2]);
}

// Inputs the adjuster cannot solve are reported as failures, never as
// results.
TEST(BundleAdjust, DegenerateInputsFail) {
  const rectilinear_camera truth = rect_truth(32);
  const auto scene = synthetic::make_scene(truth, 3, 0.1, 11u, rect_projector(32));

  auto few = scene.observations;
  few.resize(1);
  few[0].resize(3);  // 6 residuals for 15 unknowns
  std::vector<bundle_pose> one_pose(scene.start_poses.begin(), scene.start_poses.begin() + 1);
  EXPECT_TRUE(rectilinear_bundle_adjust(scene.corners, few, one_pose, truth, 32).failed) << "too few residuals";

  std::vector<bundle_pose> short_poses(scene.start_poses.begin(), scene.start_poses.begin() + 2);
  EXPECT_TRUE(rectilinear_bundle_adjust(scene.corners, scene.observations, short_poses, truth, 32).failed)
      << "one pose missing";

  EXPECT_TRUE(rectilinear_bundle_adjust(scene.corners, scene.observations, scene.start_poses, truth, 20).failed)
      << "unsupported kind";
  EXPECT_TRUE(fisheye_bundle_adjust(scene.corners, scene.observations, scene.start_poses, fisheye_camera(), 6).failed)
      << "unsupported fisheye kind";

  auto bad_index = scene.observations;
  bad_index[1][0].point_index = int(scene.corners.size());
  EXPECT_TRUE(rectilinear_bundle_adjust(scene.corners, bad_index, scene.start_poses, truth, 32).failed)
      << "index outside the points";

  auto flat = scene.start_poses;
  flat[0].translation = {0, 0, 0};  // the chart plane through the camera centre: zero depth
  flat[0].rotation = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  EXPECT_TRUE(rectilinear_bundle_adjust(scene.corners, scene.observations, flat, truth, 32).failed) << "zero depth";

  auto not_rotation = scene.start_poses;
  not_rotation[1].rotation = {3, 0, 0, 0, 3, 0, 0, 0, 3};
  EXPECT_TRUE(rectilinear_bundle_adjust(scene.corners, scene.observations, not_rotation, truth, 32).failed)
      << "pose is not a rotation";
}

TEST(BundleAdjust, ImageWithoutObservationsKeepsItsPose) {
  const rectilinear_camera truth = rect_truth(32);
  auto scene = synthetic::make_scene(truth, 6, 0.1, 21u, rect_projector(32));
  scene.observations[2].clear();
  const auto r =
      rectilinear_bundle_adjust(scene.corners, scene.observations, scene.start_poses, start_from(truth, true), 32);
  ASSERT_FALSE(r.failed);
  EXPECT_NEAR(r.camera.focal[0], truth.focal[0], 3.0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.images[2].translation[k], scene.start_poses[2].translation[k], 1e-9);
}
