// The bundle adjuster against OpenCV's calibration on the same synthetic
// correspondences and the same starting intrinsics: time, iterations (where
// known) and RMS reprojection error for 5, 15 and 40 views.

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <opencv2/calib3d.hpp>

#include "bench/BenchMain.h"
#include "calibration/models/bundle/bundle_adjust.h"
#include "calibration/models/bundle/sparse_bundle_adjuster3.h"
#include "calibration/models/solver/camera_point_functions.h"
#include "tests/calibration/models/synthetic_chart.h"

namespace bundle_adjust_bench {

using namespace kelbo_pmt;

namespace {

// Times two solvers on the same synthetic scenes, for a rectilinear and for a fisheye camera. The
// fixed true cameras generate the observations, and start_from turns the same truth into the
// disturbed guess from which both solvers begin. Scenes are cached per view count, so a benchmark
// and its counterpart read identical correspondences. The adjuster takes them as they are and rms
// measures its result here, while OpenCV gets a float copy from to_opencv and its own reported
// error is rescaled before it goes into the same counter.
rectilinear_camera rect_truth() {
  rectilinear_camera c;
  c.focal[0] = 1000;
  c.focal[1] = 1012;
  c.centre[0] = 648;
  c.centre[1] = 474;
  const double k[5] = {-0.21, 0.09, 0.0012, -0.0008, -0.02};
  std::copy(k, k + 5, c.coefficients);
  return c;
}

fisheye_camera fish_truth() {
  fisheye_camera c;
  c.focal[0] = 420;
  c.focal[1] = 425;
  c.centre[0] = 645;
  c.centre[1] = 476;
  c.coefficients[0] = -0.06;
  c.coefficients[1] = 0.012;
  return c;
}

// Takes the camera by value, so the truth passed in stays unchanged for the scene. Both focal
// lengths grow by 4 %, which keeps their ratio: 1000 and 1012 become 1040 and 1052.48. The centre
// moves to a fixed 640, 480 and the distortion is dropped, so a solver has to recover every one of
// these.
template <class Camera>
Camera start_from(Camera c) {
  c.focal[0] *= 1.04;
  c.focal[1] *= 1.04;
  c.centre[0] = 640;
  c.centre[1] = 480;
  for (double& k : c.coefficients) k = 0;
  return c;
}

void rect_project(const rectilinear_camera& c, double x, double y, double* u, double* v) {
  // The 32 is also what BM_Adjuster_Rectilinear passes to make_bundle_problem. Keep the two equal,
  // or rms would measure with another setting than the one fitted.
  project_rectilinear(c.focal, c.centre, c.coefficients, 32, x, y, u, v);
}

void fish_project(const fisheye_camera& c, double x, double y, double* u, double* v) {
  // The 5 has to match the last argument of make_bundle_problem in BM_Adjuster_Fisheye, for the
  // same reason as in rect_project.
  project_fisheye(c, 5, x, y, u, v);
}

// Builds a scene on the first request for a view count and returns the stored one afterwards.
// Callers keep the reference: later insertions into a std::map do not move its elements. The fixed
// seed makes the noise repeatable.
const synthetic::scene& rect_scene(int views) {
  static std::map<int, synthetic::scene> cache;
  auto it = cache.find(views);
  if (it == cache.end())
    it = cache.emplace(views, synthetic::make_scene(rect_truth(), views, 0.1, 99u, rect_project)).first;
  return it->second;
}

const synthetic::scene& fish_scene(int views) {
  // A map of its own, because the key is only the view count: 5 rectilinear and 5 fisheye views
  // would otherwise collide.
  static std::map<int, synthetic::scene> cache;
  auto it = cache.find(views);
  if (it == cache.end())
    it =
        cache
            .emplace(views, synthetic::make_scene(fish_truth(), views, 0.1, 98u, fish_project, 0.7, 10, 7, 40.0, 300.0))
            .first;
  return it->second;
}

// Root mean square over single x and y residuals, hence the division by twice the point count. One
// point that is off by (3, 4) gives sqrt(25 / 2) = 3.54, not 5. The images must come in the order
// of s.observations, since both are read with the same index. Without any observation the result
// is NaN.
template <class Camera, class Project>
double rms(const synthetic::scene& s, const Camera& camera, const std::vector<bundle_image<Camera>>& images,
           Project project) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < images.size(); ++i)
    for (const bundle_observation& o : s.observations[i]) {
      const point3& X = s.corners[std::size_t(o.point_index)];
      const double* R = images[i].rotation;
      double Xc[3];
      // Chart to camera coordinates: the rotation is stored row by row, so row k starts at R[3 *
      // k]. The projection then wants x and y divided by depth.
      for (int k = 0; k < 3; ++k)
        Xc[k] = R[3 * k] * X[0] + R[3 * k + 1] * X[1] + R[3 * k + 2] * X[2] + images[i].translation[k];
      double u, v;
      project(camera, Xc[0] / Xc[2], Xc[1] / Xc[2], &u, &v);
      sum += (u - o.observed[0]) * (u - o.observed[0]) + (v - o.observed[1]) * (v - o.observed[1]);
      ++count;
    }
  return std::sqrt(sum / double(2 * count));
}

// Fills one inner list per view, in which object and image points pair up by position. Earlier
// contents are cleared first, so the vectors can be reused.
void to_opencv(const synthetic::scene& s, std::vector<std::vector<cv::Point3f>>& object,
               std::vector<std::vector<cv::Point2f>>& image) {
  object.clear();
  image.clear();
  for (const auto& list : s.observations) {
    object.emplace_back();
    image.emplace_back();
    for (const bundle_observation& o : list) {
      const point3& X = s.corners[std::size_t(o.point_index)];
      object.back().emplace_back(float(X[0]), float(X[1]), float(X[2]));
      image.back().emplace_back(float(o.observed[0]), float(o.observed[1]));
    }
  }
}

// RMS over all residuals (x and y counted separately), as OpenCV reports
// the per-point error sqrt(sum / points): convert for a like comparison.
double opencv_rms_per_axis(double reported) { return reported / std::sqrt(2.0); }

void BM_Adjuster_Rectilinear(benchmark::State& state) {
  const auto& s = rect_scene(int(state.range(0)));
  const rectilinear_camera start = start_from(rect_truth());
  // Scene and problem are prepared before the loop, which keeps them out of the measured time.
  const auto problem = make_bundle_problem(s.corners, s.observations, s.start_poses, start, 32);
  double error = 0;
  int iterations = 0;
  for (auto _ : state) {
    // Constructing the adjuster is the whole solve: camera, poses and iteration count are read
    // from it straight afterwards.
    sparse_bundle_adjuster3<rectilinear_camera> a(problem, true);
    benchmark::DoNotOptimize(a.camera());
    if (a.failed()) state.SkipWithError("adjustment failed");
    error = rms(s, a.camera(), a.images(), rect_project);
    iterations = a.driver().iterations;
  }
  state.counters["rms_px"] = error;
  state.counters["iterations"] = iterations;
}

void BM_OpenCV_calibrateCamera(benchmark::State& state) {
  const auto& s = rect_scene(int(state.range(0)));
  const rectilinear_camera start = start_from(rect_truth());
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  to_opencv(s, object, image);
  double error = 0;
  for (auto _ : state) {
    // calibrateCamera overwrites K and D with its result, so both are rebuilt for each iteration.
    // Otherwise the second iteration would start from the solved camera.
    cv::Mat K =
        (cv::Mat_<double>(3, 3) << start.focal[0], 0, start.centre[0], 0, start.focal[1], start.centre[1], 0, 0, 1);
    cv::Mat D = cv::Mat::zeros(1, 5, CV_64F);
    std::vector<cv::Mat> rv, tv;
    error =
        cv::calibrateCamera(object, image, cv::Size(s.width, s.height), K, D, rv, tv, cv::CALIB_USE_INTRINSIC_GUESS);
    benchmark::DoNotOptimize(K);
  }
  state.counters["rms_px"] = opencv_rms_per_axis(error);
}

void BM_Adjuster_Fisheye(benchmark::State& state) {
  const auto& s = fish_scene(int(state.range(0)));
  const fisheye_camera start = start_from(fish_truth());
  const auto problem = make_bundle_problem(s.corners, s.observations, s.start_poses, start, 5);
  double error = 0;
  int iterations = 0;
  for (auto _ : state) {
    sparse_bundle_adjuster3<fisheye_camera> a(problem, true);
    benchmark::DoNotOptimize(a.camera());
    if (a.failed()) state.SkipWithError("adjustment failed");
    error = rms(s, a.camera(), a.images(), fish_project);
    iterations = a.driver().iterations;
  }
  state.counters["rms_px"] = error;
  state.counters["iterations"] = iterations;
}

void BM_OpenCV_fisheye_calibrate(benchmark::State& state) {
  const auto& s = fish_scene(int(state.range(0)));
  const fisheye_camera start = start_from(fish_truth());
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  to_opencv(s, object, image);
  double error = 0;
  for (auto _ : state) {
    cv::Matx33d K(start.focal[0], 0, start.centre[0], 0, start.focal[1], start.centre[1], 0, 0, 1);
    cv::Vec4d D(0, 0, 0, 0);
    std::vector<cv::Vec3d> rv, tv;
    try {
      // With K3 and K4 fixed at the zeros in D, two distortion terms stay free, as many as
      // fish_truth sets.
      error = cv::fisheye::calibrate(object, image, cv::Size(s.width, s.height), K, D, rv, tv,
                                     cv::fisheye::CALIB_USE_INTRINSIC_GUESS | cv::fisheye::CALIB_FIX_SKEW |
                                         cv::fisheye::CALIB_FIX_K3 | cv::fisheye::CALIB_FIX_K4 |
                                         cv::fisheye::CALIB_RECOMPUTE_EXTRINSIC,
                                     cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 100, 1e-12));
    } catch (const cv::Exception&) {
      state.SkipWithError("cv::fisheye::calibrate failed");
      break;
    }
    benchmark::DoNotOptimize(K);
  }
  state.counters["rms_px"] = opencv_rms_per_axis(error);
}

}  // namespace

// The four benchmarks share the same view counts, so that their rows can be compared pair by pair.
BENCHMARK(BM_Adjuster_Rectilinear)->Arg(5)->Arg(15)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_calibrateCamera)->Arg(5)->Arg(15)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adjuster_Fisheye)->Arg(5)->Arg(15)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCV_fisheye_calibrate)->Arg(5)->Arg(15)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace bundle_adjust_bench

KESTRIN_BENCH_MAIN()
