#include "calibration/profiles/VesmarRobustSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "vignetting_scene.h"

namespace {

using namespace Vignetting;
using vignetting_scene::Render;
using vignetting_scene::TrueModel;

const std::vector<float> kVignette{-0.3f, 0.05f, -0.04f};
const std::vector<float> kExposures{1.0f, 0.85f, 1.15f, 0.95f};

std::vector<float> VignetteParams(const ImagingModel& model) {
  std::vector<float> p(model.Vignette().Count());
  float* cursor = p.data();
  model.Vignette().GetParams(cursor);
  return p;
}

TEST(RobustVignetting, DropsTheStatedShareOfGroups) {
  VesmarRobustSolver solver(false, 3, 0.02f);
  const struct {
    size_t groups;
    uint32_t dropped;
  } cases[] = {{0, 0}, {50, 0}, {51, 1}, {100, 1}, {101, 2}, {150, 2}, {151, 3}};
  for (const auto& c : cases) EXPECT_EQ(solver.GroupsToDrop(c.groups), c.dropped) << c.groups;

  for (float odd : {-0.5f, std::nanf(""), 1e30f}) {
    VesmarRobustSolver s(false, 3, odd);
    EXPECT_LE(s.GroupsToDrop(100), 100u) << odd;
  }
}

// The group that fits worst goes, whichever side of the model it lies on:
// a sample measured 0.3 too bright (residual about -0.22, its group's other
// samples about +0.07) outranks one 0.12 too dark (about +0.09 and -0.03).
// At 50 groups nothing goes and the exposures keep the first solve's scale.
TEST(RobustVignetting, DropsTheWorstGroupAndNormalisesExposures) {
  struct Outlier {
    size_t group;
    float offset;
  };
  const struct {
    const char* name;
    std::vector<Outlier> outliers;
    size_t dropped;
    float tolerance;  // of the vignette coefficients
  } cases[] = {
      {"one sample too bright", {{20, 0.25f}}, 20, 1e-4f},
      // The group left with its outlier bends the cubic.
      {"one far too bright, one less too dark", {{20, 0.3f}, {33, -0.12f}}, 20, 5e-2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scene = Render(TrueModel(kVignette), kExposures, 51, 17);
    for (const Outlier& o : c.outliers) scene.groups[o.group][2].value += o.offset;

    VesmarRobustSolver solver(false, 3, 0.02f);
    solver.SetSamples(scene.images, scene.groups);
    ASSERT_TRUE(solver.Solve());
    EXPECT_EQ(solver.DroppedGroups(), 1u);
    const auto& kept = solver.KeptGroups();
    ASSERT_EQ(kept.size(), 50u);
    for (size_t g = 0; g < 51; ++g)
      EXPECT_EQ(std::find(kept.begin(), kept.end(), g) == kept.end(), g == c.dropped) << g;

    const ImagingModel& model = solver.GetModel();
    const auto fitted = VignetteParams(model);
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(fitted[k], kVignette[k], c.tolerance) << k;
    // Normalised: middle-third geometric mean times V(m) is 1.
    std::vector<float> e = model.Exposures();
    std::sort(e.begin(), e.end());
    const float g = std::sqrt(e[1] * e[2]);
    const float m = 3.0f / (3.25f * 3.1415927f);
    EXPECT_NEAR(g * model.Vignette().Evaluate(m), 1.0f, 1e-4f);
  }

  auto scene = Render(TrueModel(kVignette), kExposures, 50, 17);
  scene.groups[20][2].value += 0.25f;
  VesmarRobustSolver solver(false, 3, 0.02f);
  solver.SetSamples(scene.images, scene.groups);
  ASSERT_TRUE(solver.Solve());
  EXPECT_EQ(solver.DroppedGroups(), 0u);
  EXPECT_EQ(solver.KeptGroups().size(), 50u);
  // Unnormalised: the first exposure stays at its starting value's scale.
  VesmarSolver plain(false, 3);
  plain.SetSamples(scene.images, scene.groups);
  ASSERT_TRUE(plain.Solve());
  EXPECT_EQ(solver.GetModel().Exposures(), plain.GetModel().Exposures());
}

TEST(RobustVignetting, ResetSamplesKeepsTheModel) {
  const auto fit = Render(TrueModel(kVignette), kExposures, 60, 29);
  const auto check = Render(TrueModel(kVignette), kExposures, 30, 31, 0.01f);
  VesmarRobustSolver solver(false, 3, 0.02f);
  solver.SetSamples(fit.images, fit.groups);
  ASSERT_TRUE(solver.Solve());
  const auto before = VignetteParams(solver.GetModel());
  const auto exposures = solver.GetModel().Exposures();

  ASSERT_TRUE(solver.ResetSamples(check.images, check.groups));
  float error = -1.0f;
  const ImagingModel& model = solver.GetModel(&error);
  EXPECT_EQ(VignetteParams(model), before);
  EXPECT_EQ(model.Exposures(), exposures);
  // The error on the new groups is that of their noise (uniform, 0.01).
  EXPECT_GT(error, 0.002f);
  EXPECT_LT(error, 0.01f);

  // Groups naming an image the model has no exposure for are refused.
  auto bad = check.groups;
  bad[0][0].image = 9;
  EXPECT_FALSE(solver.ResetSamples(check.images, bad));
  EXPECT_EQ(VignetteParams(solver.GetModel()), before);
}

// A solve started from a model fitted to a few of the groups ends where a
// solve from the initial model does. A model of other terms, or none, is
// refused; one of other images is taken as a fitted model is, and the
// samples of more images are then refused.
TEST(RobustVignetting, StartsFromAModelFittedToOtherSamples) {
  const auto scene = Render(TrueModel(kVignette), kExposures, 80, 37, 0.004f);
  SampleGroups few(scene.groups.begin(), scene.groups.begin() + 10);
  VesmarRobustSolver rough(false, 3, 0.02f);
  rough.SetSamples(scene.images, few);
  ASSERT_TRUE(rough.Solve());

  VesmarRobustSolver cold(false, 3, 0.02f), warm(false, 3, 0.02f);
  ASSERT_TRUE(warm.StartFrom(rough.GetModel()));
  for (VesmarRobustSolver* s : {&cold, &warm}) {
    s->SetSamples(scene.images, scene.groups);
    ASSERT_TRUE(s->Solve());
  }
  const ImagingModel truth = TrueModel(kVignette);
  for (float x : {0.0f, 0.5f, 1.0f}) {
    EXPECT_NEAR(warm.GetModel().Vignette().Evaluate(x), cold.GetModel().Vignette().Evaluate(x), 1e-3f) << x;
    EXPECT_NEAR(warm.GetModel().Vignette().Evaluate(x), truth.Vignette().Evaluate(x), 5e-3f) << x;
  }

  VesmarRobustSolver other(false, 2, 0.02f), fewerImages(false, 3, 0.02f), unfitted(false, 3, 0.02f);
  EXPECT_FALSE(other.StartFrom(rough.GetModel()));
  EXPECT_FALSE(unfitted.StartFrom(VesmarRobustSolver(false, 3, 0.02f).GetModel()));
  ImageRecords three(scene.images.begin(), scene.images.begin() + 3);
  SampleGroups kept;
  for (const auto& g : scene.groups) kept.push_back(SampleGroup(g.begin(), g.begin() + 3));
  VesmarRobustSolver small(false, 3, 0.02f);
  small.SetSamples(three, kept);
  ASSERT_TRUE(small.Solve());
  ASSERT_TRUE(fewerImages.StartFrom(small.GetModel()));
  fewerImages.SetSamples(scene.images, scene.groups);
  EXPECT_FALSE(fewerImages.Solve());  // its exposures are for three images
}

TEST(RobustVignetting, FailsOnEmptyInput) {
  VesmarRobustSolver solver(true, 3, 0.02f);
  EXPECT_FALSE(solver.Solve());
  float error = -1.0f;
  EXPECT_FALSE(solver.GetModel(&error).IsInitialized());
  EXPECT_EQ(error, 0.0f);
}

TEST(RobustVignetting, MonotonicModelFlattensTheRisingPart) {
  // A vignette that falls and rises again past x = 0.5.
  const auto scene = Render(TrueModel({-0.8f, 0.8f, 0.0f}), kExposures, 40, 37);
  VesmarRobustSolver solver(false, 3, 0.02f);
  solver.SetSamples(scene.images, scene.groups);
  ASSERT_TRUE(solver.Solve());
  EXPECT_FALSE(solver.GetModel().IsMonotonic());

  float error = -1.0f;
  const MonotonicImagingModel& mono = solver.MakeMonotonicModel(&error);
  ASSERT_TRUE(mono.IsInitialized());
  const float r = solver.Inner().MaxSampleRadius();
  float previous = mono.Vignette().Evaluate(0.0f);
  for (float x = 0.01f; x <= r; x += 0.01f) {
    const float v = mono.Vignette().Evaluate(x);
    EXPECT_LE(v, previous + 1e-6f) << x;
    previous = v;
  }
  EXPECT_EQ(mono.Exposures(), solver.GetModel().Exposures());
  EXPECT_GT(error, 0.0f);
  // Below the turning point the two vignettes agree.
  EXPECT_NEAR(mono.Vignette().Evaluate(0.2f), solver.GetModel().Vignette().Evaluate(0.2f), 1e-3f);
}

}  // namespace
