// Test support: how straight the rows and columns of a chart's corners are,
// the measure of a distortion correction.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>

namespace kestrin_test {

// The largest distance of a point from the least-squares line through the
// points (total least squares, so any direction fits).
inline double LineResidual(const std::vector<cv::Point2d>& points) {
  if (points.empty()) return 0;
  cv::Point2d mean(0, 0);
  for (const cv::Point2d& p : points) mean += p;
  mean *= 1.0 / double(points.size());
  double sxx = 0, sxy = 0, syy = 0;
  for (const cv::Point2d& p : points) {
    const cv::Point2d d = p - mean;
    sxx += d.x * d.x;
    sxy += d.x * d.y;
    syy += d.y * d.y;
  }
  const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
  const cv::Point2d normal(-std::sin(angle), std::cos(angle));
  double worst = 0;
  for (const cv::Point2d& p : points) worst = std::max(worst, std::fabs((p - mean).dot(normal)));
  return worst;
}

// The worst line residual over every row and every column of a grid of
// corners stored row by row, `columns` to a row.
inline double GridLineResidual(const std::vector<cv::Point2d>& corners, int columns, int rows) {
  if (columns <= 0 || rows <= 0 || corners.size() != size_t(columns) * size_t(rows)) return NAN;
  double worst = 0;
  std::vector<cv::Point2d> line;
  for (int r = 0; r < rows; ++r) {
    line.assign(corners.begin() + r * columns, corners.begin() + (r + 1) * columns);
    worst = std::max(worst, LineResidual(line));
  }
  for (int c = 0; c < columns; ++c) {
    line.clear();
    for (int r = 0; r < rows; ++r) line.push_back(corners[size_t(r * columns + c)]);
    worst = std::max(worst, LineResidual(line));
  }
  return worst;
}

}  // namespace kestrin_test
