// One rendered hold-out set through the calibration with a new group's
// default settings, and the figures it is judged by; shared by the peer
// test and the benchmark.
#pragma once

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/windows/ChartCalibration.h"
#include "calibration/profiles/FisheyeCameraCalibration.h"
#include "tools/chart_render/HoldOutSets.h"

namespace holdout {

struct Outcome {
  kst::ChartCalibrationResult result;
  std::vector<chart_render::Render> views;
  double focal = NAN, cx = NAN, cy = NAN, trueCx = NAN, trueCy = NAN;
  double red = NAN, blue = NAN;  // channel scales against green
  chart_render::FieldError field;
  chart_render::Reference reference;
  std::string lcp;
};

// Renders the set into `dir` (as PNG files) and calibrates it from there.
inline Outcome Run(const chart_render::HoldOutSet& set, const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  Outcome o;
  const chart_render::Params& camera = set.camera;
  o.views = chart_render::render_set(set);
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> paths;
  for (size_t v = 0; v < o.views.size(); ++v) {
    paths.push_back((dir / ("view" + std::to_string(v) + ".png")).string());
    if (!cv::imwrite(paths.back(), o.views[v].image)) return o;
  }
  kst::ChartCalibrationOptions options;  // a new group's settings
  options.setting.NumberInRow = camera.columns + 1;
  options.setting.NumberInColumn = camera.rows + 1;
  options.setting.PhysicalDimension = 72;
  options.setting.LensType = camera.fisheye ? 1 : 0;
  options.linear = camera.output == chart_render::Params::Output::kLinear16;
  options.out = o.lcp = (dir / "profile.lcp").string();
  kst::ChartCalibration calibration(options);
  o.result = calibration.Run(paths.size(), [&](size_t i, cv::Mat& image) -> int32_t {
    const cv::Mat read = cv::imread(paths[i], cv::IMREAD_ANYDEPTH | cv::IMREAD_COLOR);
    if (read.empty()) return 7;
    if (read.depth() == CV_8U)
      image = read;
    else
      read.convertTo(image, CV_8U, 256.0 / 65535.0);
    return 0;
  });
  o.trueCx = camera.cx < 0 ? (camera.width - 1) * 0.5 : camera.cx;
  o.trueCy = camera.cy < 0 ? (camera.height - 1) * 0.5 : camera.cy;
  o.reference = chart_render::opencv_reference(camera, o.views);
  if (o.result.status != kst::kChartCalibrationOk) return o;
  const RectiPatternCalibration& run = *calibration.Calibration();
  const RectiPatternCalibration::Matrix3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  chart_render::Projection ours;
  if (camera.fisheye) {
    const auto& f = static_cast<const FisheyeCameraCalibration&>(run);
    o.focal = f.fisheyeGeometric.focalX;
    o.cx = f.fisheyeGeometric.centerX;
    o.cy = f.fisheyeGeometric.centerY;
    o.red = f.fisheyeChannelModels[1].scaleFactor;
    o.blue = f.fisheyeChannelModels[2].scaleFactor;
    ours = [&](double x, double y, cv::Point2d& pixel) {
      HomogeneousPoint p;
      if (!FisheyeCameraCalibration::ProjectPoint({x, y, 1}, f.fisheyeGeometric, identity, {0, 0, 0}, p)) return false;
      pixel = {p.x, p.y};
      return true;
    };
  } else {
    o.focal = run.geometric.focalX;
    o.cx = run.geometric.centerX;
    o.cy = run.geometric.centerY;
    o.red = run.channelModels[1].scaleFactor;
    o.blue = run.channelModels[2].scaleFactor;
    ours = [&](double x, double y, cv::Point2d& pixel) {
      HomogeneousPoint p;
      if (!RectiPatternCalibration::ProjectPoint({x, y, 1}, run.geometric, identity, {0, 0, 0}, p)) return false;
      pixel = {p.x, p.y};
      return true;
    };
  }
  o.field = chart_render::field_error(camera, o.views, ours);
  return o;
}

}  // namespace holdout
