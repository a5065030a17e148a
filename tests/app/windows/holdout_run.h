// One rendered hold-out set through the calibration with a new group's
// default settings, and the figures it is judged by; shared by the peer
// test and the benchmark.
#pragma once

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/windows/ChartCalibration.h"
#include "tests/support/RunProgram.h"
#include "calibration/profiles/FisheyeCameraCalibration.h"
#include "tools/chart_render/HoldOutSets.h"

namespace holdout {

// A set's name as a test name: letters and digits, the rest '_'.
inline std::string TestName(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

struct Outcome {
  kst::ChartCalibrationResult result;
  std::vector<chart_render::Render> views;
  double focal = NAN, cx = NAN, cy = NAN, trueCx = NAN, trueCy = NAN;
  double red = NAN, blue = NAN;  // channel scales against green
  chart_render::FieldError field;
  chart_render::Reference reference;
  std::string lcp;
  // The detected corners of the views found (view foundViews[i] for
  // corners[i]) and each channel's per-point error against its own model.
  std::vector<CornerSet> corners;
  std::vector<size_t> foundViews;
  double channelRms = NAN;
};

// Writes the set's rendered views into `dir` (as TIFF files, or as the
// extension and encoder settings given say) and calibrates it from there.
inline Outcome Run(const chart_render::HoldOutSet& set, const std::vector<chart_render::Render>& views,
                   const std::filesystem::path& dir, const std::string& extension = ".tif",
                   const std::vector<int>& encoding = {}) {
  namespace fs = std::filesystem;
  Outcome o;
  const chart_render::Params& camera = set.camera;
  o.views = views;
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
  o.corners = run.images;
  o.foundViews = calibration.FoundImages();
  o.channelRms = kst::ChannelReprojectionRmsPx(run);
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

// Renders the set and runs it as above.
inline Outcome Run(const chart_render::HoldOutSet& set, const std::filesystem::path& dir,
                   const std::string& extension = ".tif", const std::vector<int>& encoding = {}) {
  return Run(set, chart_render::render_set(set), dir, extension, encoding);
}

// Read by Python's XML parser, not by our code: the largest difference
// between the written fall-off and the truth over a grid of the frame,
// then the profile's red and blue scale factors, then (rectilinear
// profiles) the red and blue magnification over the frame: a channel model
// with radial terms trades them against its scale factor, so only the
// whole mapping, s (1 + k1 r^2 + k2 r^4 + k3 r^6) about its centre fitted
// to one scale over the grid, compares with the truth. The fall-off model:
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
scales, frame = {}, {}
for parent in ET.parse(path).iter():
    for e in parent:
        if local(e.tag) not in ('ChromaticRedGreenModel', 'ChromaticBlueGreenModel'):
            continue
        m = {local(c.tag): float(c.text) for c in e if c.text and c.text.strip()}
        scales[local(e.tag)] = m['ScaleFactor']
        if local(parent.tag) != 'PerspectiveModel':
            continue
        fx, fy = m['FocalLengthX'] * longer, m['FocalLengthY'] * longer
        mx, my = m['ImageXCenter'] * width, m['ImageYCenter'] * height
        k = [m.get('RadialDistortParam%d' % i, 0.0) for i in (1, 2, 3)]
        num = den = 0.0
        for y in range(0, height, 8):
            for x in range(0, width, 8):
                u, w = (x - mx) / fx, (y - my) / fy
                r2 = u * u + w * w
                d2 = (x - mx) ** 2 + (y - my) ** 2
                num += m['ScaleFactor'] * (1 + r2 * (k[0] + r2 * (k[1] + r2 * k[2]))) * d2
                den += d2
        frame[local(e.tag)] = num / den
nan = float('nan')
print('%.6f %.7f %.7f %.7f %.7f' % (worst, scales.get('ChromaticRedGreenModel', nan),
                                    scales.get('ChromaticBlueGreenModel', nan),
                                    frame.get('ChromaticRedGreenModel', nan),
                                    frame.get('ChromaticBlueGreenModel', nan)))
)";

struct Written {
  bool ok = false;
  std::string error;  // the reader's output when it failed
  double falloff = NAN, red = NAN, blue = NAN;
  // Magnification over the frame (NAN for a fisheye profile).
  double redFrame = NAN, blueFrame = NAN;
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
  if (code != 0 ||
      std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf", &w.falloff, &w.red, &w.blue, &w.redFrame, &w.blueFrame) != 5) {
    w.error = text;
    return w;
  }
  w.ok = true;
  return w;
}

// The frame's corners, then the middles of its sides.
inline const std::vector<cv::Point> kAllSides = {cv::Point(-1, -1), cv::Point(1, -1), cv::Point(-1, 1),
                                                 cv::Point(1, 1),   cv::Point(0, -1), cv::Point(1, 0),
                                                 cv::Point(0, 1),   cv::Point(-1, 0)};

// Adds a shot towards each frame corner or side given: the view tilts
// that way, the board about `pixels` pixels to a square, and the board
// point farthest that way is put a few pixels inside the frame.
inline void AddEdgeViews(chart_render::HoldOutSet& set, const std::vector<cv::Point>& sides, double pixels) {
  const int inset = 8;
  for (const cv::Point side : sides) {
    chart_render::Params p = set.camera;
    p.rvec = {0.15 * side.y, -0.15 * side.x, 0};
    p.tvec = {0, 0, p.focal / pixels};
    auto pick = [](int along, int count) { return along < 0 ? -1.0 : along > 0 ? count : (count - 1) * 0.5; };
    const cv::Point2d target(side.x < 0   ? inset
                             : side.x > 0 ? p.width - 1 - inset
                                          : (p.width - 1) * 0.5,
                             side.y < 0   ? inset
                             : side.y > 0 ? p.height - 1 - inset
                                          : (p.height - 1) * 0.5);
    if (!chart_render::anchor(p, {pick(side.x, p.columns), pick(side.y, p.rows)}, target)) continue;
    set.rvecs.push_back(p.rvec);
    set.tvecs.push_back(p.tvec);
  }
}

// Sets that reach where lens profiling needs the most: a fisheye lens
// whose field runs close to a half turn across the frame diagonal, and a
// rectilinear lens photographed with the board's outer corners within a
// few pixels of each frame corner and side.
inline std::vector<chart_render::HoldOutSet> reaching_sets() {
  std::vector<chart_render::HoldOutSet> sets;
  chart_render::Params base;
  base.columns = 9;
  base.rows = 6;
  base.supersample = 16;
  base.noise = 1;
  base.channel_scale = {0.9995, 1.0, 1.0004};
  base.output = chart_render::Params::Output::kGamma8;

  chart_render::HoldOutSet fisheye{"fisheye-1600-gamma8", base, {}, {}};
  fisheye.camera.width = 1600;
  fisheye.camera.height = 1200;
  fisheye.camera.focal = 700;
  fisheye.camera.cx = 806;
  fisheye.camera.cy = 594;
  fisheye.camera.fisheye = true;
  fisheye.camera.fisheye_k = {-0.06, 0.012, 0, 0};
  fisheye.camera.falloff = {-0.12, 0.01, 0};
  const double depth = 6, sx = 3, sy = 1.6;  // in squares
  fisheye.rvecs = {{0.3, 0.25, 0.05}, {-0.3, 0.25, -0.1}, {0.25, -0.3, 0.1}, {-0.25, -0.3, -0.05}, {0.1, 0.1, 1.3}};
  fisheye.tvecs = {{-sx, -sy, depth}, {sx, -sy, depth}, {-sx, sy, depth}, {sx, sy, depth}, {0, 0, depth}};
  sets.push_back(fisheye);

  // Ten fisheye views whose boards stay well inside the frame (about 60
  // degrees off axis at most) while the frame's corners lie near 88: the
  // profile is extrapolated over the outer field.
  chart_render::HoldOutSet inner{"fisheye-inner-1400-gamma8", base, {}, {}};
  inner.camera.width = 1400;
  inner.camera.height = 1000;
  inner.camera.focal = 600;
  inner.camera.cx = 703;
  inner.camera.cy = 496;
  inner.camera.fisheye = true;
  inner.camera.fisheye_k = {-0.045, 0.006, 0, 0};
  inner.camera.falloff = {-0.1, 0.01, 0};
  inner.camera.seed = 7;
  const double far = 7, ix = 2.6, iy = 1.5;
  inner.rvecs = {{0.25, 0.2, 0.05}, {-0.25, 0.2, -0.1}, {0.2, -0.25, 0.1}, {-0.2, -0.25, -0.05}, {0.05, 0.1, 1.2},
                 {0.3, 0, 0},       {-0.3, 0.05, 0},    {0, 0.3, -0.05},   {0.05, -0.3, 0.1},    {-0.1, 0.05, -0.6}};
  inner.tvecs = {{-ix, -iy, far},     {ix, -iy, far},     {-ix, iy, far},      {ix, iy, far},      {0, 0, far},
                 {-1.6 * ix, 0, far}, {1.6 * ix, 0, far}, {0, -1.6 * iy, far}, {0, 1.6 * iy, far}, {0, 0, 0.8 * far}};
  sets.push_back(inner);

  // Each view tilts towards its frame corner or side, and the board point
  // farthest that way is put a few pixels inside the frame.
  chart_render::HoldOutSet edge{"edge-reaching-gamma8", base, {}, {}};
  edge.camera.focal = 600;
  edge.camera.cx = 326;
  edge.camera.cy = 236;
  edge.camera.k1 = -0.1;
  edge.camera.k2 = 0.02;
  edge.camera.falloff = {-0.25, 0.05, 0};
  AddEdgeViews(edge, kAllSides, 40);
  // Such shots alone, all nearly square-on at one distance, leave the focal
  // length loose; more steeply tilted views tie it down.
  const double depth2 = edge.camera.focal / 37;
  for (const cv::Vec3d& r : {cv::Vec3d(0.3, 0.25, 0.05), cv::Vec3d(-0.3, 0.25, -0.1), cv::Vec3d(0.25, -0.3, 0.1),
                             cv::Vec3d(-0.25, -0.3, -0.05)}) {
    edge.rvecs.push_back(r);
    edge.tvecs.push_back({0, 0, depth2});
  }
  sets.push_back(edge);
  return sets;
}

// The written profile's distortion, read by Python's XML parser: at a grid
// of pixels (step 8) the true ray of each is taken through the written
// model, and the RMS of where it lands less the pixel, with the mean shift
// removed, is the field error; then the written focal length and centre in
// pixels, and the field error and its largest value over the rays within 80
// degrees of the axis. The same three errors follow for the profile's green
// plane ("ChromaticGreenModel", NAN when absent): a converter that applies
// the profile's lateral-CA correction maps the green channel, and with it
// the geometry, through that plane. The rays come from the renderer's own
// camera model, which is the green channel's.
inline constexpr const char* kWrittenFieldScript = R"(
import sys, math, xml.etree.ElementTree as ET
path, width, height, rays = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
local = lambda tag: tag.rsplit('}', 1)[-1]
models = [e for e in ET.parse(path).iter() if local(e.tag) in ('PerspectiveModel', 'FisheyeModel')]
if not models:
    print('no distortion model'); sys.exit(1)
fisheye = local(models[0].tag) == 'FisheyeModel'
def fields(model):
    m = {}
    for e in model:
        if len(e) == 0 and e.text and e.text.strip():
            try: m[local(e.tag)] = float(e.text)
            except ValueError: pass
    return m
def spread(errors):
    mx = sum(e[0] for e in errors) / len(errors)
    my = sum(e[1] for e in errors) / len(errors)
    d = [math.hypot(e[0] - mx, e[1] - my) for e in errors]
    return math.sqrt(sum(x * x for x in d) / len(d)), max(d)
samples = [tuple(map(float, line.split())) for line in open(rays)]
longer = max(width, height)
def judge(m):
    fx, fy = m['FocalLengthX'] * longer, m['FocalLengthY'] * longer
    cx, cy = m['ImageXCenter'] * width, m['ImageYCenter'] * height
    k1, k2, k3 = (m.get('RadialDistortParam%d' % i, 0.0) for i in (1, 2, 3))
    p1, p2 = (m.get('TangentialDistortParam%d' % i, 0.0) for i in (1, 2))
    errors, cone = [], []
    for px, py, u, v in samples:
        inside = math.hypot(u, v) <= math.tan(math.radians(80))
        if fisheye:
            r = math.hypot(u, v)
            t = math.atan(r)
            s = t * (1 + t * t * (k1 + t * t * k2)) / r if r > 0 else 1.0
            du, dv = u * s, v * s
        else:
            d = u * u + v * v
            g = 1 + d * (k1 + d * (k2 + d * k3))
            du = u * g + 2 * p1 * u * v + p2 * (d + 2 * u * u)
            dv = v * g + p1 * (d + 2 * v * v) + 2 * p2 * u * v
        errors.append((cx + fx * du - px, cy + fy * dv - py))
        if inside: cone.append(errors[-1])
    return (spread(errors)[0],) + spread(cone or errors), math.sqrt(fx * fy), cx, cy
main, focal, cx, cy = judge(fields(models[0]))
planes = [e for e in models[0] if local(e.tag) == 'ChromaticGreenModel']
green = judge(fields(planes[0]))[0] if planes else (float('nan'),) * 3
print('%.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f' % ((main[0], focal, cx, cy) + main[1:] + green))
)";

struct WrittenField {
  bool ok = false;
  std::string error;  // the reader's output when it failed
  double field = NAN, focal = NAN, cx = NAN, cy = NAN;
  double cone = NAN, coneWorst = NAN;  // within 80 degrees of the axis
  // The same of the green plane.
  double greenField = NAN, greenCone = NAN, greenConeWorst = NAN;
};

// The written profile's distortion judged against the set's true camera
// over the whole frame.
inline WrittenField ReadWrittenField(const Outcome& o, const chart_render::Params& camera,
                                     const std::filesystem::path& dir) {
  WrittenField w;
  std::vector<cv::Point2d> pixels, rays;
  for (int y = 4; y < camera.height; y += 8)
    for (int x = 4; x < camera.width; x += 8) pixels.emplace_back(x, y);
  const cv::Matx33d K(camera.focal, 0, o.trueCx, 0, camera.focal, o.trueCy, 0, 0, 1);
  const auto criteria = cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-13);
  if (camera.fisheye)
    cv::fisheye::undistortPoints(pixels, rays, K, cv::Vec4d(camera.fisheye_k.data()), cv::noArray(), cv::noArray(),
                                 criteria);
  else
    cv::undistortPoints(pixels, rays, K, cv::Vec<double, 5>(camera.k1, camera.k2, camera.p1, camera.p2, camera.k3),
                        cv::noArray(), cv::noArray(), criteria);
  const std::string rayPath = (dir / "rays.txt").string(), out = (dir / "written-field.txt").string();
  {
    std::ofstream file(rayPath);
    file.precision(17);
    for (size_t k = 0; k < pixels.size(); ++k)
      file << pixels[k].x << ' ' << pixels[k].y << ' ' << rays[k].x << ' ' << rays[k].y << '\n';
  }
  const int code = kestrin_test::RunProgram({kestrin_test::kSystemPython, "-c", kWrittenFieldScript, o.lcp,
                                             std::to_string(camera.width), std::to_string(camera.height), rayPath},
                                            out);
  const std::string text = kestrin_test::Slurp(out);
  if (code != 0 || std::sscanf(text.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf", &w.field, &w.focal, &w.cx, &w.cy,
                               &w.cone, &w.coneWorst, &w.greenField, &w.greenCone, &w.greenConeWorst) != 9) {
    w.error = text;
    return w;
  }
  w.ok = true;
  return w;
}

// Sets that score the fall-off: many sample points per board, a strong
// fall-off with a term in r^6, a weak one, 8-bit noise; a few general
// views and shots whose board reaches each frame corner, where the
// fall-off is largest.
inline std::vector<chart_render::HoldOutSet> falloff_sets() {
  std::vector<chart_render::HoldOutSet> sets;
  chart_render::Params base;
  base.columns = 16;
  base.rows = 11;
  // The fall-off, not the corners, is judged here.
  base.supersample = 4;
  base.noise = 1.5;
  base.channel_scale = {0.9995, 1.0, 1.0004};
  const std::vector<cv::Vec3d> turns = {{0.3, 0.25, 0.05},    {-0.3, 0.25, -0.1}, {0.25, -0.3, 0.1},
                                        {-0.25, -0.3, -0.05}, {0.1, 0.1, 1.3},    {0.05, -0.1, 0}};
  const auto views = [&](chart_render::HoldOutSet& set, double pixels, double sx, double sy) {
    const double depth = set.camera.focal / pixels;  // squares
    const std::vector<cv::Vec3d> shifts = {{-sx, -sy, depth}, {sx, -sy, depth}, {-sx, sy, depth},
                                           {sx, sy, depth},   {0, 0, depth},    {0.5 * sx, 0, depth}};
    set.rvecs = turns;
    set.tvecs = shifts;
    AddEdgeViews(set, {kAllSides.begin(), kAllSides.begin() + 4}, 26);
  };

  chart_render::HoldOutSet strong{"falloff-strong-pincushion-gamma8", base, {}, {}};
  strong.camera.width = 960;
  strong.camera.height = 640;
  strong.camera.focal = 960;
  strong.camera.cx = 492;
  strong.camera.cy = 306;
  strong.camera.k1 = 0.08;
  strong.camera.k2 = 0.01;
  strong.camera.falloff = {-0.38, 0.12, -0.02};
  strong.camera.output = chart_render::Params::Output::kGamma8;
  strong.camera.seed = 41;
  views(strong, 32, 3.5, 2.2);
  sets.push_back(strong);

  // Twelve views at the size of a small camera file, gamma-encoded as
  // cameras write JPEG: the strong fall-off again, with another centre,
  // distortion, noise and poses, and no board reaching a frame corner, so
  // that the fall-off there is extrapolated.
  chart_render::HoldOutSet wide{"falloff-strong-1500-gamma8", base, {}, {}};
  wide.camera.width = 1500;
  wide.camera.height = 1000;
  wide.camera.focal = 1450;
  wide.camera.cx = 771;
  wide.camera.cy = 484;
  wide.camera.k1 = 0.06;
  wide.camera.k2 = 0.015;
  wide.camera.falloff = {-0.38, 0.12, -0.02};
  wide.camera.output = chart_render::Params::Output::kGamma8;
  wide.camera.noise = 1.2;
  wide.camera.seed = 213;
  const double near = 33, nearer = 36;  // squares away: about 44 and 40 pixels a square
  wide.rvecs = turns;
  wide.tvecs = {{-3.2, -2, near}, {3.2, -2, near}, {-3.2, 2, near}, {3.2, 2, near}, {0, 0, near}, {1.6, 0, near}};
  for (const cv::Vec3d& r : {cv::Vec3d(0.2, -0.35, -0.2), cv::Vec3d(-0.35, -0.15, 0.6)}) {
    wide.rvecs.push_back(r);
    wide.tvecs.push_back({-0.4, 0.3, nearer});
  }
  const double tilt = 0.15;
  wide.rvecs.insert(wide.rvecs.end(), {{tilt, tilt, 0}, {-tilt, tilt, 0}, {tilt, -tilt, 0}, {-tilt, -tilt, 0}});
  wide.tvecs.insert(wide.tvecs.end(), {{-4, -3, near}, {4, -3, near}, {-4, 3, near}, {4, 3, near}});
  sets.push_back(wide);

  // Ten gamma-encoded views whose boards stay within three fifths of the
  // corner radius: the data tell the second term of the fall-off only
  // weakly, and without it the corners are 0.03 off.
  chart_render::HoldOutSet inner{"falloff-inner-960-gamma8", base, {}, {}};
  inner.camera.width = 960;
  inner.camera.height = 640;
  inner.camera.columns = 9;
  inner.camera.rows = 6;
  inner.camera.focal = 768;
  inner.camera.cx = 487.3;
  inner.camera.cy = 314.9;
  inner.camera.k1 = -0.1;
  inner.camera.k2 = 0.02;
  inner.camera.falloff = {-0.38, 0.12, -0.02};
  inner.camera.output = chart_render::Params::Output::kGamma8;
  inner.camera.noise = 1.0;
  inner.camera.seed = 30;
  const double away = 22, side = 2.5;  // squares
  const std::vector<cv::Vec2d> places = {{0, 0},        {-1, -0.8},   {1, 0.8}, {1.1, -0.7}, {-1.1, 0.7},
                                         {-0.75, 0.75}, {0.75, -0.6}, {0, 0},   {0.5, 0.5},  {-0.5, -0.5}};
  inner.rvecs = {{0, 0, 0},         {0.35, 0, 0.05},     {-0.35, 0, -0.05}, {0, 0.35, 0.1},    {0, -0.35, -0.1},
                 {0.25, 0.25, 0.3}, {-0.25, 0.25, -0.3}, {0.2, -0.3, 0.6},  {0.3, -0.15, 0.2}, {-0.3, 0.15, -0.2}};
  for (const cv::Vec2d& place : places) inner.tvecs.push_back({side * place[0], side * place[1], away});
  sets.push_back(inner);

  // The same frame and poses in linear 16-bit values, as a raw converter
  // writes them, with tangential terms and other noise: a linear set whose
  // boards stop short of the corners of a three-term fall-off.
  chart_render::HoldOutSet linear = wide;
  linear.name = "falloff-strong-1500-linear16";
  linear.camera.output = chart_render::Params::Output::kLinear16;
  linear.camera.k1 = 0.09;
  linear.camera.k2 = -0.03;
  linear.camera.p1 = -4e-4;
  linear.camera.p2 = 6e-4;
  linear.camera.channel_scale = {1.0007, 1.0, 0.9996};
  linear.camera.seed = 301;
  sets.push_back(linear);

  chart_render::HoldOutSet weak{"falloff-weak-pincushion-linear16", base, {}, {}};
  weak.camera.width = 880;
  weak.camera.height = 660;
  weak.camera.focal = 840;
  weak.camera.cx = 434;
  weak.camera.cy = 338;
  weak.camera.k1 = 0.05;
  weak.camera.falloff = {-0.2, 0.03, 0};
  weak.camera.output = chart_render::Params::Output::kLinear16;
  weak.camera.seed = 71;
  views(weak, 28, 2.5, 1.6);
  sets.push_back(weak);
  return sets;
}

}  // namespace holdout
