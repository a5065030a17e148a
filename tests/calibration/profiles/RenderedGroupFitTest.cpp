// The whole chain on rendered photographs with known truth: the renderer's
// camera (radial distortion, off-centre principal point, red and blue
// scaled about it), the grid detector per colour channel, then the
// geometric and chromatic fits of one group.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "calibration/profiles/RectiPatternCalibration.h"
#include "calibration/profiles/cvcalibinit2/grid_detector.h"
#include "calibration_scene.h"
#include "detect_channels.h"
#include "tools/chart_render/ChartRender.h"

namespace {

using test_support::DetectWithChannels;

}  // namespace

TEST(RenderedGroupFitTest, RecoversDistortionAndChannelScales) {
  chart_render::Params p;
  p.width = 640;
  p.height = 480;
  p.focal = 560;
  p.cx = 326;
  p.cy = 236;
  p.k1 = -0.22;
  p.k2 = 0.08;
  p.channel_scale = {0.99965, 1.0, 1.0004};  // B, G, R
  p.supersample = 4;
  const cv::Vec3d rotations[] = {{0.35, 0.3, 0.05}, {-0.35, 0.3, -0.1}, {0.3, -0.35, 0.1}, {0.15, 0.15, 1.2}};
  const cv::Vec3d shifts[] = {{-2.5, -1.6, 15}, {2.5, -1.6, 15}, {-2.5, 1.6, 15}, {0.0, 0.0, 14}};

  RectiPatternCalibration run(RectiPatternCalibration::kTwoRadial, 1, 0);
  run.profile.SetImageSize(static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height));
  for (int r = 0; r < p.rows; ++r)
    for (int c = 0; c < p.columns; ++c) run.chart.corners.push_back({c * 24.0, r * 24.0, 1});
  const size_t last = run.chart.corners.size() - 1, cols = static_cast<size_t>(p.columns);
  run.chart.outline = {run.chart.corners[0], run.chart.corners[cols - 1], run.chart.corners[last - cols + 1],
                       run.chart.corners[last]};
  std::vector<std::vector<cv::Point2d>> truths;
  for (size_t v = 0; v < std::size(rotations); ++v) {
    p.rvec = rotations[v];
    p.tvec = shifts[v];
    p.seed = static_cast<unsigned>(v + 1);
    const chart_render::Render render = chart_render::render(p);
    CornerSet set;
    ASSERT_TRUE(DetectWithChannels(render.image, p.columns, p.rows, set)) << "view " << v;
    {
      // The detector may number the corners from the opposite end.
      double direct = 0, reversed = 0;
      const size_t n = set.channelCorners[0].size();
      for (size_t k = 0; k < n; ++k) {
        const cv::Point2d t = render.truth[k][1], r = render.truth[n - 1 - k][1];
        direct += std::hypot(set.channelCorners[0][k].x - t.x, set.channelCorners[0][k].y - t.y);
        reversed += std::hypot(set.channelCorners[0][k].x - r.x, set.channelCorners[0][k].y - r.y);
      }
      std::vector<cv::Point2d> t(n);
      for (size_t k = 0; k < n; ++k) t[k] = render.truth[direct <= reversed ? k : n - 1 - k][1];
      truths.push_back(t);
    }
    run.images.push_back(set);
  }

  ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
  ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
  // Where the views saw the chart the fitted model puts every corner
  // within 0.021 px of its true position (detector error 0.01 to 0.03 px).
  double worst = 0;
  for (size_t v = 0; v < truths.size(); ++v)
    for (size_t k = 0; k < truths[v].size(); ++k)
      worst = std::max(worst, std::hypot(run.images[v].modelCorners[k].x - truths[v][k].x,
                                         run.images[v].modelCorners[k].y - truths[v][k].y));
  EXPECT_LT(worst, 0.035);
  EXPECT_NEAR(run.geometric.centerX, p.cx, 0.3);
  EXPECT_NEAR(run.geometric.centerY, p.cy, 0.3);
  EXPECT_NEAR(run.geometric.focalX, p.focal, 0.3);

  // Green is rendered unscaled, so the channel scales are the rendered ones
  // (recovered to within 1.4e-5 for red and 3.9e-5 for blue).
  ASSERT_EQ(run.Calibrate(1, false), kCalibrationSuccess);
  EXPECT_NEAR(run.channelModels[1].scaleFactor, p.channel_scale[2], 5e-5);
  EXPECT_NEAR(run.channelModels[2].scaleFactor, p.channel_scale[0], 5e-5);
}
