// A main model fitted to the colours' brightness mix, taken back to green's
// focal length by the fitted colour scales with its pixel mapping kept.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "calibration/profiles/RectiPatternCalibration.h"
#include "calibration_scene.h"

namespace mix_focal {

LensModelRecord Green() { return scene::RectiTruth(0); }

// Red and blue as green's image scaled about the centre.
LensModelRecord Scaled(double scale) {
  LensModelRecord r = Green();
  r.radial1 = 0;
  r.scaleFactor = scale;
  return r;
}

// Where the model's correction samples for pixel q.
std::array<double, 2> SourceOf(const LensModelRecord& m, double qx, double qy) {
  const double x = (qx - m.centerX) / m.focalX, y = (qy - m.centerY) / m.focalY;
  const double r2 = x * x + y * y;
  const double g = 1 + r2 * (m.radial1 + r2 * (m.radial2 + r2 * m.radial3));
  const double u = x * g + 2 * m.tangential1 * x * y + m.tangential2 * (r2 + 2 * x * x);
  const double v = y * g + m.tangential1 * (r2 + 2 * y * y) + 2 * m.tangential2 * x * y;
  return {m.centerX + m.focalX * u, m.centerY + m.focalY * v};
}

}  // namespace mix_focal

TEST(BrightnessMixFocalTest, MainModelTakesGreensFocalLength) {
  using namespace mix_focal;
  const double redScale = 1.002, blueScale = 1.0015;
  const double mixScale = 0.587 + 0.299 * redScale + 0.114 * blueScale;
  struct Case {
    bool brightness;
    bool chromaticFitted;
    bool moved;
  };
  for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
    const LensModelRecord red = Scaled(redScale), blue = Scaled(blueScale);
    scene::Options o;
    o.views = 8;
    RectiPatternCalibration run(0, 1, 0);
    scene::Fill(run, o, Green().focalX, scene::Through(Green()), &red, &blue);
    run.everyColour = true;
    run.brightnessWeights = c.brightness;
    ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
    ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
    ASSERT_EQ(run.Calibrate(1, false), kCalibrationSuccess);
    run.chromaticFitted = c.chromaticFitted ? 1 : 0;
    const LensModelRecord fitted = run.geometric;
    const std::string at =
        "brightness " + std::to_string(c.brightness) + ", chromatic " + std::to_string(c.chromaticFitted);
    EXPECT_EQ(run.MainModelOntoGreen(), c.moved) << at;
    if (!c.moved) {
      EXPECT_EQ(run.geometric.focalX, fitted.focalX) << at;
      EXPECT_EQ(run.geometric.radial1, fitted.radial1) << at;
      continue;
    }
    // The mix images the colours at their shares' mean scale, which the fit
    // takes as focal length (1.2 px here); green's is what it is written as.
    EXPECT_NEAR(fitted.focalX, Green().focalX * mixScale, 0.05);
    EXPECT_NEAR(run.geometric.focalX, Green().focalX, 0.05);
    EXPECT_NEAR(run.geometric.focalY, Green().focalY, 0.05);
    EXPECT_EQ(run.geometricNormalised.focalX, run.geometric.focalX / 1600);
    // The pixel mapping the corners fixed stays, to the corners of the frame.
    for (const auto& q : {std::array<double, 2>{0, 0}, {1600, 1200}, {1600, 0}, {800, 600}, {200, 900}}) {
      const auto before = SourceOf(fitted, q[0], q[1]), after = SourceOf(run.geometric, q[0], q[1]);
      EXPECT_NEAR(after[0], before[0], 1e-6) << q[0] << ", " << q[1];
      EXPECT_NEAR(after[1], before[1], 1e-6) << q[0] << ", " << q[1];
    }
  }
}
