// A lens whose lateral colour scales red and blue the same way: the main
// model, fitted to the three colours' corners, keeps green's focal length
// rather than the colours' mean scale, while each colour's own scale is
// still fitted to its corners as read.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>

#include "app/windows/ChartCalibration.h"
#include "tools/chart_render/ChartRender.h"

namespace {

TEST(LateralColourFocal, PooledColoursKeepGreensFocalLength) {
  struct Case {
    const char* name;
    chart_render::Params::Output output;
  };
  const Case cases[] = {{"8-bit encoded", chart_render::Params::Output::kGamma8},
                        {"linear", chart_render::Params::Output::kLinear16}};
  const cv::Vec3d rotations[] = {
      {0.35, 0.3, 0.05}, {-0.35, 0.3, -0.1}, {0.3, -0.35, 0.1}, {0.15, 0.15, 1.2}, {-0.2, -0.3, 0.4}};
  const cv::Vec3d shifts[] = {{-2.5, -1.6, 15}, {2.5, -1.6, 15}, {-2.5, 1.6, 15}, {0.0, 0.0, 14}, {2.0, 1.5, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chart_render::Params p;
    p.width = 800;
    p.height = 600;
    p.focal = 700;
    p.cx = 408;
    p.cy = 296;
    p.k1 = -0.12;
    p.k2 = 0.03;
    // Red and blue both larger than green: their mean scale is 1.001,
    // 0.7 px of focal length.
    p.channel_scale = {1.0010, 1.0, 1.0020};  // B, G, R
    p.output = c.output;
    p.supersample = 8;
    std::vector<cv::Mat> views;
    for (size_t v = 0; v < std::size(rotations); ++v) {
      p.rvec = rotations[v];
      p.tvec = shifts[v];
      p.seed = static_cast<unsigned>(v + 1);
      cv::Mat image = chart_render::render(p).image;
      if (image.depth() == CV_16U) image.convertTo(image, CV_32F, 1.0 / 65535);
      views.push_back(image);
    }
    kst::ChartCalibrationOptions options;
    options.setting.NumberInRow = p.columns + 1;
    options.setting.NumberInColumn = p.rows + 1;
    options.setting.PhysicalDimension = 72;
    options.setting.VignettingModel = false;
    options.linear = c.output == chart_render::Params::Output::kLinear16;
    kst::ChartCalibration calibration(options);
    const kst::CalibrationImageLoader load = [&](size_t i, cv::Mat& image) {
      image = views[i];
      return int32_t(0);
    };
    kst::ChartCalibrationResult result;
    ASSERT_TRUE(calibration.DetectGrids(views.size(), load, result));
    ASSERT_EQ(result.found, views.size());
    ASSERT_TRUE(calibration.Initialise(result));
    ASSERT_TRUE(calibration.FitModels(load, result));
    ASSERT_TRUE(result.chromatic);
    const RectiPatternCalibration& run = *calibration.Calibration();
    // The colours' mean scale put it 0.7 px long.
    EXPECT_NEAR(run.geometric.focalX, p.focal, 0.2);
    EXPECT_NEAR(run.channelModels[1].scaleFactor, p.channel_scale[2], 5e-5);
    EXPECT_NEAR(run.channelModels[2].scaleFactor, p.channel_scale[0], 5e-5);
    // The colours' corners are as read once the fits are done.
    for (const CornerSet& set : run.images) {
      ASSERT_EQ(set.channelCorners[1].size(), set.corners.size());
      EXPECT_TRUE(set.restoredColourCorners[1].empty());
    }
  }
}

}  // namespace
