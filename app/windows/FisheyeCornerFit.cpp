#include "app/windows/FisheyeCornerFit.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

#include "app/windows/GridDetectionJob.h"
#include "calibration/profiles/cvcalibinit2/grid_preparation.h"

namespace kst {

namespace {

// The saddle fit's half window per patch pixels of a square, and its least
// half window, as the detection sizes them.
constexpr double kStraightenedWindowShare = 0.3;
constexpr int kStraightenedLeastWindow = 3;
// Patch pixels around the window, so that the fit's moves stay inside.
constexpr int kPatchMargin = 3;
// Squares of fewer patch pixels hold no window worth a fit.
constexpr double kStraightenedLeastSquare = 10;
// A straightened corner lies a few hundredths of a pixel off the first;
// more is a fit that lost the corner.
constexpr double kStraightenedLargestMove = 1.0;

// Linear light of one plane of an 8-bit image (or of the grey mix 0.114 B
// + 0.587 G + 0.299 R of its first three), read bilinearly between pixel
// centres at integer positions.
class LightReader {
 public:
  LightReader(const cv::Mat& picture, int plane, double gamma) : picture_(picture), plane_(plane) {
    static constexpr double kMix[3] = {0.114, 0.587, 0.299};
    for (int v = 0; v < 256; ++v) {
      const double light = 255.0 * std::pow(v / 255.0, gamma);
      for (int c = 0; c < 3; ++c) level_[c][v] = static_cast<float>(plane < 0 ? kMix[c] * light : light);
    }
  }

  bool At(double x, double y, float& out) const {
    if (!(x >= 0 && y >= 0 && x <= picture_.cols - 1 && y <= picture_.rows - 1)) return false;
    const int x0 = std::min(static_cast<int>(x), picture_.cols - 2 < 0 ? 0 : picture_.cols - 2);
    const int y0 = std::min(static_cast<int>(y), picture_.rows - 2 < 0 ? 0 : picture_.rows - 2);
    const int x1 = std::min(x0 + 1, picture_.cols - 1), y1 = std::min(y0 + 1, picture_.rows - 1);
    const double fx = x - x0, fy = y - y0;
    const double top = (1 - fx) * Value(x0, y0) + fx * Value(x1, y0);
    const double bottom = (1 - fx) * Value(x0, y1) + fx * Value(x1, y1);
    out = static_cast<float>((1 - fy) * top + fy * bottom);
    return true;
  }

 private:
  float Value(int x, int y) const {
    const uint8_t* p = picture_.ptr<uint8_t>(y) + static_cast<size_t>(x) * picture_.channels();
    if (plane_ >= 0) return level_[0][p[plane_]];
    return level_[0][p[0]] + level_[1][p[1]] + level_[2][p[2]];
  }

  const cv::Mat& picture_;
  int plane_;
  float level_[3][256];
};

// The side of one chart square (chart units): the least distance between
// chart corners.
double SquareSide(const CornerSet& chart) {
  double side = DBL_MAX;
  const HomogeneousPoint& a = chart.corners[0];
  for (size_t k = 1; k < chart.corners.size(); ++k) {
    const HomogeneousPoint& b = chart.corners[k];
    const double d = std::hypot(b.x / b.w - a.x / a.w, b.y / b.w - a.y / a.w);
    if (d > 0) side = std::min(side, d);
  }
  return side < DBL_MAX ? side : NAN;
}

}  // namespace

FisheyeCornerRefit RefitFisheyeCorners(FisheyeCameraCalibration& run, size_t image, const cv::Mat& picture, bool linear,
                                       int halfWindow) {
  FisheyeCornerRefit outcome;
  const CornerSet& chart = *run.ChartGeometry();
  std::vector<CornerSet>& images = run.ImageCorners();
  const size_t n = chart.corners.size();
  if (image >= images.size() || !run.IsImageUsable(image) || n < 2 || picture.empty() || picture.dims != 2 ||
      picture.depth() != CV_8U || picture.cols < 2 || picture.rows < 2)
    return outcome;
  const int channels = picture.channels();
  if (channels != 1 && channels < 3) return outcome;
  const double side = SquareSide(chart);
  if (!std::isfinite(side)) return outcome;
  CornerSet& set = images[image];

  // The grey corners and the green, red and blue lists, each read from its
  // own plane (a grey picture serves them all).
  struct List {
    PointList* points;
    LightReader reader;
  };
  const double gamma = linear ? 1.0 : kEncodedImageGamma;
  std::vector<List> lists;
  const auto add = [&](PointList& points, int plane) {
    if (points.size() == n) lists.push_back({&points, LightReader(picture, channels == 1 ? 0 : plane, gamma)});
  };
  add(set.corners, -1);
  static constexpr int kPlaneOfList[3] = {1, 2, 0};
  for (size_t list = 0; list < 3; ++list) add(set.channelCorners[list], kPlaneOfList[list]);
  if (lists.empty()) return outcome;

  const auto project = [&](double x, double y, cv::Point2d& out) {
    HomogeneousPoint p;
    if (!run.ProjectChartPoint(image, x, y, p) || !std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    out = {p.x, p.y};
    return true;
  };
  double moved = 0;
  std::vector<cv::Point2d> where;
  cv::Mat patch;
  for (size_t k = 0; k < n; ++k) {
    const double X = chart.corners[k].x / chart.corners[k].w, Y = chart.corners[k].y / chart.corners[k].w;
    // Patch pixels no larger than the photograph's finest around the corner.
    cv::Point2d centre, alongX, alongY;
    if (!project(X, Y, centre) || !project(X + 0.25 * side, Y, alongX) || !project(X, Y + 0.25 * side, alongY))
      continue;
    const double squarePixels = 4 * std::max(cv::norm(alongX - centre), cv::norm(alongY - centre));
    if (!(squarePixels >= kStraightenedLeastSquare) || !std::isfinite(squarePixels)) continue;
    const int h = std::clamp(static_cast<int>(std::floor(kStraightenedWindowShare * squarePixels)),
                             kStraightenedLeastWindow, std::max(kStraightenedLeastWindow, halfWindow));
    const int half = h + kPatchMargin, m = 2 * half + 1;
    const double step = side / squarePixels;
    where.resize(static_cast<size_t>(m) * m);
    bool ok = true;
    for (int v = 0; v < m && ok; ++v)
      for (int u = 0; u < m && ok; ++u)
        ok = project(X + (u - half) * step, Y + (v - half) * step, where[static_cast<size_t>(v) * m + u]);
    if (!ok) continue;
    patch.create(m, m, CV_32F);
    for (List& list : lists) {
      bool read = true;
      for (int v = 0; v < m && read; ++v)
        for (int u = 0; u < m && read; ++u) {
          const cv::Point2d& q = where[static_cast<size_t>(v) * m + u];
          read = list.reader.At(q.x, q.y, patch.at<float>(v, u));
        }
      if (!read) continue;
      cv::Point2f saddle(static_cast<float>(half), static_cast<float>(half));
      refine_saddle_points(patch, &saddle, 1, h, false, nullptr);
      if (!std::isfinite(saddle.x) || !std::isfinite(saddle.y)) continue;
      cv::Point2d corner;
      if (!project(X + (saddle.x - half) * step, Y + (saddle.y - half) * step, corner)) continue;
      HomogeneousPoint& old = (*list.points)[k];
      const double move = std::hypot(corner.x - old.x / old.w, corner.y - old.y / old.w);
      if (!(move <= kStraightenedLargestMove)) continue;
      old = {corner.x, corner.y, 1};
      moved += move;
      ++outcome.refined;
    }
  }
  if (outcome.refined > 0) outcome.meanMove = moved / static_cast<double>(outcome.refined);
  return outcome;
}

}  // namespace kst
