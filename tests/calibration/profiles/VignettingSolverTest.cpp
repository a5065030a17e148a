#include "calibration/profiles/VignettingSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vignetting_scene.h"

namespace vignetting_solver_test {

namespace {

using namespace Vignetting;
using vignetting_scene::Render;
using vignetting_scene::TrueModel;

const std::vector<float> kVignette{-0.35f, 0.08f, -0.05f};
const std::vector<float> kExposures{1.0f, 0.8f, 1.2f, 0.9f, 1.1f};

std::vector<float> VignetteParams(const ImagingModel& model) {
  std::vector<float> p(model.Vignette().Count());
  float* cursor = p.data();
  model.Vignette().GetParams(cursor);
  return p;
}

// Exposure ratios are what the data determine (radiances take the scale).
void ExpectExposureRatios(const ImagingModel& model, float tolerance) {
  ASSERT_EQ(model.Exposures().size(), kExposures.size());
  for (size_t i = 1; i < kExposures.size(); ++i)
    EXPECT_NEAR(model.Exposures()[i] / model.Exposures()[0], kExposures[i] / kExposures[0], tolerance) << i;
}

TEST(VignettingSolver, RecoversAKnownPolynomialFromLinearData) {
  const auto scene = Render(TrueModel(kVignette), kExposures, 80, 7);
  VesmarSolver solver(false, 3);
  solver.SetSamples(scene.images, scene.groups);
  ASSERT_TRUE(solver.Solve());
  const auto fitted = VignetteParams(solver.GetModel());
  // Exact data come back to float precision (about 3e-7).
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(fitted[k], kVignette[k], 1e-5f) << k;
  ExpectExposureRatios(solver.GetModel(), 1e-5f);
  float error = -1.0f;
  solver.GetModel(&error);
  EXPECT_LT(error, 1e-6f);
  EXPECT_EQ(solver.SampleCount(), 400u);
  EXPECT_EQ(solver.ResidualCount(), 400u);
}

// The response is told apart from the exposures by bracketed shots. The
// alternating fit still ends at its iteration cap while improving slowly
// (the response's gamma trades against the vignette's power): the vignette
// comes out within about 0.005 of the truth, pinned here at 0.01.
TEST(VignettingSolver, RecoversAKnownPolynomialThroughAResponseCurve) {
  const std::vector<float> response{0.03f, -0.02f, 0.01f, 0.0f, 0.0f};
  const std::vector<float> bracketed{1.0f, 0.5f, 1.9f, 0.7f, 1.4f};
  const auto scene = Render(TrueModel(kVignette, response), bracketed, 80, 11);
  VesmarSolver solver(true, 3);
  solver.SetSamples(scene.images, scene.groups);
  ASSERT_TRUE(solver.Solve());
  EXPECT_EQ(solver.Iteration(), VesmarSolver::kMaxIterations);
  const auto fitted = VignetteParams(solver.GetModel());
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(fitted[k], kVignette[k], 1e-2f) << k;
  float error = -1.0f;
  solver.GetModel(&error);
  EXPECT_LT(error, 5e-4f);
  const ImagingModel truth = TrueModel(kVignette);
  for (float x : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    EXPECT_NEAR(solver.GetModel().Vignette().Evaluate(x), truth.Vignette().Evaluate(x), 1e-2f) << x;
}

// Uniform noise of +-0.004 moves the vignette by about 0.002.
TEST(VignettingSolver, RecoversThePolynomialFromNoisySamples) {
  const auto scene = Render(TrueModel(kVignette), kExposures, 120, 23, 0.004f);
  VesmarSolver solver(false, 3);
  solver.SetSamples(scene.images, scene.groups);
  ASSERT_TRUE(solver.Solve());
  const ImagingModel truth = TrueModel(kVignette);
  for (float x : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    EXPECT_NEAR(solver.GetModel().Vignette().Evaluate(x), truth.Vignette().Evaluate(x), 5e-3f) << x;
}

// A second solve starts from the fitted model; samples over another set of
// images do not fit its exposures and are refused.
TEST(VignettingSolver, SolvingAgainStartsFromTheFittedModel) {
  const auto scene = Render(TrueModel(kVignette), kExposures, 60, 41);
  VesmarSolver solver(false, 3);
  solver.SetSamples(scene.images, scene.groups);
  ASSERT_TRUE(solver.Solve());
  const auto first = VignetteParams(solver.GetModel());
  solver.SetSamples(scene.images, scene.groups);
  ASSERT_TRUE(solver.Solve());
  const auto second = VignetteParams(solver.GetModel());
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(second[k], first[k], 1e-3f) << k;

  ImageRecords fewer(scene.images.begin(), scene.images.begin() + 3);
  SampleGroups kept;
  for (const auto& g : scene.groups) kept.push_back(SampleGroup(g.begin(), g.begin() + 3));
  solver.SetSamples(fewer, kept);
  EXPECT_FALSE(solver.Solve());
  EXPECT_EQ(VignetteParams(solver.GetModel()), second);
}

// Data the neutral model already fits exactly never pass the convergence
// test (0.002 x 0 > 0 - 0 is false), so all 31 iterations run.
TEST(VignettingSolver, ExactStartRunsAllIterations) {
  ImageRecords images{{0, 3000.0f, 2000.0f}, {1, 3000.0f, 2000.0f}};
  SampleGroups groups;
  for (int g = 0; g < 6; ++g) {
    const float value = 0.2f + 0.1f * float(g);
    groups.push_back({{0, g, 0.1f * float(g), 0.2f, value}, {1, g, -0.3f, 0.05f * float(g), value}});
  }
  VesmarSolver solver(false, 3);
  solver.SetSamples(images, groups);
  ASSERT_TRUE(solver.Solve());
  EXPECT_EQ(solver.Iteration(), VesmarSolver::kMaxIterations);
  EXPECT_EQ(solver.SumOfSquares(), 0.0f);
}

TEST(VignettingSolver, UnusableInputFailsWithoutTouchingTheModel) {
  const auto scene = Render(TrueModel(kVignette), {1.0f, 0.9f}, 10, 3);
  struct Case {
    const char* name;
    ImageRecords images;
    SampleGroups groups;
  };
  SampleGroups badIndex = scene.groups, negativeIndex = scene.groups, nanValue = scene.groups,
               infPosition = scene.groups;
  badIndex[3][1].image = 2;
  negativeIndex[0][0].image = -1;
  nanValue[5][0].value = std::numeric_limits<float>::quiet_NaN();
  infPosition[2][1].x = std::numeric_limits<float>::infinity();
  // Two samples cannot determine three vignette terms and two exposures.
  SampleGroups tooFew{{{0, 0, 0.1f, 0.1f, 0.5f}, {1, 0, 0.5f, 0.2f, 0.4f}}};
  const Case cases[] = {
      {"no images", {}, scene.groups},
      {"no groups", scene.images, {}},
      {"image index past the records", scene.images, badIndex},
      {"negative image index", scene.images, negativeIndex},
      {"NaN value", scene.images, nanValue},
      {"infinite position", scene.images, infPosition},
      {"fewer samples than unknowns", scene.images, tooFew},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VesmarSolver solver(true, 3);
    solver.SetSamples(c.images, c.groups);
    EXPECT_FALSE(solver.Solve());
    float error = -1.0f;
    const ImagingModel& model = solver.GetModel(&error);
    if (std::string(c.name) != "fewer samples than unknowns") {
      EXPECT_FALSE(model.IsInitialized());
      EXPECT_EQ(error, 0.0f);
    }
    EXPECT_TRUE(model.ParamsFinite());
  }
}

// The model step on its own, past the checks of Solve: a sample naming no
// image of the model makes the step fail, and reads no exposure column
// that is not there.
TEST(VignettingSolver, AModelStepOnSamplesNamingNoImageFails) {
  const auto scene = Render(TrueModel(kVignette), {1.0f, 0.9f}, 10, 3);
  for (int32_t image : {2, -1}) {
    SCOPED_TRACE(image);
    SampleGroups groups = scene.groups;
    groups[4][0].image = image;
    VesmarSolver solver(true, 3, 1.0f);
    solver.SetSamples(scene.images, groups);
    solver.Prepare();
    solver.InitRadiances();
    EXPECT_FALSE(solver.OptimizeModel());
  }
}

TEST(VignettingSolver, NormalisesExposuresByTheMiddleThird) {
  // x = 1.5 (3000 x 2000): m = 3 / (3.25 pi).
  const float m = 3.0f / (3.25f * 3.1415927f);
  EXPECT_NEAR(m, 0.2938f, 1e-4f);
  struct Case {
    std::vector<float> exposures;
    float mean;  // geometric mean of the middle entries
  };
  for (const Case& c : {Case{{4.0f}, 4.0f}, Case{{100.0f, 2.0f, 8.0f, 1.0f}, 4.0f},
                        Case{{1.0f, 3.0f, 9.0f, 27.0f, 81.0f, 243.0f, 729.0f}, 27.0f}}) {
    ImagingModel model = TrueModel({-0.5f, 0.0f, 0.0f});
    model.Exposures() = c.exposures;
    ASSERT_TRUE(model.NormalizeExposures(1.5f));
    const float scale = 1.0f / ((1.0f - 0.5f * m) * c.mean);
    for (size_t i = 0; i < c.exposures.size(); ++i)
      EXPECT_NEAR(model.Exposures()[i], c.exposures[i] * scale, 1e-4f * c.exposures[i] * scale);
  }
  // A vignette that is negative at the normalising radius cannot normalise.
  ImagingModel dark = TrueModel({-2.0f / m, 0.0f, 0.0f});
  dark.Exposures() = {1.0f, 2.0f};
  EXPECT_FALSE(dark.NormalizeExposures(1.5f));
  EXPECT_EQ(dark.Exposures(), (std::vector<float>{1.0f, 2.0f}));
}

TEST(VignettingSolver, JacobianRowMatchesDifferences) {
  ImagingModel model = TrueModel(kVignette, {0.03f, -0.02f, 0.01f, 0.0f, 0.0f});
  model.Exposures() = {0.9f, 1.1f, 0.7f};
  const uint32_t n = model.ParamCount();
  ASSERT_EQ(n, 3u + 5u + 3u);
  std::vector<float> p(n), row(n);
  model.GetParams(p.data());
  const float radiance = 0.6f, x = 0.4f, y = -0.5f;
  model.JacobianRow(radiance, 1, x, y, row.data());
  for (uint32_t j = 0; j < n; ++j) {
    const float h = 1e-2f;
    std::vector<float> up(p), down(p);
    up[j] += h;
    down[j] -= h;
    ImagingModel a(model), b(model);
    a.SetParams(up.data());
    b.SetParams(down.data());
    const float difference = (a.Predict(radiance, 1, x, y) - b.Predict(radiance, 1, x, y)) / (2 * h);
    EXPECT_NEAR(row[j], difference, 0.03f * std::fabs(difference) + 2e-3f) << j;
  }
  EXPECT_EQ(row[8], 0.0f);
  EXPECT_EQ(row[10], 0.0f);
  EXPECT_TRUE(std::isnan(model.Predict(radiance, 3, x, y)));
}

TEST(VignettingSolver, MaxSampleRadiusAndNonZeroWeights) {
  const auto scene = Render(TrueModel(kVignette, {0.02f, 0.0f, 0.0f, 0.0f, 0.0f}), kExposures, 40, 5);
  VesmarSolver solver(true, 3, 0.01f, 1.0f);
  solver.SetSamples(scene.images, scene.groups);
  EXPECT_EQ(solver.ResidualCount(), 200u + 5u + 1u);
  double largest = 0.0;
  for (const auto& g : scene.groups)
    for (const auto& s : g) largest = std::max(largest, std::hypot(double(s.x), double(s.y)));
  EXPECT_FLOAT_EQ(solver.MaxSampleRadius(), float(largest));
  ASSERT_TRUE(solver.Solve());
  EXPECT_TRUE(solver.GetModel().IsMonotonic());
  const ImagingModel truth = TrueModel(kVignette);
  for (float x : {0.5f, 1.0f})
    EXPECT_NEAR(solver.GetModel().Vignette().Evaluate(x), truth.Vignette().Evaluate(x), 2e-2f) << x;
}

}  // namespace

}  // namespace vignetting_solver_test
