// One rendered hold-out set through the calibration with a new group's
// default settings, and the figures it is judged by; shared by the peer
// test and the benchmark.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/windows/ChartCalibration.h"
#include "tests/support/RunProgram.h"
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

// Renders the set into `dir` (as PNG files, or as the extension and
// encoder settings given say) and calibrates it from there.
inline Outcome Run(const chart_render::HoldOutSet& set, const std::filesystem::path& dir,
                   const std::string& extension = ".png", const std::vector<int>& encoding = {}) {
  namespace fs = std::filesystem;
  Outcome o;
  const chart_render::Params& camera = set.camera;
  o.views = chart_render::render_set(set);
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> paths;
  for (size_t v = 0; v < o.views.size(); ++v) {
    paths.push_back((dir / ("view" + std::to_string(v) + extension)).string());
    if (!cv::imwrite(paths.back(), o.views[v].image, encoding)) return o;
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

// Read by Python's XML parser, not by our code: the largest difference
// between the written fall-off and the truth over a grid of the frame,
// then the profile's red and blue scale factors. The profile's model:
// 1 + P1 r^2 + P2 r^4 + P3 r^6, r the distance from its centre in its focal
// lengths (fractions of the longer side).
inline constexpr const char* kWrittenScript = R"(
import sys, xml.etree.ElementTree as ET
path, width, height, focal, cx, cy, f1, f2, f3 = sys.argv[1:]
width, height = int(width), int(height)
focal, cx, cy, f1, f2, f3 = map(float, (focal, cx, cy, f1, f2, f3))
local = lambda tag: tag.rsplit('}', 1)[-1]
models = [e for e in ET.parse(path).iter() if local(e.tag) == 'VignetteModel']
if not models:
    print('no vignette model'); sys.exit(1)
v = {local(c.tag): float(c.text) for c in models[-1]}
longer = max(width, height)
worst = 0.0
for y in range(0, height, 8):
    for x in range(0, width, 8):
        u = (x - v['ImageXCenter'] * width) / (v['FocalLengthX'] * longer)
        w = (y - v['ImageYCenter'] * height) / (v['FocalLengthY'] * longer)
        r2 = u * u + w * w
        fitted = 1 + r2 * (v['VignetteModelParam1'] + r2 * (v['VignetteModelParam2'] + r2 * v['VignetteModelParam3']))
        t2 = ((x - cx) ** 2 + (y - cy) ** 2) / focal ** 2
        truth = 1 + t2 * (f1 + t2 * (f2 + t2 * f3))
        worst = max(worst, abs(fitted - truth))
scales = {}
for e in ET.parse(path).iter():
    if local(e.tag) in ('ChromaticRedGreenModel', 'ChromaticBlueGreenModel'):
        for c in e:
            if local(c.tag) == 'ScaleFactor':
                scales[local(e.tag)] = float(c.text)
print('%.6f %.7f %.7f' % (worst, scales.get('ChromaticRedGreenModel', float('nan')),
                          scales.get('ChromaticBlueGreenModel', float('nan'))))
)";

struct Written {
  bool ok = false;
  std::string error;  // the reader's output when it failed
  double falloff = NAN, red = NAN, blue = NAN;
};

// The written profile of an outcome, judged against its set's truth.
inline Written ReadWritten(const Outcome& o, const chart_render::Params& camera, const std::filesystem::path& dir) {
  Written w;
  const std::string out = (dir / "written.txt").string();
  const int code = kestrin_test::RunProgram(
      {kestrin_test::kSystemPython, "-c", kWrittenScript, o.lcp, std::to_string(camera.width),
       std::to_string(camera.height), std::to_string(camera.focal), std::to_string(o.trueCx), std::to_string(o.trueCy),
       std::to_string(camera.falloff[0]), std::to_string(camera.falloff[1]), std::to_string(camera.falloff[2])},
      out);
  const std::string text = kestrin_test::Slurp(out);
  if (code != 0 || std::sscanf(text.c_str(), "%lf %lf %lf", &w.falloff, &w.red, &w.blue) != 3) {
    w.error = text;
    return w;
  }
  w.ok = true;
  return w;
}

}  // namespace holdout
