#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "app/windows/ChartCalibration.h"
#include "app/windows/VignettingFit.h"
#include "calibration/profiles/CalibrationHost.h"

namespace {

TEST(VignettingFitTest, ParameterCountPrefersThePlausibleBest) {
  // Without group errors only the errors compare.
  const auto only = [](uint32_t parameters, float error, bool plausible) {
    kst::VignetteCandidate c;
    c.parameters = parameters;
    c.error = error;
    c.plausible = plausible;
    return c;
  };
  struct Case {
    std::vector<kst::VignetteCandidate> candidates;
    uint32_t chosen;
  };
  const Case cases[] = {
      // Lowest test error among plausible candidates wins outright.
      {{only(3, 0.010f, true), only(2, 0.009f, true), only(1, 0.012f, true)}, 2},
      {{only(3, 0.010f, true), only(2, 0.009f, false), only(1, 0.012f, true)}, 3},
      // None plausible: fewer parameters within 10 % of the best.
      {{only(3, 0.0100f, false), only(2, 0.0105f, false), only(1, 0.0120f, false)}, 2},
      {{only(3, 0.0100f, false), only(2, 0.0200f, false), only(1, 0.0105f, false)}, 1},
      {{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(kst::ChooseVignetteParameterCount(c.candidates), c.chosen);
}

// Fits on all samples, four groups each, noise variance 1: fewer terms
// win unless their excess sum of squares passes two variances per term
// they lack.
TEST(VignettingFitTest, ParameterCountTakesFewerTermsUnlessMeasurablyWorse) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto candidate = [](uint32_t parameters, float error, std::vector<float> groups) {
    kst::VignetteCandidate c;
    c.parameters = parameters;
    c.error = error;
    c.plausible = true;
    c.groupErrors = std::move(groups);
    c.noise = 1.0;
    return c;
  };
  // Gains falling along 1 - a r^2 - b r^6, the samples reaching `reach`.
  const auto shaped = [&](kst::VignetteCandidate c, double a, double b, float reach) {
    c.reach = reach;
    for (int i = 0; i <= kst::kGainSteps; ++i) {
      const double r = double(i) / kst::kGainSteps;
      c.gain.push_back(float(1 - a * r * r - b * r * r * r * r * r * r));
    }
    return c;
  };
  // Implausible over the frame, and plausible in the samples' reach or not.
  const auto rising = [](kst::VignetteCandidate c, bool inReach) {
    c.plausible = false;
    c.plausibleInReach = inReach;
    return c;
  };
  // Samples on whole steps of their values, one step a relative gain of
  // `step`.
  const auto coded = [](kst::VignetteCandidate c, double step) {
    c.resolution = step;
    return c;
  };
  struct Case {
    std::vector<kst::VignetteCandidate> candidates;
    uint32_t chosen;
  };
  const Case cases[] = {
      // Three terms have the lowest error, but two are within chance and
      // one is not (excess 2.5 over two terms).
      {{candidate(3, 0.0100f, {1, 1, 1, 1}), candidate(2, 0.0101f, {1.5f, 1, 1, 1}),
        candidate(1, 0.0102f, {3, 2, 1, 1})},
       2},
      // Every term is needed (two terms lack 2.5, one term 6 over three).
      {{candidate(3, 0.0100f, {1, 1, 1, 1}), candidate(2, 0.0105f, {2.5f, 2, 1, 1}),
        candidate(1, 0.0110f, {3, 3, 2, 2})},
       3},
      // One term within chance of two and those within chance of three.
      {{candidate(3, 0.0100f, {1, 1, 1, 1}), candidate(2, 0.0100f, {1.5f, 1, 1, 1}),
        candidate(1, 0.0101f, {2, 1.2f, 1, 1})},
       1},
      // Two terms lack 2.5 of three over the samples, but where the samples
      // stop at half the corner radius the third term moves the gain beyond
      // them about 60 times what it moves it within: the excess asked for
      // grows with that, and two terms stand. With the samples reaching
      // the corners, three win as above.
      {{shaped(candidate(3, 0.0100f, {1, 1, 1, 1}), 0.3, 0.3, 0.5f),
        shaped(candidate(2, 0.0105f, {2.5f, 2, 1, 1}), 0.3, 0, 0.5f), candidate(1, 0.0110f, {9, 9, 9, 9})},
       2},
      {{shaped(candidate(3, 0.0100f, {1, 1, 1, 1}), 0.3, 0.3, 1),
        shaped(candidate(2, 0.0105f, {2.5f, 2, 1, 1}), 0.3, 0, 1), candidate(1, 0.0110f, {9, 9, 9, 9})},
       3},
      // The second term, though it moves the gain beyond samples that stop
      // at half the corner radius as much as a third would, needs no more
      // than the usual evidence: one term lacking 2.5 of two loses.
      {{candidate(3, 0.0100f, {1, 1, 1, 1}), shaped(candidate(2, 0.0100f, {1.2f, 1, 1, 1}), 0.3, 0.3, 0.5f),
        shaped(candidate(1, 0.0105f, {2.5f, 2, 1.2f, 1}), 0.3, 0, 0.5f)},
       2},
      // Two terms lack 2.5 of three, but where the samples' rounding is
      // not dithered, a third term that bends the gain within their reach
      // by 0.65 % against a step of 1 % may have fitted the rounding, and
      // two stand; one bending it 1.6 % is taken. Dithered samples (no
      // resolution) take the 0.65 % as above.
      {{coded(shaped(candidate(3, 0.0100f, {1, 1, 1, 1}), 0.3, 0.02, 0.8f), 0.01),
        coded(shaped(candidate(2, 0.0105f, {2.5f, 2, 1, 1}), 0.3, 0, 0.8f), 0.01), candidate(1, 0.0110f, {9, 9, 9, 9})},
       2},
      {{coded(shaped(candidate(3, 0.0100f, {1, 1, 1, 1}), 0.3, 0.05, 0.8f), 0.01),
        coded(shaped(candidate(2, 0.0105f, {2.5f, 2, 1, 1}), 0.3, 0, 0.8f), 0.01), candidate(1, 0.0110f, {9, 9, 9, 9})},
       3},
      {{shaped(candidate(3, 0.0100f, {1, 1, 1, 1}), 0.3, 0.02, 0.8f),
        shaped(candidate(2, 0.0105f, {2.5f, 2, 1, 1}), 0.3, 0, 0.8f), candidate(1, 0.0110f, {9, 9, 9, 9})},
       3},
      // A second term is held to the usual evidence alone, however little
      // it bends the gain within the reach: one term lacking 2.5 of two
      // loses.
      {{coded(candidate(3, 0.0100f, {1, 1, 1, 1}), 0.01),
        coded(shaped(candidate(2, 0.0100f, {1.2f, 1, 1, 1}), 0.3, 0.001, 0.8f), 0.01),
        coded(shaped(candidate(1, 0.0105f, {2.5f, 2, 1.2f, 1}), 0.3, 0, 0.8f), 0.01)},
       2},
      // The group three terms dropped counts for neither: with it, two
      // terms would lack 8.
      {{candidate(3, 0.0100f, {1, 1, 1, nan}), candidate(2, 0.0101f, {1, 1, 1, 9}),
        candidate(1, 0.0102f, {1.5f, 1, 1, 9})},
       1},
      // Only one term is plausible over the whole frame, three only in the
      // samples' reach (their gain turns up past it): one term lacking 20
      // of three loses to them, one within chance of them stands, and two
      // that rise within the reach too are never taken.
      {{rising(candidate(3, 0.0100f, {1, 1, 1, 1}), true), rising(candidate(2, 0.0101f, {1, 1, 1, 1}), false),
        candidate(1, 0.0120f, {6, 6, 5, 5})},
       3},
      {{rising(candidate(3, 0.0100f, {1, 1, 1, 1}), true), rising(candidate(2, 0.0101f, {1, 1, 1, 1}), false),
        candidate(1, 0.0101f, {1.5f, 1, 1, 1})},
       1},
      {{rising(candidate(3, 0.0100f, {1, 1, 1, 1}), false), rising(candidate(2, 0.0101f, {1, 1, 1, 1}), false),
        candidate(1, 0.0120f, {6, 6, 5, 5})},
       1},
      // Two terms plausible in the reach and measurably better than one
      // are taken before three are weighed against them.
      {{rising(candidate(3, 0.0100f, {1, 1, 1, 1}), true), rising(candidate(2, 0.0100f, {1.2f, 1, 1, 1}), true),
        candidate(1, 0.0120f, {6, 6, 5, 5})},
       2},
  };
  for (const Case& c : cases) EXPECT_EQ(kst::ChooseVignetteParameterCount(c.candidates), c.chosen);
}

TEST(VignettingFitTest, FrameGainMustStayPositiveBoundedAndFalling) {
  using Fault = kst::FrameGainFault;
  constexpr Fault kNone = Fault::kNone, kRange = Fault::kOutOfRange, kRises = Fault::kRises;
  // The first fault from the centre out names why a fall-off was refused:
  // a rise is the fit's verdict, not photographs short of the corners.
  struct Case {
    std::vector<float> coefficients;  // 1, then the terms of r^2, r^4, r^6
    Fault fault;
  };
  const Case cases[] = {
      {{1, -0.3f}, kNone},
      {{1, -0.25f, 0.05f}, kNone},
      {{1}, kNone},
      // The sample charts' old model: the gain turns negative before the
      // corner.
      {{1, -1.71f, 9.97f, -24.57f}, kRange},
      {{1, -1.0f}, kRange},  // 0 at the corner
      {{1, -0.99f}, kNone},
      {{1, 0.06f}, kRises},        // 1.06 at the corner, rising from the centre
      {{1, 0.03f}, kRises},        // within 1.05 but rising 0.03
      {{1, 0.015f}, kNone},        // a rise within 0.02
      {{1, -0.5f, 0.5f}, kRises},  // falls to 0.875, then rises to 1
      {{1, -0.2f, 0.15f}, kNone},  // falls to 0.933, rises to 0.95 at the corner
      // A fisheye's fall-off drawn in the focal length's units, the corner
      // 1.45 focal lengths off the centre: 0.79, then back to 0.96.
      {{1, -0.383f * 2.1f, 0.173f * 2.1f * 2.1f}, kRises},
      {{1, -0.6f, 0.5f}, kRises},  // 0.82 at 0.77, 0.9 at the corner
      {{1, -1.5f, 0.3f}, kRange},  // falls below 0 first
  };
  for (const Case& c : cases) {
    Vignetting::PolynomialVignette v(uint32_t(c.coefficients.size() - 1));
    v.Coefficients() = c.coefficients;
    EXPECT_EQ(kst::FrameGainFaultOf(v), c.fault) << ::testing::PrintToString(c.coefficients);
    EXPECT_EQ(kst::IsFrameGainPlausible(v), c.fault == kNone) << ::testing::PrintToString(c.coefficients);
  }
  // Up to a radius only: a rise past it counts for nothing, the bounds
  // hold to the corner.
  struct Reach {
    std::vector<float> coefficients;
    float falling;
    Fault fault;
  };
  const Reach reaches[] = {
      {{1, -0.5f, 0.5f}, 0.4f, kNone},   // the rise starts at 0.71
      {{1, -0.5f, 0.5f}, 0.9f, kRises},  // and is 0.02 above the lowest by 0.84
      {{1, -0.2f, 0.3f}, 0.4f, kRange},  // 1.1 at the corner
      {{1, -0.2f, 0.3f}, 1.0f, kRises},  // which it rises to
      // Three terms: lowest 0.875 at 0.73, 0.95 at the corner.
      {{1, -0.5f, 0.55f, -0.1f}, 0.7f, kNone},
      {{1, -0.5f, 0.55f, -0.1f}, 1, kRises},
  };
  for (const Reach& c : reaches) {
    Vignetting::PolynomialVignette v(uint32_t(c.coefficients.size() - 1));
    v.Coefficients() = c.coefficients;
    EXPECT_EQ(kst::FrameGainFaultOf(v, c.falling), c.fault)
        << ::testing::PrintToString(c.coefficients) << " up to " << c.falling;
    EXPECT_EQ(kst::IsFrameGainPlausible(v, c.falling), c.fault == kNone)
        << ::testing::PrintToString(c.coefficients) << " up to " << c.falling;
  }
}

TEST(VignettingFitTest, ChartModelSamplesReachTheBoardEdgeAndMargin) {
  kst::ChartCalibrationOptions options;
  options.setting.NumberInRow = 6;  // 5 x 3 inner corners
  options.setting.NumberInColumn = 4;
  options.setting.PhysicalDimension = 1;
  options.setting.PhysicalDimensionUnit = kst::kUnitInches;
  kst::ChartCalibration calibration(options);
  ASSERT_EQ(calibration.SquareSize(), 72);
  kst::ChartCalibrationResult result;
  seed_random_unit_real64(3);
  calibration.DetectGrids(
      0, [](size_t, cv::Mat&) { return int32_t(7); }, result);
  // No chart found: the board alone, no samples.
  EXPECT_EQ(calibration.Calibration()->chart.corners.size(), 15u);
  EXPECT_TRUE(calibration.Calibration()->chart.sampleCells.empty());
  calibration.BuildChartModel();
  const CornerSet& chart = calibration.Calibration()->chart;
  ASSERT_EQ(chart.corners.size(), 15u);
  ASSERT_EQ(chart.outline.size(), 4u);
  double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const SampleCell& cell : chart.sampleCells) {
    for (int32_t index : cell.corners) {
      EXPECT_GE(index, 0);
      EXPECT_LT(index, 15);
    }
    for (const HomogeneousPoint& p : cell.samples) {
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  // Inner corners span 0..288 x 0..144; the board reaches 72 beyond them
  // and the sampled margin half a square further.
  EXPECT_LT(minX, -72 - 20);
  EXPECT_GT(maxX, 288 + 72 + 20);
  EXPECT_LT(minY, -72 - 20);
  EXPECT_GT(maxY, 144 + 72 + 20);
  EXPECT_GT(minX, -72 - 36);
  // 6 x 4 board squares and 2 x (8 + 4) margin pieces.
  EXPECT_EQ(chart.sampleCells.size(), 24u + 24u);
}

// The model made ahead of the detection's end (beside the searches) and
// its samples' board order in each frame: the fit must see the samples as
// a model made at the end orders them, on oblong and square boards and
// with the board turned and mirrored in the images; a model made for
// another count of images is made again.
TEST(VignettingFitTest, AChartModelMadeAheadOrdersTheSamplesAsOneMadeAtTheEnd) {
  struct Board {
    int columns, rows;
    size_t ahead;  // images the model is made ahead for
  };
  const Board boards[] = {{6, 4, 4}, {4, 6, 4}, {5, 5, 4}, {6, 4, 3}};
  // Each image's view of the chart: its axes' signs and whether they swap.
  struct View {
    double sx, sy;
    bool swap;
  };
  const View views[] = {{1, 1, false}, {-1, 1, false}, {1, -1, false}, {-1, -1, true}};
  constexpr size_t kImages = std::size(views);
  for (const Board& b : boards) {
    std::vector<std::vector<std::array<double, 3>>> seen[2];
    std::vector<std::array<double, 3>> chartSamples[2];
    for (int ahead = 0; ahead < 2; ++ahead) {
      kst::ChartCalibrationOptions options;
      options.setting.NumberInRow = b.columns;
      options.setting.NumberInColumn = b.rows;
      options.setting.PhysicalDimension = 1;
      options.setting.PhysicalDimensionUnit = kst::kUnitInches;
      options.setting.ChromaticModel = false;
      options.setting.VignettingModel = true;
      options.calibrate = [](RectiPatternCalibration&, int32_t) { return int32_t(kCalibrationSuccess); };
      options.fitVignetting = [&seen, ahead](PatternCalibration& run) {
        for (const CornerSet& image : run.images) {
          std::vector<std::array<double, 3>> points;
          for (const HomogeneousPoint& p : image.samplePositions) points.push_back({p.x, p.y, p.w});
          seen[ahead].push_back(points);
        }
        return kst::VignettingFitResult{};
      };
      kst::ChartCalibration calibration(options);
      calibration.BeginDetection();
      if (ahead) calibration.PrepareChartModel(b.ahead);
      for (size_t i = 0; i < kImages; ++i) calibration.AddDetectedImage(CornerSet(), i);
      calibration.EndDetection(1000, 800);
      RectiPatternCalibration& run = *calibration.Calibration();
      run.usable.assign(kImages, true);
      for (size_t i = 0; i < kImages; ++i) {
        const View& v = views[i];
        for (const SampleCell& cell : run.chart.sampleCells)
          for (const HomogeneousPoint& s : cell.samples) {
            const double x = v.sx * (v.swap ? s.y : s.x), y = v.sy * (v.swap ? s.x : s.y);
            run.images[i].samplePositions.push_back({500 + 0.5 * x, 400 + 0.5 * y, 1});
          }
      }
      for (const SampleCell& cell : run.chart.sampleCells)
        for (const HomogeneousPoint& s : cell.samples) chartSamples[ahead].push_back({s.x, s.y, s.w});
      kst::ChartCalibrationResult result;
      calibration.FitModels([](size_t, cv::Mat&) { return int32_t(7); }, result);
    }
    const std::string board = std::to_string(b.columns) + " x " + std::to_string(b.rows);
    EXPECT_FALSE(chartSamples[0].empty()) << board;
    EXPECT_EQ(chartSamples[1], chartSamples[0]) << board;
    ASSERT_EQ(seen[0].size(), kImages) << board;
    EXPECT_EQ(seen[1], seen[0]) << board;
  }
}

}  // namespace
