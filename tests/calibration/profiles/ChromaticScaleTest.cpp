// Lateral chromatic aberration measured end to end on rendered photographs
// whose red and blue channels are scaled about the principal point by a known
// factor: the grid detector's per-channel corners, then the chromatic fit.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/profiles/RectiPatternCalibration.h"
#include "calibration/profiles/cvcalibinit2/grid_detector.h"
#include "detect_channels.h"
#include "tools/chart_render/ChartRender.h"

namespace {

using test_support::DetectWithChannels;

struct Views {
  chart_render::Params params;
  std::vector<CornerSet> sets;
  std::vector<std::vector<std::array<cv::Point2d, 3>>> truth;  // B, G, R, in the detector's order
};

// A Bayer mosaic (RGGB) of a rendered BGR image, each plane's pixels
// between its samples the mean of their nearest, as the raw road fills it.
cv::Mat Mosaic(const cv::Mat& bgr) {
  cv::Mat out(bgr.size(), CV_8UC3);
  const int w = bgr.cols, h = bgr.rows;
  const auto at = [&](int y, int x, int plane) {
    return double(bgr.at<cv::Vec3b>(std::clamp(y, 0, h - 1), std::clamp(x, 0, w - 1))[plane]);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      cv::Vec3b& o = out.at<cv::Vec3b>(y, x);
      // Red's samples at (even, even), blue's at (odd, odd).
      for (const auto& [plane, phase] : {std::pair{2, 0}, std::pair{0, 1}}) {
        const bool row = ((y - phase) & 1) == 0, column = ((x - phase) & 1) == 0;
        const double v = row && column ? at(y, x, plane)
                         : row         ? 0.5 * (at(y, x - 1, plane) + at(y, x + 1, plane))
                         : column      ? 0.5 * (at(y - 1, x, plane) + at(y + 1, x, plane))
                                       : 0.25 * (at(y - 1, x - 1, plane) + at(y - 1, x + 1, plane) +
                                            at(y + 1, x - 1, plane) + at(y + 1, x + 1, plane));
        o[plane] = uint8_t(std::lround(v));
      }
      o[1] = (x + y) % 2 == 1
                 ? uint8_t(at(y, x, 1))
                 : uint8_t(std::lround(0.25 * (at(y - 1, x, 1) + at(y + 1, x, 1) + at(y, x - 1, 1) + at(y, x + 1, 1))));
    }
  return out;
}

struct Scene {
  double noise = 0, k1 = 0;
  bool mosaic = false;
  // Rotation and shift of each view; none: six that fit the small camera's frame.
  std::vector<std::pair<cv::Vec3d, cv::Vec3d>> poses;
};

// A small frame of soft pixels.
chart_render::Params SmallCamera() {
  chart_render::Params p;
  p.width = 640;
  p.height = 480;
  p.focal = 560;
  p.cx = 326;
  p.cy = 236;
  p.blur = 0.8;
  p.supersample = 8;
  return p;
}

Views RenderViews(const chart_render::Params& camera, const Scene& scene) {
  Views v;
  chart_render::Params& p = v.params;
  p = camera;
  p.k1 = scene.k1;
  p.channel_scale = {0.9995, 1.0, 1.0004};  // B, G, R
  p.noise = scene.noise;
  const std::vector<std::pair<cv::Vec3d, cv::Vec3d>> small = {
      {{0.35, 0.3, 0.05}, {-2.5, -1.6, 15}}, {{-0.35, 0.3, -0.1}, {2.5, -1.6, 15}},
      {{0.3, -0.35, 0.1}, {-2.5, 1.6, 15}},  {{0.15, 0.15, 1.2}, {0.0, 0.0, 14}},
      {{-0.3, -0.3, 0.4}, {2.4, 1.5, 15}},   {{0.05, 0.45, -0.3}, {0.5, 0.3, 12}}};
  const auto& poses = scene.poses.empty() ? small : scene.poses;
  for (size_t i = 0; i < poses.size(); ++i) {
    p.rvec = poses[i].first;
    p.tvec = poses[i].second;
    p.seed = static_cast<unsigned>(i + 11);
    const chart_render::Render render = chart_render::render(p);
    CornerSet set;
    EXPECT_TRUE(DetectWithChannels(scene.mosaic ? Mosaic(render.image) : render.image, p.columns, p.rows, set,
                                   scene.mosaic ? 1.0 : 0.0))
        << "view " << i;
    // The detector may number the corners from the opposite end.
    const size_t n = render.truth.size();
    double direct = 0, reversed = 0;
    for (size_t k = 0; k < n && k < set.channelCorners[0].size(); ++k) {
      const HomogeneousPoint& c = set.channelCorners[0][k];
      direct += std::hypot(c.x - render.truth[k][1].x, c.y - render.truth[k][1].y);
      reversed += std::hypot(c.x - render.truth[n - 1 - k][1].x, c.y - render.truth[n - 1 - k][1].y);
    }
    std::vector<std::array<cv::Point2d, 3>> t(n);
    for (size_t k = 0; k < n; ++k) t[k] = render.truth[direct <= reversed ? k : n - 1 - k];
    v.truth.push_back(t);
    v.sets.push_back(set);
  }
  return v;
}

// Least-squares scale of one list's corners against the green list about a point.
double DirectScale(const Views& v, int list, cv::Point2d centre) {
  double num = 0, den = 0;
  for (const CornerSet& s : v.sets)
    for (size_t k = 0; k < s.channelCorners[0].size(); ++k) {
      const cv::Point2d g(s.channelCorners[0][k].x - centre.x, s.channelCorners[0][k].y - centre.y);
      const cv::Point2d c(s.channelCorners[static_cast<size_t>(list)][k].x - centre.x,
                          s.channelCorners[static_cast<size_t>(list)][k].y - centre.y);
      num += c.dot(g);
      den += g.dot(g);
    }
  return num / den;
}

RectiPatternCalibration MakeRun(const Views& v, int model) {
  RectiPatternCalibration run(model, 1, 0);
  run.profile.SetImageSize(static_cast<uint32_t>(v.params.width), static_cast<uint32_t>(v.params.height));
  for (int r = 0; r < v.params.rows; ++r)
    for (int c = 0; c < v.params.columns; ++c) run.chart.corners.push_back({c * 24.0, r * 24.0, 1});
  const size_t last = run.chart.corners.size() - 1, cols = static_cast<size_t>(v.params.columns);
  run.chart.outline = {run.chart.corners[0], run.chart.corners[cols - 1], run.chart.corners[last - cols + 1],
                       run.chart.corners[last]};
  run.images = v.sets;
  return run;
}

// Reaches the channel fit against green directly.
struct ChannelFit : RectiPatternCalibration {
  using RectiPatternCalibration::ChromaticProblem;
  using RectiPatternCalibration::FitChannelBlocks;
  using RectiPatternCalibration::kCodedChromaLoss;
};

}  // namespace

// Distortion terms the corners support are kept; terms that would only fit
// corner noise are left at 0 so that they cannot pull the scale.
TEST(ChromaticScaleTest, ChannelTermsOnlyWhereTheCornersSupportThem) {
  struct Case {
    double radial1, tangential1;
    int terms;
    bool kept;
  };
  const double cx = 320, cy = 240, f = 560, scale = 1.0004;
  for (const Case& c : {Case{0, 0, 1, false}, Case{0, 0, 2, false}, Case{0, 0, 4, false}, Case{4e-4, 0, 1, true},
                        Case{4e-4, 0, 2, true}, Case{0, 2e-4, 4, true}, Case{4e-4, 2e-4, 4, true}}) {
    SCOPED_TRACE(testing::Message() << "radial1 " << c.radial1 << " tangential1 " << c.tangential1 << " terms "
                                    << c.terms);
    ChannelFit::ChromaticProblem problem;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.02);
    for (int i = 0; i < 18; ++i)
      for (int j = 0; j < 18; ++j) {
        const double x = -0.55 + 1.1 * i / 17, y = -0.42 + 0.84 * j / 17, r2 = x * x + y * y;
        const double xd = x * (1 + c.radial1 * r2) + 2 * c.tangential1 * x * y;
        const double yd = y * (1 + c.radial1 * r2) + c.tangential1 * (r2 + 2 * y * y);
        problem.flat[0].push_back({cx + f * x, cy + f * y});
        problem.flat[1].push_back({cx + f * scale * xd + noise(random), cy + f * scale * yd + noise(random)});
      }
    std::array<RectiPatternCalibration::ChromaticBlock, CornerSet::kChannelCount> blocks{};
    ASSERT_EQ(ChannelFit::FitChannelBlocks(problem, 2, cx, cy, f, f, c.terms, blocks), kCalibrationSuccess);
    const RectiPatternCalibration::ChromaticBlock& b = blocks[1];
    if (!c.kept) {
      EXPECT_NEAR(b[0], scale, 5e-6);
      for (int k = 1; k < 6; ++k) EXPECT_EQ(b[k], 0.0) << "term " << k;
    } else {
      // A supported term is fitted jointly with the scale. Decentring
      // comes with one radial term only: the higher radial terms stay 0
      // and cannot pull the scale (the full variant left it 2.7e-5 off).
      EXPECT_NEAR(b[0], scale, 1.5e-5);
      EXPECT_NEAR(b[1], c.radial1, 1e-4);
      if (c.terms == 4) {
        EXPECT_NEAR(b[3], c.tangential1, 1e-5);
        EXPECT_EQ(b[2], 0.0);
        EXPECT_EQ(b[5], 0.0);
      }
    }
  }
}

// Nine boards over a frame of 1224 x 816 pixels at a focal length of 1500,
// their outer corners (to 0.45 of the focal length) four times as noisy as
// the middle's. A pure scale keeps no terms whatever the draw (a simpler
// variant that predicted the views left out only a little worse gave way
// to two radial terms, which moved the scale and bent the mapping beyond
// the boards); a radial colour shift of a real lens's size (0.14 px at the
// outermost corners) keeps its one term.
TEST(ChromaticScaleTest, ViewsLeftOutKeepTheTermsOnlyOfARealRadialShift) {
  const double cx = 612, cy = 408, f = 1500, scale = 0.99954;
  for (const double radial1 : {0.0, 1e-3})
    for (unsigned seed = 1; seed <= 8; ++seed) {
      SCOPED_TRACE(testing::Message() << "radial1 " << radial1 << " seed " << seed);
      ChannelFit::ChromaticProblem problem;
      std::mt19937 random(seed);
      std::uniform_real_distribution<double> unit(0, 1);
      std::normal_distribution<double> normal(0, 1);
      for (size_t view = 0; view < 9; ++view) {
        problem.used.push_back(view);
        // A board of 9 x 6 corners, turned and placed anywhere it fits.
        const double side = 0.12 + 0.12 * unit(random), turn = 0.6 * (unit(random) - 0.5);
        const double ox = (0.4 - 1.1 * side) * (2 * unit(random) - 1);
        const double oy = (0.27 - 0.75 * side) * (2 * unit(random) - 1);
        for (int i = 0; i < 9; ++i)
          for (int j = 0; j < 6; ++j) {
            const double u = side * (i - 4) / 4, v = side * (j - 2.5) / 4;
            const double x = ox + u * std::cos(turn) - v * std::sin(turn);
            const double y = oy + u * std::sin(turn) + v * std::cos(turn);
            const double r2 = x * x + y * y, sigma = 0.01 * (1 + 3 * r2 * r2 / 0.0256);
            problem.flat[0].push_back({cx + f * x, cy + f * y});
            problem.flat[1].push_back({cx + f * scale * x * (1 + radial1 * r2) + sigma * normal(random),
                                       cy + f * scale * y * (1 + radial1 * r2) + sigma * normal(random)});
          }
      }
      std::array<RectiPatternCalibration::ChromaticBlock, CornerSet::kChannelCount> blocks{};
      ASSERT_EQ(ChannelFit::FitChannelBlocks(problem, 2, cx, cy, f, f, 2, blocks), kCalibrationSuccess);
      const RectiPatternCalibration::ChromaticBlock& b = blocks[1];
      if (radial1 == 0) {
        EXPECT_NEAR(b[0], scale, 7e-6);
        for (int k = 1; k < 6; ++k) EXPECT_EQ(b[k], 0.0) << "term " << k;
      } else {
        EXPECT_NEAR(b[0], scale, 1.5e-5);
        EXPECT_NEAR(b[1], radial1, 3e-4);
        EXPECT_EQ(b[2], 0.0);
      }
    }
}

// Over a chart's radii a second radial term is nearly the first: noise that
// lies along their difference is fitted by the pair alone, as two large
// terms of opposite sign that cancel within the boards and grow beyond them
// (a mosaic's blue on a pure scale kept 4.3e-4 and -4.1e-3, its mapping
// 0.21 px off at the frame's corners). Nine boards to 0.34 of the focal
// length carry such a pattern (0.002 px RMS, each view alike, against
// noise of 0.005 px) on a pure scale; a real two-term shift whose first
// term the corners show keeps both.
TEST(ChromaticScaleTest, ASecondRadialTermOnlyOverAFirstTheCornersSupport) {
  const double cx = 800, cy = 600, f = 2000, scale = 0.99927;
  struct Case {
    double radial1, radial2;
    int terms;
  };
  for (const Case& c : {Case{0, 0, 2}, Case{0, 0, 3}, Case{0, 0, 4}, Case{1e-3, -2e-3, 2}}) {
    SCOPED_TRACE(testing::Message() << "radial " << c.radial1 << ", " << c.radial2 << " terms " << c.terms);
    ChannelFit::ChromaticProblem problem;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> normal(0, 0.005);
    std::vector<std::array<double, 2>> at;
    for (size_t view = 0; view < 9; ++view) {
      problem.used.push_back(view);
      const double side = 0.14 + 0.06 * unit(random), turn = 0.4 * (unit(random) - 0.5);
      const double ox = 0.1 * (2 * unit(random) - 1), oy = 0.06 * (2 * unit(random) - 1);
      for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 6; ++j) {
          const double u = side * (i - 4) / 4, v = side * (j - 2.5) / 4;
          at.push_back({ox + u * std::cos(turn) - v * std::sin(turn), oy + u * std::sin(turn) + v * std::cos(turn)});
        }
    }
    // The radial pattern r^4 + a r^2 + b that neither the scale nor one
    // radial term takes up over these corners.
    double m[5] = {};
    for (const auto& p : at)
      for (int n = 0; n < 5; ++n) m[n] += std::pow(p[0] * p[0] + p[1] * p[1], n);
    const double det = m[2] * m[2] - m[1] * m[3];
    const double a = (m[4] * m[1] - m[3] * m[2]) / det, b = (m[3] * m[3] - m[4] * m[2]) / det;
    double rms = 0;
    for (const auto& p : at) {
      const double r2 = p[0] * p[0] + p[1] * p[1];
      rms += std::pow((r2 * r2 + a * r2 + b) * std::sqrt(r2), 2);
    }
    const double amplitude = c.radial1 == 0 ? 0.002 / f / std::sqrt(rms / static_cast<double>(at.size())) : 0;
    for (const auto& p : at) {
      const double r2 = p[0] * p[0] + p[1] * p[1];
      const double g = scale * (1 + r2 * (c.radial1 + r2 * c.radial2)) + amplitude * (r2 * r2 + a * r2 + b);
      problem.flat[0].push_back({cx + f * p[0], cy + f * p[1]});
      problem.flat[1].push_back({cx + f * g * p[0] + normal(random), cy + f * g * p[1] + normal(random)});
    }
    std::array<RectiPatternCalibration::ChromaticBlock, CornerSet::kChannelCount> blocks{};
    ASSERT_EQ(ChannelFit::FitChannelBlocks(problem, 2, cx, cy, f, f, c.terms, blocks), kCalibrationSuccess);
    const RectiPatternCalibration::ChromaticBlock& block = blocks[1];
    if (c.radial1 == 0) {
      EXPECT_NEAR(block[0], scale, 2e-6);
      for (int k = 1; k < 6; ++k) EXPECT_EQ(block[k], 0.0) << "term " << k;
    } else {
      EXPECT_NEAR(block[1], c.radial1, 4e-4);
      EXPECT_NEAR(block[2], c.radial2, 3e-3);
    }
  }
}

// Chroma coded coarser than the light keeps none of a colour's shift below
// a few hundredths of a pixel and all of it only beyond a tenth (as a
// JPEG's 4:2:0 colour at quality 85 does): the channel's scale is then
// fitted to the corners beyond that loss. Fitted to every corner, with the
// terms the residual tests keep, it comes out far from the truth.
TEST(ChromaticScaleTest, CoarselyCodedChromaKeepsTheScaleOfTheCornersBeyondItsLoss) {
  const double cx = 320, cy = 240, f = 560, scale = 1.0004;
  for (const bool lossy : {false, true}) {
    SCOPED_TRACE(lossy ? "shifts lost below 0.1 px" : "shifts kept");
    ChannelFit::ChromaticProblem problem;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.02);
    for (int i = 0; i < 18; ++i)
      for (int j = 0; j < 18; ++j) {
        const double x = -0.55 + 1.1 * i / 17, y = -0.42 + 0.84 * j / 17;
        const double shift = (scale - 1) * f * std::hypot(x, y);
        // None below 0.05 px, all from 0.1 px, the part kept rising between.
        const double kept = !lossy || shift >= 0.1 ? 1 : shift <= 0.05 ? 0 : (shift - 0.05) / 0.05 * 0.1 / shift;
        const double s = 1 + (scale - 1) * kept;
        problem.flat[0].push_back({cx + f * x, cy + f * y});
        problem.flat[1].push_back({cx + f * s * x + noise(random), cy + f * s * y + noise(random)});
      }
    std::array<RectiPatternCalibration::ChromaticBlock, CornerSet::kChannelCount> blocks{};
    ASSERT_EQ(ChannelFit::FitChannelBlocks(problem, 2, cx, cy, f, f, 2, blocks, ChannelFit::kCodedChromaLoss),
              kCalibrationSuccess);
    EXPECT_NEAR(blocks[1][0], scale, 5e-6);
    for (int k = 1; k < 6; ++k) EXPECT_EQ(blocks[1][k], 0.0) << "term " << k;
    if (lossy) {
      ASSERT_EQ(ChannelFit::FitChannelBlocks(problem, 2, cx, cy, f, f, 2, blocks), kCalibrationSuccess);
      EXPECT_GT(std::fabs(blocks[1][0] - scale), 5e-5);
    }
  }
}

// Six views of 54 corners. The chromatic fit with one or two radial terms
// recovers the scale within 1e-5 up to render noise 1; at noise 2 even the
// scale fitted straight to the channel corners is 1.2e-5 off (the limit of
// these views), and the fit must match it.
TEST(ChromaticScaleTest, RenderedChannelScalesAgainstTheTruth) {
  const bool verbose = std::getenv("KESTRIN_CHROMATIC_TABLE") != nullptr;
  struct Case {
    double noise, k1;
  };
  for (const Case& c : {Case{0.0, -0.2}, Case{1.0, -0.2}, Case{2.0, 0.0}}) {
    SCOPED_TRACE(testing::Message() << "noise " << c.noise << " k1 " << c.k1);
    const Views v = RenderViews(SmallCamera(), Scene{c.noise, c.k1, false, {}});
    const cv::Point2d pp(v.params.cx, v.params.cy);
    const double red_truth = v.params.channel_scale[2], blue_truth = v.params.channel_scale[0];
    const double tolerance = c.noise <= 1 ? 1e-5 : 1.5e-5;
    EXPECT_NEAR(DirectScale(v, 1, pp), red_truth, tolerance);
    EXPECT_NEAR(DirectScale(v, 2, pp), blue_truth, tolerance);
    if (verbose) {
      for (int list = 0; list < 3; ++list) {
        const int plane = list == 0 ? 1 : list == 1 ? 2 : 0;
        double sx = 0, sy = 0, s2 = 0;
        size_t n = 0;
        for (size_t i = 0; i < v.sets.size(); ++i)
          for (size_t k = 0; k < v.sets[i].channelCorners[static_cast<size_t>(list)].size(); ++k) {
            const HomogeneousPoint& p = v.sets[i].channelCorners[static_cast<size_t>(list)][k];
            const double dx = p.x - v.truth[i][k][static_cast<size_t>(plane)].x;
            const double dy = p.y - v.truth[i][k][static_cast<size_t>(plane)].y;
            sx += dx, sy += dy, s2 += dx * dx + dy * dy, ++n;
          }
        std::printf("list %d: mean (%.4f, %.4f) rms %.4f px\n", list, sx / n, sy / n, std::sqrt(s2 / n));
      }
      std::printf("direct scale about the principal point: red %+.2e blue %+.2e\n", DirectScale(v, 1, pp) - red_truth,
                  DirectScale(v, 2, pp) - blue_truth);
    }
    for (int model : {RectiPatternCalibration::kOneRadial, RectiPatternCalibration::kTwoRadial}) {
      RectiPatternCalibration run = MakeRun(v, model);
      ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
      ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
      ASSERT_EQ(run.Calibrate(1, false), kCalibrationSuccess);
      const double red = run.channelModels[1].scaleFactor, blue = run.channelModels[2].scaleFactor;
      if (verbose)
        std::printf("model %d: red %+.2e (k1 %+.2e) blue %+.2e (k1 %+.2e); centre (%.2f, %.2f)\n", model,
                    red - red_truth, run.channelModels[1].radial1, blue - blue_truth, run.channelModels[2].radial1,
                    run.chromaticGreen.centerX, run.chromaticGreen.centerY);
      EXPECT_NEAR(red, red_truth, tolerance) << "model " << model;
      EXPECT_NEAR(blue, blue_truth, tolerance) << "model " << model;
    }
  }
}

// A mosaic of pixels of 3 x 3 points whose board fills most of the frame
// through strong barrel distortion: each colour's corners are read far
// along lines the lens bends, and their scale against green stays within
// 1e-5 of the truth: +4.9e-6 and +8.6e-6 for red and blue on these views
// (read straight, they leaned toward the axis: -3.9e-5 and -2.5e-5).
TEST(ChromaticScaleTest, AMosaicsColoursKeepTheirScaleAlongBentLines) {
  chart_render::Params camera;
  camera.width = 1600;
  camera.height = 1200;
  camera.focal = 1300;
  camera.cx = 812;
  camera.cy = 588;
  camera.columns = 7;
  camera.rows = 5;
  camera.supersample = 3;
  Scene scene;
  scene.k1 = -0.16;
  scene.mosaic = true;
  // Squares about 100 px wide, the board 0.6 to 0.75 of the frame.
  scene.poses = {{{0.2, -0.15, 0.1}, {0.0, 0.0, 13}}, {{-0.1, 0.25, -0.3}, {0.6, 0.4, 12.5}}};
  const Views v = RenderViews(camera, scene);
  const cv::Point2d pp(v.params.cx, v.params.cy);
  EXPECT_NEAR(DirectScale(v, 1, pp), v.params.channel_scale[2], 1e-5);
  EXPECT_NEAR(DirectScale(v, 2, pp), v.params.channel_scale[0], 1e-5);
}

// The colours refined on copies of a detection, each on a thread of its
// own, are those refined one after another on the detection itself, to the
// last bit: with the samples they came from and those refined again past a
// clip. On a display-encoded photograph, the same coded over 2 x 2 blocks,
// a linear mosaic, one bent by the lens and one of pixels of 3 x 3 points;
// a grey photograph held as colour, whose colours share one refinement, has
// no copy.
TEST(GridDetectorCopy, ColoursRefinedOnCopiesBesideEachOtherAreTheSame) {
  struct Case {
    const char* what;
    bool mosaic;
    double gamma, k1;
    int blocks, supersample;
  };
  const Case cases[] = {{"encoded", false, 2.2, 0, 1, 8},
                        {"encoded in 2 x 2 blocks", false, 2.2, 0, 2, 8},
                        {"linear mosaic", true, 1.0, 0, 1, 8},
                        {"linear mosaic on bent lines", true, 1.0, -0.25, 1, 8},
                        {"linear mosaic of 3 x 3 points", true, 1.0, 0, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    chart_render::Params p = SmallCamera();
    p.k1 = c.k1;
    p.channel_scale = {0.9995, 1.0, 1.0004};
    p.noise = 0.5;
    p.supersample = c.supersample;
    p.rvec = {0.35, 0.3, 0.05};
    p.tvec = {-2.5, -1.6, 15};
    const chart_render::Render render = chart_render::render(p);
    const cv::Mat image = c.mosaic ? Mosaic(render.image) : render.image;
    std::unique_ptr<grid_detector, test_support::DetectorDeleter> d(grid_detector_create());
    ASSERT_EQ(grid_detector_set_gamma(d.get(), c.gamma), 1);
    ASSERT_EQ(grid_detector_set_colour_blocks(d.get(), c.blocks, c.blocks), 1);
    ASSERT_EQ(grid_detector_detect(d.get(), image, p.columns, p.rows, 10, 21, 10, 11), 1);
    uint32_t n = 0;
    ASSERT_EQ(grid_detector_corner_count(d.get(), &n), 1);
    ASSERT_EQ(n, uint32_t(p.columns * p.rows));
    std::vector<grid_detector_point> grid(n);
    for (uint32_t i = 0; i < n; ++i) grid_detector_corner_by_index(d.get(), i, &grid[i]);
    struct Refined {
      std::vector<grid_detector_point> corners, restored;
      int fromSamples = -1;
    };
    const auto refine = [&](grid_detector* on, int plane, Refined& r) {
      r.corners.resize(n);
      ASSERT_EQ(grid_detector_refine_points(on, plane, 11, grid.data(), n, r.corners.data()), 1);
      r.fromSamples = grid_detector_refined_from_samples(on);
      r.restored = r.corners;
      grid_detector_restored_points(on, n, r.restored.data());
    };
    std::array<std::unique_ptr<grid_detector, test_support::DetectorDeleter>, 3> copies;
    for (auto& copy : copies) {
      copy.reset(grid_detector_copy(d.get()));
      ASSERT_TRUE(copy);
    }
    std::array<Refined, 3> alone, beside;
    for (int plane = 0; plane < 3; ++plane) refine(d.get(), plane, alone[size_t(plane)]);
    std::vector<std::thread> threads;
    for (int plane = 0; plane < 3; ++plane)
      threads.emplace_back([&, plane] { refine(copies[size_t(plane)].get(), plane, beside[size_t(plane)]); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(alone[0].fromSamples, c.mosaic ? 1 : 0);
    for (size_t plane = 0; plane < 3; ++plane) {
      SCOPED_TRACE("plane " + std::to_string(plane));
      EXPECT_EQ(beside[plane].fromSamples, alone[plane].fromSamples);
      for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(beside[plane].corners[i].x, alone[plane].corners[i].x) << i;
        EXPECT_EQ(beside[plane].corners[i].y, alone[plane].corners[i].y) << i;
        EXPECT_EQ(beside[plane].restored[i].x, alone[plane].restored[i].x) << i;
        EXPECT_EQ(beside[plane].restored[i].y, alone[plane].restored[i].y) << i;
      }
    }
  }
  cv::Mat grey(480, 640, CV_8UC1), colour;
  chart_render::Params p = SmallCamera();
  p.rvec = {0.35, 0.3, 0.05};
  p.tvec = {-2.5, -1.6, 15};
  cv::cvtColor(chart_render::render(p).image, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  std::unique_ptr<grid_detector, test_support::DetectorDeleter> d(grid_detector_create());
  ASSERT_EQ(grid_detector_detect(d.get(), colour, p.columns, p.rows, 10, 21, 10, 11), 1);
  EXPECT_EQ(grid_detector_copy(d.get()), nullptr);
}
