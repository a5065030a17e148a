// Whole group fit (set-up and geometric bundle adjustment, detection
// excluded) against OpenCV's calibrateCamera with its default five
// coefficients on the same corners: time and RMS reprojection error side by
// side, on synthetic groups of 5, 15 and 40 images and on OpenCV's own
// left*.jpg sample set when it is present.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchMain.h"
#include "calibration/profiles/RectiPatternCalibration.h"
#include "tests/calibration/profiles/calibration_scene.h"

namespace group_fit_bench {

namespace {

RectiPatternCalibration SyntheticGroup(int views) {
  const LensModelRecord truth = scene::RectiTruth(2);
  scene::Options o;
  o.views = views;
  o.noise = 0.1;
  o.seed = 17;
  // Five coefficients, free centre, two focal lengths: the same model as
  // calibrateCamera's default.
  RectiPatternCalibration run(RectiPatternCalibration::kRadialTangential, 0, 0);
  scene::Fill(run, o, truth.focalX, scene::Through(truth));
  // Both fits see the same corners: the grey ones in every channel list.
  for (CornerSet& set : run.images)
    for (int list = 0; list < 3; ++list) set.channelCorners[static_cast<size_t>(list)] = set.corners;
  return run;
}

// Corners of OpenCV's 9 x 6 sample set, found by OpenCV; empty when the
// images are not there.
RectiPatternCalibration LeftSet() {
  RectiPatternCalibration run(RectiPatternCalibration::kRadialTangential, 0, 0);
  const cv::Size pattern(9, 6);
  const double square = 24;
  for (int r = 0; r < pattern.height; ++r)
    for (int c = 0; c < pattern.width; ++c) run.chart.corners.push_back({c * square, r * square, 1});
  const auto& all = run.chart.corners;
  run.chart.outline = {all[0], all[8], all[45], all[53]};
  for (int n = 1; n <= 14; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "left%02d.jpg", n);
    const std::string path = std::string(KESTRIN_TEST_DATA) + "/charts/" + name;
    if (!std::filesystem::exists(path)) continue;
    const cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
    std::vector<cv::Point2f> corners;
    if (image.empty() || !cv::findChessboardCorners(image, pattern, corners)) continue;
    cv::cornerSubPix(image, corners, cv::Size(11, 11), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
    run.profile.SetImageSize(static_cast<uint32_t>(image.cols), static_cast<uint32_t>(image.rows));
    CornerSet set;
    set.SetCornerPoints(CornerSet::kGrey, corners.data(), corners.size());
    for (int list = 0; list < 3; ++list) set.channelCorners[static_cast<size_t>(list)] = set.corners;
    set.outline = {set.corners[0], set.corners[8], set.corners[45], set.corners[53]};
    run.images.push_back(std::move(set));
  }
  return run;
}

double RunRms(const RectiPatternCalibration& run) {
  double mean = 0, deviation = 0;
  run.ResidualStatistics(CornerSet::kGrey, {}, mean, deviation);
  const double w = run.profile.ImageWidth(), l = run.profile.ImageLength();
  return std::sqrt(mean * mean + deviation * deviation) * std::sqrt(w * w + l * l);
}

void FitGroup(benchmark::State& state, const RectiPatternCalibration& group) {
  double rms = 0;
  for (auto _ : state) {
    RectiPatternCalibration run = group;
    if (run.Initialise() != kCalibrationSuccess || run.Calibrate(0, false) != kCalibrationSuccess) {
      state.SkipWithError("group fit failed");
      return;
    }
    rms = RunRms(run);
  }
  state.counters["rms_px"] = rms;
  state.counters["images"] = static_cast<double>(group.images.size());
}

void OpenCvGroup(benchmark::State& state, const RectiPatternCalibration& group) {
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  for (const CornerSet& set : group.images) {
    std::vector<cv::Point3f> o;
    std::vector<cv::Point2f> p;
    for (size_t k = 0; k < set.corners.size(); ++k) {
      o.emplace_back(static_cast<float>(group.chart.corners[k].x), static_cast<float>(group.chart.corners[k].y), 0.f);
      p.emplace_back(static_cast<float>(set.corners[k].x), static_cast<float>(set.corners[k].y));
    }
    object.push_back(o);
    image.push_back(p);
  }
  const cv::Size size(static_cast<int>(group.profile.ImageWidth()), static_cast<int>(group.profile.ImageLength()));
  double rms = 0;
  for (auto _ : state) {
    cv::Mat K, d;
    std::vector<cv::Mat> rvecs, tvecs;
    rms = cv::calibrateCamera(object, image, size, K, d, rvecs, tvecs);
  }
  state.counters["rms_px"] = rms;
  state.counters["images"] = static_cast<double>(group.images.size());
}

void BM_GroupFit(benchmark::State& state) { FitGroup(state, SyntheticGroup(static_cast<int>(state.range(0)))); }
// Model, principal point and pixel aspect on automatic: two passes of up to
// 14 candidate fits on random halves before the final fit.
void BM_AutomaticGroupFit(benchmark::State& state) {
  RectiPatternCalibration group = SyntheticGroup(static_cast<int>(state.range(0)));
  group.modelOption = group.principalPointOption = group.pixelAspectOption = RectiPatternCalibration::kAutomatic;
  seed_random_unit_real64(1);
  FitGroup(state, group);
}

void BM_CalibrateCamera(benchmark::State& state) {
  OpenCvGroup(state, SyntheticGroup(static_cast<int>(state.range(0))));
}

void BM_LeftSetGroupFit(benchmark::State& state) {
  const RectiPatternCalibration group = LeftSet();
  if (group.images.size() < 3) {
    state.SkipWithError("left*.jpg sample images not found");
    return;
  }
  FitGroup(state, group);
}

void BM_LeftSetCalibrateCamera(benchmark::State& state) {
  const RectiPatternCalibration group = LeftSet();
  if (group.images.size() < 3) {
    state.SkipWithError("left*.jpg sample images not found");
    return;
  }
  OpenCvGroup(state, group);
}

}  // namespace

BENCHMARK(BM_GroupFit)->Arg(5)->Arg(15)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutomaticGroupFit)->Arg(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalibrateCamera)->Arg(5)->Arg(15)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeftSetGroupFit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeftSetCalibrateCamera)->Unit(benchmark::kMillisecond);

}  // namespace group_fit_bench

KESTRIN_BENCH_MAIN()
