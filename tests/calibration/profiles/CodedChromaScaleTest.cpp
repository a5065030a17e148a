#include <gtest/gtest.h>

#include <algorithm>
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

// `samples` cut into views before each of `cuts` (coefficient counts, in
// order), as a set's views are read apart.
std::vector<CodedChromaSamples> Split(const CodedChromaSamples& samples, const std::vector<size_t>& cuts) {
  std::vector<CodedChromaSamples> views(cuts.size() + 1);
  for (size_t plane = 0; plane < 2; ++plane) {
    const auto split = [&](auto field) {
      const auto& from = samples.planes[plane].*field;
      size_t begin = 0;
      for (size_t v = 0; v < views.size(); ++v) {
        const size_t end = v < cuts.size() ? std::min(cuts[v], from.size()) : from.size();
        (views[v].planes[plane].*field)
            .assign(from.begin() + std::ptrdiff_t(begin), from.begin() + std::ptrdiff_t(end));
        begin = end;
      }
    };
    split(&CodedChromaPlane::unitShift), split(&CodedChromaPlane::index), split(&CodedChromaPlane::step);
    split(&CodedChromaPlane::secondShift), split(&CodedChromaPlane::thirdShift), split(&CodedChromaPlane::radius);
  }
  return views;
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
  // A few coefficients hundreds of levels from what any scale gives them
  // (a large frame's far blocks, whose shifts of pixels the template's
  // slope misreads) lie so far in the error's tail that their probability
  // squared is 0: they leave the fit placed.
  CodedChromaSamples far = Quantised(-6.9e-4, -3.6e-4, 5, 0.7, 20000);
  for (CodedChromaPlane& p : far.planes)
    for (int k = 0; k < 3; ++k) {
      p.unitShift.push_back(100);
      p.index.push_back(60);
      p.step.push_back(5);
    }
  std::array<double, 2> scales{}, errors{};
  ASSERT_TRUE(FitCodedChromaDifferences(far, scales, errors));
  EXPECT_NEAR(scales[0], BlueDifference(-6.9e-4, -3.6e-4), 3e-6);
  EXPECT_NEAR(scales[1], RedDifference(-6.9e-4, -3.6e-4), 3e-6);
  EXPECT_TRUE(std::isfinite(errors[0]) && std::isfinite(errors[1]));
  // The fixture bites: the decoded values keep too little of blue's difference.
  const CodedChromaSamples samples = Quantised(-6.9e-4, -3.6e-4, 5, 0.7, 20000);
  EXPECT_LT(std::fabs(DecodedScale(samples.planes[0])), 0.8 * std::fabs(BlueDifference(-6.9e-4, -3.6e-4)));
}

// A colour's corners see the light and its own colour difference, so each
// loses only the part of its own difference the coding took: blue's corners
// sit 1.772 times blue's lost share short, red's 1.402 times red's. Beside
// a loss, corners may lie off by an error every view shares, which their
// spread does not show. Corners within their own and the coefficients'
// errors of the coefficients' colour hold it; those farther off and short
// of it give way to the coefficients as the square of how far, whatever
// their spread.
TEST(CodedChromaScaleTest, CornersGiveWayAsFarAsTheyLieFromTheCoefficientsColour) {
  const double red = 3.263e-4, blue = 6.141e-4;
  const std::array<double, 2> coded = {BlueDifference(red, blue), RedDifference(red, blue)}, errors = {1e-7, 1e-7};
  const struct {
    const char* what;
    double redOff, blueOff;  // the corners' scales less the truth's
    std::array<double, 2> spreads;
    double mostKept;  // the largest share of either colour's offset the result keeps
    double leastKept;
  } cases[] = {
      {"both within their errors", 2e-7, -3e-7, {2e-6, 2e-6}, 1.0, 0.5},
      {"blue's difference lost", 0, -1.772 * 0.8 * coded[0], {2e-6, 2e-6}, 0.01, 0},
      {"red's difference lost", -1.402 * 0.4 * coded[1], 0, {2e-6, 2e-6}, 0.01, 0},
      {"both lost", -1.402 * 0.4 * coded[1], -1.772 * 0.8 * coded[0], {2e-6, 2e-6}, 0.01, 0},
      // The views agreeing does not make the corners right.
      {"red 3e-5 short though its views agree to 1e-7", -3e-5, 0, {1e-7, 2e-6}, 0.05, 0},
      {"red 3e-5 short, its views spread by 1e-4", -3e-5, 0, {1e-4, 2e-6}, 0.05, 0},
      // Corners beyond by about their own spread say nothing of a loss in
      // the coefficients: that spread explains the distance, and weighs them.
      {"blue 1.1 spreads beyond", 0, 2.2e-4, {2e-6, 2e-4}, 0.05, 0},
      {"red 1.1 spreads beyond", 5.5e-5, 0, {5e-5, 2e-6}, 0.05, 0},
      {"blue 1.2 spreads beyond", 0, 6e-5, {2e-6, 5e-5}, 0.05, 0},
      {"both 1.1 spreads beyond", 5.5e-5, 1.1e-4, {5e-5, 1e-4}, 0.05, 0},
  };
  for (const auto& c : cases) {
    double r = 0, b = 0;
    CombineCodedChroma(red + c.redOff, blue + c.blueOff, c.spreads, coded, errors, r, b);
    const double offs[2] = {c.redOff, c.blueOff}, results[2] = {r - red, b - blue};
    for (size_t colour = 0; colour < 2; ++colour) {
      if (offs[colour] == 0) {
        // The other colour's offset carries over no more than a share of itself.
        EXPECT_LT(std::fabs(results[colour]), 0.05 * std::max(std::fabs(c.redOff), std::fabs(c.blueOff))) << c.what;
        continue;
      }
      const double kept = results[colour] / offs[colour];
      EXPECT_LE(kept, c.mostKept) << c.what << " colour " << colour;
      EXPECT_GE(kept, c.leastKept) << c.what << " colour " << colour;
    }
  }
  // Coefficients that lost a twentieth of both differences (a strong
  // lens's shifts beyond the templates' series) leave corners beyond them
  // their colours, all but for their own errors.
  const std::array<double, 2> shortCoded = {0.95 * coded[0], 0.95 * coded[1]};
  double r = 0, b = 0;
  CombineCodedChroma(red + 2e-6, blue - 2e-6, {2e-6, 2e-6}, shortCoded, errors, r, b);
  EXPECT_NEAR(r, red + 2e-6, 2e-6);
  EXPECT_NEAR(b, blue - 2e-6, 2e-6);
}

// Corners beyond the coefficients' colour by far more than either error
// explains are taken as having kept their shift, and hold their colour;
// where the caller's coefficients do not fall short (a fisheye's), what
// is unexplained is the corners' on either side, and those beyond give
// way as short ones do.
TEST(CodedChromaScaleTest, CornersBeyondTheCoefficientsGiveWayWhereTheExcessIsTheirs) {
  const double red = 3.263e-4, blue = 6.141e-4;
  const std::array<double, 2> coded = {BlueDifference(red, blue), RedDifference(red, blue)}, errors = {1e-7, 1e-7};
  const struct {
    const char* what;
    double redOff, blueOff;
  } cases[] = {{"red beyond", 4e-5, 0}, {"blue beyond", 0, 4e-5}, {"both beyond", 4e-5, 4e-5}};
  for (const auto& c : cases)
    for (bool excessIsCorners : {false, true}) {
      double r = 0, b = 0;
      CombineCodedChroma(red + c.redOff, blue + c.blueOff, {2e-6, 2e-6}, coded, errors, r, b, excessIsCorners);
      const double offs[2] = {c.redOff, c.blueOff}, results[2] = {r - red, b - blue};
      for (size_t colour = 0; colour < 2; ++colour) {
        if (offs[colour] == 0) {
          EXPECT_LT(std::fabs(results[colour]), 0.05 * std::max(c.redOff, c.blueOff)) << c.what;
          continue;
        }
        const double kept = results[colour] / offs[colour];
        if (excessIsCorners)
          EXPECT_LE(kept, 0.05) << c.what << " colour " << colour;
        else
          EXPECT_GE(kept, 0.9) << c.what << " colour " << colour;
      }
    }
}

// A lost shift takes about the same share of both colours' shifts, and only
// towards green's; an error every view of the corners shares (green's
// corners' among them) moves both colours by about as much whatever their
// shifts. Corners beyond the coefficients' colours out of proportion, or
// beyond in one colour while the other's lie well short, give way.
TEST(CodedChromaScaleTest, CornersBeyondTheCoefficientsUnlikeALostShiftGiveWay) {
  const double red = 1.1436e-3, blue = 2.758e-4;
  const std::array<double, 2> errors = {1e-7, 1e-7};
  const struct {
    const char* what;
    double red, blue;        // the coefficients' colours
    double redOff, blueOff;  // the corners' less those
    bool cornersRight;       // else the coefficients are, and the corners give way
  } cases[] = {
      {"both beyond by about as much", red, blue, 5e-5, 5e-5, false},
      {"both beyond by a like share, the coefficients short", red, blue, 0.04 * red, 0.05 * blue, true},
      {"red beyond, blue short", -red, blue, -5e-5, -5e-5, false},
      {"red beyond, blue within its errors, red's coefficients short", -red, blue, -5e-5, 0, true},
  };
  for (const auto& c : cases) {
    // The coefficients give the colours as drawn; where the corners are
    // right, that is what the coefficients lost.
    const std::array<double, 2> coded = {BlueDifference(c.red, c.blue), RedDifference(c.red, c.blue)};
    double r = 0, b = 0;
    CombineCodedChroma(c.red + c.redOff, c.blue + c.blueOff, {2e-6, 2e-6}, coded, errors, r, b);
    const double offs[2] = {c.redOff, c.blueOff}, results[2] = {r - c.red, b - c.blue};
    for (size_t colour = 0; colour < 2; ++colour) {
      if (offs[colour] == 0) {
        EXPECT_LT(std::fabs(results[colour]), 5e-6) << c.what;
        continue;
      }
      const double kept = results[colour] / offs[colour];
      if (c.cornersRight)
        EXPECT_GE(kept, 0.9) << c.what << " colour " << colour;
      else
        EXPECT_LE(kept, 0.25) << c.what << " colour " << colour;
    }
  }
}

namespace {

// A photograph of a checker pattern of period 20 whose red and blue images
// are scaled about the centre by 1 + red and 1 + blue, coded as an encoder
// codes it at 4:2:0: its colour differences from the 8-bit colours, each
// 2 x 2 pixels averaged, the blocks' cosine coefficients quantised by
// `step`. `bgr` gets the 8-bit colours, which is what a decoder gives back
// of the light. With `sharp` 0 the edges are smooth, about two pixels
// wide; otherwise they are sharp, turned `turn` radians off the rows so
// that they cross the pixels at every phase, blurred by a Gaussian of
// `blur` pixels, each pixel the mean of `sharp` x `sharp` points of its
// area.
CodedChromaBlocks CodedChecker(int side, double red, double blue, double step, int sharp, cv::Mat& bgr, double blur = 0,
                               double turn = 0.3) {
  const double centre = side / 2.0;
  // A square wave of period 20, its edges blurred by a Gaussian of `blur`.
  const auto wave = [&](double t) {
    if (blur == 0) return std::sin(2 * M_PI * t / 20) > 0 ? 1.0 : -1.0;
    const int j = static_cast<int>(std::floor(t / 10));
    double v = (j % 2 == 0) ? 1 : -1;
    for (int k = j - 1; k <= j + 2; ++k)
      v += ((k % 2 == 0) ? 2 : -2) * 0.5 * std::erfc(-(t - 10 * k) / (blur * M_SQRT2));
    return v;
  };
  const auto pattern = [&](double x, double y) {
    if (sharp == 0)
      return 128 + 90 * std::tanh(2 * std::sin(2 * M_PI * x / 20)) * std::tanh(2 * std::sin(2 * M_PI * y / 20));
    const double across = std::cos(turn) * x + std::sin(turn) * y, down = std::cos(turn) * y - std::sin(turn) * x;
    return 128 + 90 * wave(across) * wave(down);
  };
  const int points = std::max(sharp, 1);
  bgr.create(side, side, CV_8UC3);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double scales[3] = {1 + blue, 1.0, 1 + red};
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int j = 0; j < points; ++j)
          for (int i = 0; i < points; ++i) {
            const double px = sharp ? x - 0.5 + (i + 0.5) / points : x, py = sharp ? y - 0.5 + (j + 0.5) / points : y;
            sum += pattern(centre + (px - centre) / scales[c], centre + (py - centre) / scales[c]);
          }
        bgr.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uint8_t>(sum / (points * points));
      }
    }
  CodedChromaBlocks coded;
  coded.across = coded.down = static_cast<uint32_t>(side / 16);
  double basis[8][8];
  for (int u = 0; u < 8; ++u)
    for (int x = 0; x < 8; ++x)
      basis[u][x] = std::sqrt((u == 0 ? 1.0 : 2.0) / 8) * std::cos((2 * x + 1) * u * M_PI / 16);
  const double weights[2][3] = {{0.5, -0.331264, -0.168736}, {-0.081312, -0.418688, 0.5}};  // B, G, R
  for (size_t plane = 0; plane < 2; ++plane) {
    coded.steps[plane].fill(static_cast<uint16_t>(step));
    for (uint32_t by = 0; by < coded.down; ++by)
      for (uint32_t bx = 0; bx < coded.across; ++bx) {
        double samples[8][8];
        for (int v = 0; v < 8; ++v)
          for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
              const cv::Vec3b& px = bgr.at<cv::Vec3b>(int(by) * 16 + 2 * v + k / 2, int(bx) * 16 + 2 * u + k % 2);
              sum += weights[plane][0] * px[0] + weights[plane][1] * px[1] + weights[plane][2] * px[2];
            }
            samples[v][u] = sum / 4;
          }
        for (int v = 0; v < 8; ++v)
          for (int u = 0; u < 8; ++u) {
            double c = 0;
            for (int y = 0; y < 8; ++y)
              for (int x = 0; x < 8; ++x) c += basis[v][y] * basis[u][x] * samples[y][x];
            coded.indices[plane].push_back(static_cast<int16_t>(std::lround(c / step)));
          }
      }
  }
  return coded;
}

}  // namespace

// Shifts of 1.6 to 1.9 pixels at the frame's corners, which a strong
// lens gives a large frame: the light the templates are taken on lies
// nearer red's edges than blue's, and the shift's slope alone reads the
// differences up to 2.9 % off. With the shifts' squares and cubes both are
// placed within a fraction of a percent.
TEST(CodedChromaScaleTest, ShiftsOfMostOfAPixelArePlacedWithTheirHigherTerms) {
  const struct { double red, blue; } cases[] = {{9e-3, -9e-3}, {-1.05e-2, 4.5e-3}, {9e-3, 7.5e-3}};
  for (const auto& c : cases) {
    cv::Mat bgr;
    const CodedChromaBlocks coded = CodedChecker(256, c.red, c.blue, 2, 0, bgr);
    CodedChromaSamples samples;
    ASSERT_TRUE(AddCodedChromaView(bgr, coded, 128, 128, {{0, 0}, {256, 0}, {256, 256}, {0, 256}}, samples));
    const double truth[2] = {BlueDifference(c.red, c.blue), RedDifference(c.red, c.blue)};
    std::array<double, 2> scales{}, errors{};
    ASSERT_TRUE(FitCodedChromaDifferences(samples, scales, errors));
    // A set's views are read apart: split among views (one of them
    // empty), each with its higher templates, and fitted where they lie,
    // the fit is the same (one that lost them fitted the slope alone).
    const size_t third = samples.planes[0].index.size() / 3;
    const std::vector<CodedChromaSamples> views = Split(samples, {third, third});
    std::array<double, 2> viewsScales{}, viewsErrors{};
    ASSERT_TRUE(FitCodedChromaDifferences(views, viewsScales, viewsErrors));
    EXPECT_EQ(viewsScales, scales);
    EXPECT_EQ(viewsErrors, errors);
    // The slope alone, the higher templates taken away.
    CodedChromaSamples slopeOnly = samples;
    for (CodedChromaPlane& p : slopeOnly.planes) p.secondShift.clear(), p.thirdShift.clear();
    std::array<double, 2> slopeScales{}, slopeErrors{};
    ASSERT_TRUE(FitCodedChromaDifferences(slopeOnly, slopeScales, slopeErrors));
    // Read without the higher templates (a fisheye's views), the same.
    CodedChromaSamples slopeRead;
    ASSERT_TRUE(AddCodedChromaView(bgr, coded, 128, 128, {{0, 0}, {256, 0}, {256, 256}, {0, 256}}, slopeRead, false));
    std::array<double, 2> readScales{}, readErrors{};
    ASSERT_TRUE(FitCodedChromaDifferences(slopeRead, readScales, readErrors));
    EXPECT_EQ(readScales, slopeScales);
    double slopeOff = 0;
    for (size_t plane = 0; plane < 2; ++plane) {
      EXPECT_NEAR(scales[plane] / truth[plane], 1, 0.006) << c.red << " " << c.blue << " plane " << plane;
      slopeOff = std::max(slopeOff, std::fabs(slopeScales[plane] / truth[plane] - 1));
    }
    // The fixture bites: the slope alone reads one difference 1.8 to 2.9 % off.
    EXPECT_GT(slopeOff, 0.015) << c.red << " " << c.blue;
  }
}

// Red and blue shifted 3.6 and 2.5 pixels at the corners of sharp edges,
// as a strong lens shifts them in a 24-megapixel frame: there the series
// to the cube misreads the differences by 11 %, and the blocks beyond two
// pixels' shift are left out of its fit.
TEST(CodedChromaScaleTest, ShiftsBeyondTheSeriesAreLeftOut) {
  const double red = -2e-2, blue = -1.4e-2;
  cv::Mat bgr;
  const CodedChromaBlocks coded = CodedChecker(256, red, blue, 2, 6, bgr);
  CodedChromaSamples samples;
  ASSERT_TRUE(AddCodedChromaView(bgr, coded, 128, 128, {{0, 0}, {256, 0}, {256, 256}, {0, 256}}, samples));
  const double truth[2] = {BlueDifference(red, blue), RedDifference(red, blue)};
  std::array<double, 2> scales{}, errors{};
  ASSERT_TRUE(FitCodedChromaDifferences(samples, scales, errors));
  // Every block taken, as though each were at the centre.
  CodedChromaSamples whole = samples;
  for (CodedChromaPlane& p : whole.planes) std::fill(p.radius.begin(), p.radius.end(), 0.0f);
  std::array<double, 2> wholeScales{}, wholeErrors{};
  ASSERT_TRUE(FitCodedChromaDifferences(whole, wholeScales, wholeErrors));
  double wholeOff = 0;
  for (size_t plane = 0; plane < 2; ++plane) {
    EXPECT_NEAR(scales[plane] / truth[plane], 1, 0.025) << "plane " << plane;
    wholeOff = std::max(wholeOff, std::fabs(wholeScales[plane] / truth[plane] - 1));
  }
  EXPECT_GT(wholeOff, 0.08);
}

TEST(CodedChromaScaleTest, TooFewCoefficientsOrNoneKeptPlaceNoScale) {
  std::array<double, 2> scales{}, errors{};
  EXPECT_FALSE(FitCodedChromaDifferences(CodedChromaSamples{}, scales, errors));
  EXPECT_FALSE(FitCodedChromaDifferences(Quantised(-6.9e-4, -3.6e-4, 5, 0.7, 50), scales, errors));
  // Every coefficient quantised to zero bounds the scales but does not place them.
  EXPECT_FALSE(FitCodedChromaDifferences(Quantised(-6.9e-4, -3.6e-4, 1000, 0.7, 20000), scales, errors));
  // One difference unplaced leaves its colour to the corners, the other's
  // fit standing: blue's corners are kept below though they lost all of
  // blue's shift, and red, short of its difference, is placed beside them.
  CodedChromaSamples samples = Quantised(-6.9e-4, -3.6e-4, 5, 0.7, 20000);
  samples.planes[0] = Quantised(-6.9e-4, -3.6e-4, 1000, 0.7, 20000).planes[0];
  ASSERT_TRUE(FitCodedChromaDifferences(samples, scales, errors));
  EXPECT_TRUE(std::isinf(errors[0]));
  EXPECT_NEAR(scales[1], RedDifference(-6.9e-4, -3.6e-4), 3e-6);
  double red = 0, blue = 0;
  CombineCodedChroma(-6.0e-4, 0, {5e-6, 5e-6}, scales, errors, red, blue);
  EXPECT_NEAR(blue, 0, 1e-12);
  EXPECT_NEAR(red, RedDifference(-6.9e-4, -3.6e-4) / 0.5, 1e-5);
}

// A large plane's first rounds take every other coefficient, but its
// maximum is the whole plane's: each coefficient taken three times moves
// the scale by nothing and its error by 1 / sqrt(3), where the sample's
// own maximum (half the coefficients, three times) lies elsewhere. Where
// the sample holds only zeros (coarser steps), which place no maximum,
// the kept coefficients between them still place the scale.
TEST(CodedChromaScaleTest, APlaneWhoseFirstRoundsTakeASampleKeepsTheWholePlanesMaximum) {
  const CodedChromaSamples once = Quantised(-6.9e-4, -3.6e-4, 5, 0.7, 25000);
  CodedChromaSamples thrice;
  for (size_t plane = 0; plane < 2; ++plane)
    for (int copy = 0; copy < 3; ++copy) {
      const CodedChromaPlane& from = once.planes[plane];
      CodedChromaPlane& into = thrice.planes[plane];
      into.unitShift.insert(into.unitShift.end(), from.unitShift.begin(), from.unitShift.end());
      into.index.insert(into.index.end(), from.index.begin(), from.index.end());
      into.step.insert(into.step.end(), from.step.begin(), from.step.end());
    }
  std::array<double, 2> scales{}, errors{}, thriceScales{}, thriceErrors{};
  ASSERT_TRUE(FitCodedChromaDifferences(once, scales, errors));
  ASSERT_TRUE(FitCodedChromaDifferences(thrice, thriceScales, thriceErrors));
  for (size_t plane = 0; plane < 2; ++plane) {
    EXPECT_NEAR(thriceScales[plane], scales[plane], 1e-4 * errors[plane]) << plane;
    // The error to 1e-5 of itself: the fits' last steps, a small part of
    // it, are taken on the curvature where they started.
    EXPECT_NEAR(thriceErrors[plane] * std::sqrt(3.0), errors[plane], 1e-5 * errors[plane]) << plane;
  }
  // The same set read as views of odd sizes: the sample's every other
  // coefficient runs on across them.
  std::array<double, 2> viewsScales{}, viewsErrors{};
  ASSERT_TRUE(FitCodedChromaDifferences(Split(thrice, {24999, 50002}), viewsScales, viewsErrors));
  EXPECT_EQ(viewsScales, thriceScales);
  EXPECT_EQ(viewsErrors, thriceErrors);
  CodedChromaSamples zeros = thrice;
  const CodedChromaSamples coarse = Quantised(-6.9e-4, -3.6e-4, 1000, 0.7, 25000);
  for (size_t plane = 0; plane < 2; ++plane)
    for (size_t k = 0; k < 75000; k += 2) {
      zeros.planes[plane].index[k] = coarse.planes[plane].index[k % 25000];
      zeros.planes[plane].step[k] = 1000;
    }
  ASSERT_TRUE(FitCodedChromaDifferences(zeros, scales, errors));
  EXPECT_NEAR(scales[0], BlueDifference(-6.9e-4, -3.6e-4), 3e-6);
  EXPECT_NEAR(scales[1], RedDifference(-6.9e-4, -3.6e-4), 3e-6);
}

TEST(CodedChromaScaleTest, OnlyEightBitColourImagesTheBlocksCoverAreRead) {
  CodedChromaSamples samples;
  CodedChromaBlocks coded;
  coded.across = coded.down = 4;
  coded.indices[0].assign(4 * 4 * 64, 0);
  coded.indices[1].assign(4 * 4 * 64, 0);
  CodedChromaBlocks shortBlocks = coded;
  shortBlocks.down = 3;
  shortBlocks.indices[1].resize(3 * 4 * 64);
  const std::vector<cv::Point2d> outline = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
  const cv::Mat grey(64, 64, CV_8UC3, cv::Scalar::all(90));
  EXPECT_FALSE(AddCodedChromaView(cv::Mat(64, 64, CV_8UC1, cv::Scalar(90)), coded, 32, 32, outline, samples));
  EXPECT_FALSE(AddCodedChromaView(cv::Mat(64, 64, CV_16UC3, cv::Scalar::all(90)), coded, 32, 32, outline, samples));
  EXPECT_FALSE(AddCodedChromaView(grey, coded, 32, 32, {}, samples));
  // Blocks that do not cover the picture are another image's.
  EXPECT_FALSE(AddCodedChromaView(grey, shortBlocks, 32, 32, outline, samples));
  EXPECT_FALSE(AddCodedChromaView(cv::Mat(80, 64, CV_8UC3, cv::Scalar::all(90)), coded, 32, 32, outline, samples));
  EXPECT_TRUE(AddCodedChromaView(grey, coded, 32, 32, outline, samples));
  EXPECT_TRUE(samples.planes[0].index.empty());
}

// The template's slope is the light's slope between its samples, which
// edges as sharp as the pixels alias (the scale reads short) and a finite
// difference takes short at high frequencies (the scale reads long): over
// the pixel profiles photographs come with, the two stay within 1 % of
// each other. A longer, more exact difference (17 points) read box pixels
// 1.1 % short and 3 x 3 points 1.8 %.
TEST(CodedChromaScaleTest, ScalesHoldAcrossPixelProfiles) {
  const struct {
    const char* what;
    int points;
    double blur;
  } profiles[] = {{"box", 6, 0}, {"box + 0.5", 6, 0.5}, {"box + 1", 6, 1}, {"3 x 3 points", 3, 0}};
  const double red = 1.5e-3, blue = -1e-3, truth[2] = {BlueDifference(red, blue), RedDifference(red, blue)};
  for (const auto& p : profiles) {
    cv::Mat bgr;
    const CodedChromaBlocks coded = CodedChecker(384, red, blue, 2, p.points, bgr, p.blur, 0.15);
    CodedChromaSamples samples;
    ASSERT_TRUE(AddCodedChromaView(bgr, coded, 192, 192, {{0, 0}, {384, 0}, {384, 384}, {0, 384}}, samples));
    std::array<double, 2> scales{}, errors{};
    ASSERT_TRUE(FitCodedChromaDifferences(samples, scales, errors)) << p.what;
    for (size_t plane = 0; plane < 2; ++plane)
      EXPECT_NEAR(scales[plane] / truth[plane], 1, 0.01) << p.what << " plane " << plane;
  }
}
