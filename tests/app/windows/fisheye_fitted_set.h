// Rendered fisheye sets through their grid detection and first geometric
// fit, as the calibration has them before it straightens the corners;
// shared by the corner fit's test and its benchmark.
#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "app/windows/ChartCalibration.h"
#include "calibration/profiles/FisheyeCameraCalibration.h"
#include "tools/chart_render/HoldOutSets.h"

namespace fisheye_sets {

// A strongly bent set: boards to about 55 degrees off axis, where the
// squares shrink by a third and the lines through a corner bend most.
inline chart_render::HoldOutSet BentSet() {
  chart_render::HoldOutSet set{"fisheye-corners", {}, {}, {}};
  chart_render::Params& p = set.camera;
  p.width = 800;
  p.height = 600;
  p.focal = 340;
  p.cx = 402;
  p.cy = 297;
  p.fisheye = true;
  p.fisheye_k = {-0.045, 0.006, 0, 0};
  p.supersample = 16;
  p.noise = 1;
  p.channel_scale = {0.9995, 1.0, 1.0004};
  // A fisheye's fall-off: the light changes across every corner's window.
  p.falloff = {-0.12, 0.01, 0};
  p.output = chart_render::Params::Output::kGamma8;
  p.seed = 21;
  const double far = 7, x = 2.6, y = 1.5;
  set.rvecs = {{0.25, 0.2, 0.05}, {-0.25, 0.2, -0.1}, {0.2, -0.25, 0.1}, {-0.2, -0.25, -0.05}, {0.05, 0.1, 1.2}};
  set.tvecs = {{-x, -y, far}, {x, -y, far}, {-x, y, far}, {x, y, far}, {0, 0, far}};
  return set;
}

// Boards out towards the frame's edge, up to some 270 px off the axis, and
// a strong lateral colour that puts red's and blue's corners there 0.8 and
// 1.1 px off green's, where the model (fitted to the colours' mean) puts
// them nearer green.
inline chart_render::HoldOutSet EdgeColourSet() {
  chart_render::HoldOutSet set = BentSet();
  set.name = "fisheye-edge-colour";
  set.camera.channel_scale = {0.996, 1.0, 1.003};
  const double far = 7, x = 3.2, y = 2.0;
  set.rvecs = {{0.3, 0.25, 0.05}, {-0.3, 0.25, -0.1}, {0.25, -0.3, 0.1}, {-0.25, -0.3, -0.05}, {0.05, 0.1, 1.2}};
  set.tvecs = {{-x, -y, far}, {x, -y, far}, {-x, y, far}, {x, y, far}, {0, 0, far}};
  return set;
}

// A linear render's planes as a raw reader fills them from an RGGB mosaic:
// each colour's own samples kept (red's and blue's every second pixel of
// every second row, green's every other pixel), every other pixel the mean
// of its nearest samples.
inline cv::Mat MosaicFilled(const cv::Mat& bgr) {
  cv::Mat filled = bgr.clone();
  const auto own = [](int plane, int x, int y) {
    return plane == 1 ? ((x + y) & 1) == 1 : plane == 2 ? (x % 2 == 0 && y % 2 == 0) : (x % 2 == 1 && y % 2 == 1);
  };
  for (int plane = 0; plane < 3; ++plane)
    for (int y = 0; y < bgr.rows; ++y)
      for (int x = 0; x < bgr.cols; ++x) {
        if (own(plane, x, y)) continue;
        int sum = 0, count = 0;
        for (int v = std::max(0, y - 1); v <= std::min(bgr.rows - 1, y + 1); ++v)
          for (int u = std::max(0, x - 1); u <= std::min(bgr.cols - 1, x + 1); ++u)
            if (own(plane, u, v)) sum += bgr.at<cv::Vec3b>(v, u)[plane], ++count;
        filled.at<cv::Vec3b>(y, x)[plane] = static_cast<uint8_t>((sum + count / 2) / count);
      }
  return filled;
}

// A set rendered, its grids found and its first geometric fit run, as the
// calibration has them before it refits the corners; with `mosaic`, its
// linear renders filled as a raw photograph's planes are.
struct FittedSet {
  chart_render::HoldOutSet set;
  std::vector<chart_render::Render> views;
  std::unique_ptr<kst::ChartCalibration> calibration;
  bool ok = false;

  explicit FittedSet(chart_render::HoldOutSet s, bool mosaic = false)
      : set(std::move(s)), views(chart_render::render_set(set)) {
    if (mosaic)
      for (chart_render::Render& view : views) view.image = MosaicFilled(view.image);
    kst::ChartCalibrationOptions options;
    options.raw = options.linear = mosaic;
    options.setting.NumberInRow = set.camera.columns + 1;
    options.setting.NumberInColumn = set.camera.rows + 1;
    options.setting.PhysicalDimension = 72;
    options.setting.LensType = 1;
    options.setting.FisheyeLensModelType = FisheyeCameraCalibration::kTwoFisheyeRadial;
    calibration = std::make_unique<kst::ChartCalibration>(options);
    kst::ChartCalibrationResult result;
    calibration->DetectGrids(
        views.size(),
        [this](size_t i, cv::Mat& image) -> int32_t {
          image = views[i].image;
          return 0;
        },
        result);
    ok = result.found == views.size() && calibration->Initialise(result) &&
         calibration->Calibration()->Calibrate(0, false) == kCalibrationSuccess;
  }
  FisheyeCameraCalibration& Run() const { return static_cast<FisheyeCameraCalibration&>(*calibration->Calibration()); }
  const cv::Mat& Photograph(size_t image) const { return views[calibration->FoundImages()[image]].image; }
};

}  // namespace fisheye_sets
