#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "calibration/profiles/CodedChromaScale.h"

namespace {

// Coefficients of both colour differences under red's and blue's scales,
// with an error of `noise` levels, quantised by `step`: most templates
// small, as a chart's blocks are away from their edges, the largest moved
// by less than half a step at these scales, so that mostly the error
// carries a coefficient into another step.
CodedChromaSamples Quantised(double red, double blue, double step, double noise, size_t count) {
  std::mt19937 random(20261231);
  std::uniform_real_distribution<double> spread(-1, 1);
  std::normal_distribution<double> error(0, noise);
  const double scales[2] = {0.5 * blue - 0.168736 * red, 0.5 * red - 0.081312 * blue};
  CodedChromaSamples samples;
  for (int plane = 0; plane < 2; ++plane)
    for (size_t k = 0; k < count; ++k) {
      const double u = spread(random), unit = 3e4 * u * u * u;
      CodedChromaPlane& p = samples.planes[size_t(plane)];
      p.unitShift.push_back(unit);
      p.index.push_back(static_cast<int32_t>(std::lround((scales[plane] * unit + error(random)) / step)));
      p.step.push_back(step);
    }
  return samples;
}

// Least squares on the dequantised values: what the decoded colours give.
double DecodedScale(const CodedChromaPlane& p) {
  double along = 0, squares = 0;
  for (size_t k = 0; k < p.index.size(); ++k) {
    along += p.unitShift[k] * p.index[k] * p.step[k];
    squares += p.unitShift[k] * p.unitShift[k];
  }
  return along / squares;
}

}  // namespace

// The differences' shares of red's and blue's shifts.
double BlueDifference(double red, double blue) { return 0.5 * blue - 0.168736 * red; }
double RedDifference(double red, double blue) { return 0.5 * red - 0.081312 * blue; }

// Red and blue shifting alike leave blue's colour difference so little
// that most of its coefficients quantise to zero; the intervals they leave
// still place both differences' scales.
TEST(CodedChromaScaleTest, ScalesWhoseCoefficientsMostlyQuantiseToZeroAreRecovered) {
  const struct {
    double red, blue, step;
  } cases[] = {{-6.9e-4, -3.6e-4, 5}, {8.5e-4, 4.9e-4, 5}, {-6.9e-4, -3.6e-4, 2}, {3e-4, -9e-4, 5}};
  for (const auto& c : cases) {
    const CodedChromaSamples samples = Quantised(c.red, c.blue, c.step, 0.7, 20000);
    std::array<double, 2> scales{}, errors{};
    ASSERT_TRUE(FitCodedChromaDifferences(samples, scales, errors)) << c.red << " " << c.blue;
    const double truth[2] = {BlueDifference(c.red, c.blue), RedDifference(c.red, c.blue)};
    for (size_t plane = 0; plane < 2; ++plane) {
      EXPECT_NEAR(scales[plane], truth[plane], 3e-6) << c.red << " " << c.blue << " step " << c.step;
      EXPECT_GT(errors[plane], 0);
      EXPECT_LT(errors[plane], 2e-6);
    }
  }
  // The fixture bites: the decoded values keep too little of blue's difference.
  const CodedChromaSamples samples = Quantised(-6.9e-4, -3.6e-4, 5, 0.7, 20000);
  EXPECT_LT(std::fabs(DecodedScale(samples.planes[0])), 0.8 * std::fabs(BlueDifference(-6.9e-4, -3.6e-4)));
}

// A difference whose corners kept its shifts keeps the corners' scale; one
// whose corners lost them takes the coefficients'.
TEST(CodedChromaScaleTest, OnlyTheDifferenceWhoseCornersLostItsShiftsTakesTheCoefficients) {
  const double red = -6.9e-4, blue = -3.6e-4;
  const std::array<double, 2> coded = {BlueDifference(red, blue), RedDifference(red, blue)}, errors = {1e-7, 1e-7};
  // The corners' scales of a blue difference kept at a fifth and a red one
  // 1 % off: blue's difference comes from the coefficients, red's from the
  // corners.
  const double lostBlue = 0.2 * coded[0], nearRed = 1.01 * coded[1];
  const double det = -0.168736 * -0.081312 - 0.5 * 0.5;
  const double cornersRed = (-0.081312 * lostBlue - 0.5 * nearRed) / det;
  const double cornersBlue = (-0.168736 * nearRed - 0.5 * lostBlue) / det;
  double r = 0, b = 0;
  CombineCodedChroma(cornersRed, cornersBlue, coded, errors, r, b);
  EXPECT_NEAR(BlueDifference(r, b), coded[0], 1e-12);
  EXPECT_NEAR(RedDifference(r, b), nearRed, 1e-12);
  // Corners that kept both keep their own scales.
  CombineCodedChroma(red, blue, coded, errors, r, b);
  EXPECT_DOUBLE_EQ(r, red);
  EXPECT_DOUBLE_EQ(b, blue);
}

TEST(CodedChromaScaleTest, TooFewCoefficientsOrNoneKeptPlaceNoScale) {
  std::array<double, 2> scales{}, errors{};
  EXPECT_FALSE(FitCodedChromaDifferences(CodedChromaSamples{}, scales, errors));
  EXPECT_FALSE(FitCodedChromaDifferences(Quantised(-6.9e-4, -3.6e-4, 5, 0.7, 50), scales, errors));
  // Every coefficient quantised to zero bounds the scales but does not place them.
  EXPECT_FALSE(FitCodedChromaDifferences(Quantised(-6.9e-4, -3.6e-4, 1000, 0.7, 20000), scales, errors));
}

TEST(CodedChromaScaleTest, OnlyEightBitColourImagesAreRead) {
  CodedChromaSamples samples;
  const std::array<std::array<uint16_t, 64>, 2> steps{};
  const std::vector<cv::Point2d> outline = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
  EXPECT_FALSE(AddCodedChromaView(cv::Mat(64, 64, CV_8UC1, cv::Scalar(90)), steps, 32, 32, outline, samples));
  EXPECT_FALSE(AddCodedChromaView(cv::Mat(64, 64, CV_16UC3, cv::Scalar::all(90)), steps, 32, 32, outline, samples));
  EXPECT_FALSE(AddCodedChromaView(cv::Mat(64, 64, CV_8UC3, cv::Scalar::all(90)), steps, 32, 32, {}, samples));
  EXPECT_TRUE(samples.planes[0].index.empty());
}
