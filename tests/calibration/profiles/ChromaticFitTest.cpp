// Chromatic fits of rectilinear runs on synthetic groups whose red and blue
// corners are green ones mapped through known channel models.

#include <gtest/gtest.h>

#include <cmath>

#include "calibration/profiles/RectiPatternCalibration.h"
#include "calibration_scene.h"

namespace {

LensModelRecord Green() {
  LensModelRecord r;
  r.centerX = 790;
  r.centerY = 610;
  r.focalX = r.focalY = 1500;
  // One radial term, so that every model order describes green exactly.
  r.radial1 = -0.12;
  return r;
}

LensModelRecord Channel(double scale, double radial1) {
  LensModelRecord r = Green();
  r.radial1 = radial1;
  r.radial2 = 0;
  r.scaleFactor = scale;
  return r;
}

// A run geometrically fitted to the group, ready for the chromatic fit.
RectiPatternCalibration Fitted(int model, const LensModelRecord& red, const LensModelRecord& blue, double noise,
                               int views = 6) {
  const LensModelRecord green = Green();
  scene::Options o;
  o.noise = noise;
  o.views = views;
  RectiPatternCalibration run(model, 1, 0);
  scene::Fill(run, o, green.focalX, scene::Through(green), &red, &blue);
  EXPECT_EQ(run.Initialise(), kCalibrationSuccess);
  EXPECT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
  return run;
}

}  // namespace

TEST(RectiChromaticFitTest, RecoversChannelScales) {
  for (double noise : {0.0, 0.03}) {
    const LensModelRecord red = Channel(1.0004, 2e-4), blue = Channel(0.99955, -3e-4);
    RectiPatternCalibration run = Fitted(0, red, blue, noise, 10);
    const LensModelRecord geometric = run.geometric;
    const PointList grey = run.images[0].modelCorners;
    ASSERT_EQ(run.Calibrate(1, false), kCalibrationSuccess);
    EXPECT_NEAR(run.channelModels[1].scaleFactor, red.scaleFactor, 5e-5) << "noise " << noise;
    EXPECT_NEAR(run.channelModels[2].scaleFactor, blue.scaleFactor, 5e-5) << "noise " << noise;
    if (noise == 0) {
      EXPECT_NEAR(run.channelModels[1].scaleFactor, red.scaleFactor, 1e-7);
      EXPECT_NEAR(run.channelModels[1].radial1, red.radial1, 1e-6);
      EXPECT_NEAR(run.channelModels[2].radial1, blue.radial1, 1e-6);
    }
    // Model 0 carries only the scale and one radial term.
    for (int list : {1, 2}) {
      const LensModelRecord& m = run.channelModels[static_cast<size_t>(list)];
      EXPECT_EQ(m.radial2, 0);
      EXPECT_EQ(m.radial3, 0);
      EXPECT_EQ(m.tangential1, 0);
      EXPECT_EQ(m.tangential2, 0);
      EXPECT_EQ(m.skew, 0);
      EXPECT_EQ(m.centerX, run.chromaticGreen.centerX / 1600);
      EXPECT_EQ(m.focalX, run.chromaticGreen.focalX / 1600);
    }
    EXPECT_NEAR(run.chromaticGreen.focalX, Green().focalX, 0.5);
    EXPECT_EQ(run.chromaticGreenNormalised.focalY, run.chromaticGreen.focalY / 1600);
    // The geometric record and grey model corners stay.
    EXPECT_EQ(run.geometric.focalX, geometric.focalX);
    EXPECT_EQ(run.images[0].modelCorners.size(), grey.size());
    EXPECT_EQ(run.images[0].modelCorners[5].x, grey[5].x);
    EXPECT_TRUE(run.channelModels[3].scaleFactor == 1 && run.channelModels[0].scaleFactor == 1);
  }
}

TEST(RectiChromaticFitTest, RadialTangentialBlockOrder) {
  LensModelRecord red = Channel(1.0003, 1e-4), blue = Channel(0.9997, -1e-4);
  red.radial2 = -2e-4;
  red.tangential1 = 1.5e-4;
  red.tangential2 = -2.5e-4;
  red.radial3 = 3e-4;
  RectiPatternCalibration run = Fitted(3, red, blue, 0);
  ASSERT_EQ(run.Calibrate(1, false), kCalibrationSuccess);
  const LensModelRecord& m = run.channelModels[1];
  EXPECT_NEAR(m.scaleFactor, red.scaleFactor, 1e-7);
  EXPECT_NEAR(m.radial1, red.radial1, 2e-6);
  EXPECT_NEAR(m.radial2, red.radial2, 5e-6);
  EXPECT_NEAR(m.tangential1, red.tangential1, 1e-6);
  EXPECT_NEAR(m.tangential2, red.tangential2, 1e-6);
  EXPECT_NEAR(m.radial3, red.radial3, 2e-5);
}

TEST(RectiChromaticFitTest, MaskedFitWritesEveryModelCorner) {
  const LensModelRecord red = Channel(1.0002, 0), blue = Channel(0.9998, 0);
  RectiPatternCalibration run = Fitted(0, red, blue, 0, 4);
  RectiPatternCalibration::ChartMask mask(run.chart.corners.size(), false);
  for (size_t k = 0; k < mask.size(); k += 2) mask[k] = true;
  ASSERT_EQ(run.FitChromatic(run.images, run.chart, mask), kCalibrationSuccess);
  for (int list : {0, 1, 2}) EXPECT_EQ(run.images[1].channelModelCorners[list].size(), run.chart.corners.size());
  EXPECT_TRUE(run.images[1].channelModelCorners[3].empty());
  // Model corners of red are the green ones mapped by the red model.
  const HomogeneousPoint& g = run.images[1].channelModelCorners[0][7];
  const HomogeneousPoint& r = run.images[1].channelModelCorners[1][7];
  EXPECT_NEAR(homogeneous_point_distance(r, run.images[1].channelCorners[1][7]), 0, 1e-4);
  EXPECT_NE(g.x, r.x);

  // The fourth channel list takes part only in the four-channel fit.
  for (CornerSet& set : run.images) {
    set.channelCorners[3].clear();
    for (const HomogeneousPoint& p : set.channelCorners[0])
      set.channelCorners[3].push_back(scene::ChannelShift(Channel(1.0001, 0), p));
  }
  ASSERT_EQ(run.FitChromaticFourChannel(run.images, run.chart, {}), kCalibrationSuccess);
  EXPECT_NEAR(run.channelModels[3].scaleFactor, 1.0001, 1e-6);
  EXPECT_EQ(run.images[1].channelModelCorners[3].size(), run.chart.corners.size());
}

TEST(RectiChromaticFitTest, Errors) {
  const LensModelRecord red = Channel(1.0002, 0), blue = Channel(0.9998, 0);
  RectiPatternCalibration run = Fitted(0, red, blue, 0, 3);
  const LensModelRecord green = run.chromaticGreen;
  RectiPatternCalibration one = run;
  one.usable[0] = false;
  EXPECT_EQ(one.FitChromatic(one.images, one.chart, {}), kCalibrationTooFewImages);
  // Channel lists shorter than the chart cannot be compared.
  RectiPatternCalibration shortList = run;
  shortList.images[2].channelCorners[2].pop_back();
  EXPECT_EQ(shortList.FitChromatic(shortList.images, shortList.chart, {}), kCalibrationTooFewImages);
  // A corner that is not a number fails the fit and leaves the records.
  RectiPatternCalibration nan = run;
  nan.images[0].channelCorners[1][4].y = std::nan("");
  EXPECT_EQ(nan.FitChromatic(nan.images, nan.chart, {}), kCalibrationSolverFailed);
  EXPECT_EQ(nan.chromaticGreen.focalX, green.focalX);
  EXPECT_EQ(nan.channelModels[1].scaleFactor, 1);
}

TEST(RectiChromaticFitTest, AutomaticSearchScoresTheColourChannels) {
  struct Sink : CalibrationStatusSink {
    void PostStatus(int32_t, double, const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
  } sink;
  SetCalibrationStatusSink(&sink);
  const LensModelRecord red = Channel(1.0004, 0), blue = Channel(0.9996, 0);
  RectiPatternCalibration run = Fitted(0, red, blue, 0.02, 4);
  sink.messages.clear();
  run.modelOption = RectiPatternCalibration::kAutomatic;
  seed_random_unit_real64(9);
  const int32_t code = run.Calibrate(1, false);
  SetCalibrationStatusSink(nullptr);
  ASSERT_EQ(code, kCalibrationSuccess);
  // One post per model and pass.
  ASSERT_EQ(sink.messages.size(), 8u);
  EXPECT_EQ(sink.messages[0], "2. Find chromatic aberration model...");
  // Green has one radial term and the channels none: the simplest model.
  EXPECT_EQ(run.modelOption, 0);
  EXPECT_NEAR(run.channelModels[1].scaleFactor, red.scaleFactor, 5e-5);
}
