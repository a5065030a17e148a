// The chart renderer's lens blur: each pixel the mean over its area of the
// chart's image blurred by a Gaussian, the edge profile the sharp-optics
// calibration tests hold the corner fits to.

#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>

#include "tools/chart_render/ChartRender.h"

namespace {

// The mean over the pixel at x of a unit step at e blurred by sigma.
double boxedStep(double x, double e, double sigma) {
  const auto F = [sigma](double u) {
    return u * 0.5 * std::erfc(-u / (sigma * std::sqrt(2.0))) +
           sigma * std::exp(-u * u / (2 * sigma * sigma)) / std::sqrt(2 * M_PI);
  };
  return F(x + 0.5 - e) - F(x - 0.5 - e);
}

// A frontal board: its edges run along the pixel rows and columns, a
// vertical one on a border between the coverage's samples (8 across a
// pixel), so that only the blur shapes it. The rows checked cross the
// borders of the bands the renderer works in.
TEST(ChartRenderOpticalBlur, EdgesAreBoxedGaussianSteps) {
  for (const double sigma : {0.5, 1.0, 2.0}) {
    chart_render::Params p;
    p.width = 480, p.height = 360;
    p.focal = 600, p.cx = 240.25, p.cy = 130.4;
    p.tvec = {0, 0, 18};
    p.optical_blur = sigma;
    p.supersample = 8;
    p.output = chart_render::Params::Output::kLinear16;
    const chart_render::Render render = chart_render::render(p);
    // The vertical edge through column 4's corners of rows 0 and 1.
    const cv::Point2d a = render.truth[size_t(4)][1], b = render.truth[size_t(p.columns + 4)][1];
    const double e = 0.5 * (a.x + b.x);
    const int y0 = int(std::ceil(a.y + 4 * sigma + 1)), y1 = int(std::floor(b.y - 4 * sigma - 1));
    ASSERT_LT(y0, 64);
    ASSERT_GT(y1, 64);
    const int x0 = int(std::floor(e)) - 6, x1 = int(std::ceil(e)) + 6;
    double worst = 0;
    for (int y = y0; y <= y1; ++y) {
      const cv::Vec3w* row = render.image.ptr<cv::Vec3w>(y);
      const double left = row[x0][1], right = row[x1][1];
      for (int x = x0; x <= x1; ++x)
        worst = std::max(worst, std::fabs(row[x][1] - (left + (right - left) * boxedStep(x, e, sigma))));
    }
    // A two-hundredth of the contrast (a kernel over the pixels' values
    // misses by three hundredths at sigma 0.5).
    EXPECT_LT(worst, 0.005 * 52685) << "sigma " << sigma;
  }
}

// A small board seen straight on through a lens blurred by half a pixel.
chart_render::Params SmallBlurredBoard() {
  chart_render::Params p;
  p.width = 200, p.height = 150;
  p.focal = 180;
  p.tvec = {0, 0, 12};
  p.optical_blur = 0.5;
  return p;
}

// The fall-off of light scales the blurred image as it does the sharp one.
TEST(ChartRenderOpticalBlur, FallOffScalesTheBlurredImage) {
  chart_render::Params p = SmallBlurredBoard();
  p.output = chart_render::Params::Output::kLinear16;
  const cv::Mat flat = chart_render::render(p).image;
  p.falloff = {-0.3, 0.05, 0};
  const cv::Mat dim = chart_render::render(p).image;
  const double cx = (p.width - 1) * 0.5, cy = (p.height - 1) * 0.5;
  for (const cv::Point q : {cv::Point(10, 10), cv::Point(190, 140), cv::Point(100, 75)}) {
    const double r2 = ((q.x - cx) * (q.x - cx) + (q.y - cy) * (q.y - cy)) / (p.focal * p.focal);
    const double expected = flat.at<cv::Vec3w>(q)[1] * (1 + r2 * (-0.3 + r2 * 0.05));
    EXPECT_NEAR(dim.at<cv::Vec3w>(q)[1], expected, 1.0) << q;
  }
}

// Occluders cover the blurred image in whichever bands of rows they fall,
// those reaching past the frame's edge too.
TEST(ChartRenderOpticalBlur, OccludersAreFilledInEveryBand) {
  chart_render::Params p = SmallBlurredBoard();
  p.occluders = {cv::Rect(-20, -20, 60, 40), cv::Rect(80, 50, 40, 30), cv::Rect(170, 130, 60, 60)};
  const cv::Mat image = chart_render::render(p).image;
  for (const cv::Point q : {cv::Point(5, 5), cv::Point(100, 64), cv::Point(100, 70), cv::Point(190, 145)})
    EXPECT_EQ(image.at<cv::Vec3b>(q)[1], p.background) << q;
}

}  // namespace
