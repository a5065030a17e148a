// The automatic lateral-CA warp end to end: planes magnified about the
// centre as a lens's lateral CA does, measured, then resampled through the
// warp's maps by OpenCV's remap; OpenCV's phase correlation measures what
// is left of the shift per tile.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "raw/stages/wz_auto_lateral_ca_warp.h"
#include "tests/raw/stages/LateralCAScene.h"

using namespace raw_stages_test;

namespace {

cv::Mat PlaneOf(const std::vector<double>& samples, uint32 plane, uint32 rows, uint32 cols) {
  cv::Mat m(int(rows), int(cols), CV_32F);
  for (uint32 r = 0; r < rows; ++r)
    for (uint32 c = 0; c < cols; ++c)
      m.at<float>(int(r), int(c)) = float(samples[(size_t(plane) * rows + r) * cols + c]);
  return m;
}

// Each pixel's source position for the plane, as the warp maps it.
void PlaneMaps(const wz_warp_transform& warp, int32 plane, int rows, int cols, cv::Mat& v, cv::Mat& h) {
  v.create(rows, cols, CV_32F);
  h.create(rows, cols, CV_32F);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      v.at<float>(r, c) = float(r);
      h.at<float>(r, c) = float(c);
    }
  warp.MapBuffer(v.ptr<float>(), h.ptr<float>(), uint32(rows), uint32(cols), cols, plane);
}

// The shift of a plane against the reference over a tile, in pixels.
double TileShift(const cv::Mat& reference, const cv::Mat& plane, const cv::Rect& tile) {
  cv::Mat window;
  cv::createHanningWindow(window, tile.size(), CV_32F);
  const cv::Point2d d = cv::phaseCorrelate(reference(tile).clone(), plane(tile).clone(), window);
  return std::hypot(d.x, d.y);
}

}  // namespace

// Red x 1.0015 and blue x 0.9985 on 1000 x 800 pixels: up to 0.75 px of
// shift in the corners before. After, every inner tile keeps under 0.1 px.
// Tiles on the border keep up to about 0.13 px: the grid is smoothed with
// its outer values repeated, and beyond the outer tile centres the warp
// holds the outer value, so a field that keeps growing outwards is met
// short there. The maps' own error against the known field bounds both.
TEST(AutoLateralCAPeer, CorrectionLeavesUnderATenthOfAPixelPerInnerTile) {
  const uint32 rows = 800, cols = 1000;
  const std::vector<double> scales = {1.0015, 1.0, 0.9985};
  const std::vector<double> samples = CAScenePlanes(rows, cols, scales);
  const std::unique_ptr<wz_image> image = CAImage16(samples, rows, cols);
  const dng_int_rect bounds = image->Bounds();
  wz_host host;
  const std::unique_ptr<wz_auto_lateral_ca_warp> warp =
      NewAutoLateralCAWarp(*image, host, bounds, real64(cols) / rows, 1.0, 0.0);
  ASSERT_NE(warp, nullptr);
  EXPECT_EQ(warp->TileRows(), 4u);
  EXPECT_EQ(warp->TileCols(), 5u);
  warp->Initialize(host, bounds, bounds, bounds, bounds, bounds, bounds, false);
  EXPECT_GT(warp->ExtraMargin(), 1.0);

  const cv::Mat green = PlaneOf(samples, 1, rows, cols);
  const double cy = (rows - 1) * 0.5, cx = (cols - 1) * 0.5;
  double worstBefore = 0.0, worstInner = 0.0, worstBorder = 0.0;
  for (const uint32 p : {0u, 2u}) {
    const cv::Mat plane = PlaneOf(samples, p, rows, cols);
    cv::Mat v, h, corrected;
    PlaneMaps(*warp, int32(p), int(rows), int(cols), v, h);
    cv::remap(plane, corrected, h, v, cv::INTER_LANCZOS4, cv::BORDER_REPLICATE);
    for (int ty = 0; ty < int(rows); ty += 200)
      for (int tx = 0; tx < int(cols); tx += 200) {
        SCOPED_TRACE(testing::Message() << "plane " << p << " tile at " << tx << ", " << ty);
        const cv::Rect tile(tx, ty, 200, 200);
        const bool border = tx == 0 || ty == 0 || tx + 200 == int(cols) || ty + 200 == int(rows);
        worstBefore = std::max(worstBefore, TileShift(green, plane, tile));
        const double after = TileShift(green, corrected, tile);
        EXPECT_LT(after, border ? 0.15 : 0.1);
        (border ? worstBorder : worstInner) = std::max(border ? worstBorder : worstInner, after);

        // The plane is the scene at c + (x - c) / s, so a pixel's sample
        // lies (s - 1)(x - c) further out: the maps' mean error per tile.
        double ev = 0.0, eh = 0.0;
        for (int r = ty; r < ty + 200; r += 4)
          for (int c = tx; c < tx + 200; c += 4) {
            ev += v.at<float>(r, c) - r - (scales[p] - 1.0) * (r - cy);
            eh += h.at<float>(r, c) - c - (scales[p] - 1.0) * (c - cx);
          }
        EXPECT_LT(std::hypot(ev, eh) / 2500.0, border ? 0.15 : 0.05);
      }
  }
  EXPECT_GT(worstBefore, 0.5);
  RecordProperty("worst_shift_before_px", std::to_string(worstBefore));
  RecordProperty("worst_shift_after_inner_px", std::to_string(worstInner));
  RecordProperty("worst_shift_after_border_px", std::to_string(worstBorder));
  std::printf(
      "lateral CA per 200 px tile (phase correlation): worst %.3f px before; after %.3f px inner, %.3f border\n",
      worstBefore, worstInner, worstBorder);
}
