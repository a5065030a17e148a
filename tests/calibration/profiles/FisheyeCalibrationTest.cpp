// Fisheye runs on synthetic groups seen through a known fisheye camera.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <utility>

#include "calibration/profiles/FisheyeCameraCalibration.h"
#include "calibration_scene.h"

namespace {

FisheyeModelRecord Truth(int model) {
  FisheyeModelRecord r;
  r.centerX = 806;
  r.centerY = 596;
  r.focalX = r.focalY = 700;
  if (model >= 1) r.radial1 = -0.06;
  if (model >= 2) r.radial2 = 0.012;
  return r;
}

using scene::Through;

// A colour's model around the fisheye truth: its image scale about the
// centre, no distortion of its own.
LensModelRecord ColourAround(const FisheyeModelRecord& truth, double scale) {
  LensModelRecord r;
  r.centerX = truth.centerX;
  r.centerY = truth.centerY;
  r.focalX = r.focalY = truth.focalX;
  r.scaleFactor = scale;
  return r;
}

FisheyeCameraCalibration MakeRun(const FisheyeModelRecord& truth, const scene::Options& o, int model, int aspect,
                                 const LensModelRecord* red = nullptr, const LensModelRecord* blue = nullptr) {
  FisheyeCameraCalibration run(model, aspect);
  scene::Fill(run, o, truth.focalX, Through(truth), red, blue);
  // 15 mm on a full-frame sensor: about 690 px over this frame's diagonal.
  run.profile.SetFocalLength(15);
  run.profile.SetFocalLengthIn35mmFilm(15);
  return run;
}

// The written main model in pixels of the scene's 1600 x 1200 frame.
FisheyeModelRecord Written(const FisheyeCameraCalibration& run) {
  FisheyeModelRecord written = run.fisheyeGeometric;
  written.centerX = run.ImageXCenter() * 1600;
  written.centerY = run.ImageYCenter() * 1200;
  written.focalX = run.FocalLengthX() * 1600;
  written.focalY = run.FocalLengthY() * 1600;
  return written;
}

}  // namespace

TEST(FisheyeTangentMapTest, Points) {
  const HomogeneousPoint centre{800, 600, 1};
  HomogeneousPoint out;
  ASSERT_TRUE(FisheyeCameraCalibration::TangentMapPoint({800, 600, 1}, 500, centre, out));
  EXPECT_EQ(out.x, 800);
  EXPECT_EQ(out.y, 600);
  ASSERT_TRUE(FisheyeCameraCalibration::TangentMapPoint({1100, 200, 1}, 500, centre, out));
  const double factor = 500 * std::tan(1.0) / 500;
  EXPECT_NEAR(out.x, 800 + 300 * factor, 1e-9);
  EXPECT_NEAR(out.y, 600 - 400 * factor, 1e-9);
  // A quarter turn off the axis and beyond has no pinhole image.
  const double quarter = 500 * 1.5707963267948966;
  for (double d : {quarter + 1e-9, quarter + 1, 4 * quarter})
    EXPECT_FALSE(FisheyeCameraCalibration::TangentMapPoint({800 + d, 600, 1}, 500, centre, out)) << d;
  EXPECT_FALSE(FisheyeCameraCalibration::TangentMapPoint({std::nan(""), 600, 1}, 500, centre, out));
}

TEST(FisheyeTangentMapTest, CornerSets) {
  const HomogeneousPoint centre{800, 600, 1};
  CornerSet image;
  image.identifier = 9;
  image.corners = {{700, 500, 1}, {900, 500, 1}, {700, 700, 1}};
  CornerSet out;
  out.corners = {{1, 1, 1}};
  FisheyeCameraCalibration::TangentMapCorners(image, 500, centre, out);
  EXPECT_TRUE(out.corners.empty());

  image.corners.push_back({900, 700, 1});
  image.channelCorners[1] = image.corners;
  FisheyeCameraCalibration::TangentMapCorners(image, 500, centre, out);
  ASSERT_EQ(out.corners.size(), 4u);
  EXPECT_EQ(out.channelCorners[1].size(), 4u);
  EXPECT_TRUE(out.outline.empty());
  EXPECT_EQ(out.identifier, -1);
  image.outline = image.corners;
  FisheyeCameraCalibration::TangentMapCorners(image, 500, centre, out);
  EXPECT_EQ(out.outline.size(), 4u);
  EXPECT_EQ(out.identifier, 9);
  EXPECT_GT(out.corners[1].x, 900);
  // One corner past a quarter turn leaves the whole set empty.
  image.channelCorners[2] = {{800 + 900, 600, 1}};
  FisheyeCameraCalibration::TangentMapCorners(image, 500, centre, out);
  EXPECT_TRUE(out.corners.empty());
  EXPECT_TRUE(out.outline.empty());
}

TEST(FisheyeStartFocalTest, TheCornersChooseIt) {
  const HomogeneousPoint centre{800, 600, 1};
  // Equidistant lenses from one that sees a quarter turn at 1.4 times the
  // frame's short half-side to a long one; guesses far below and above.
  for (const double focal : {420.0, 700.0, 1500.0}) {
    FisheyeModelRecord truth;
    truth.centerX = 806;
    truth.centerY = 596;
    truth.focalX = truth.focalY = focal;
    scene::Options o;
    o.noise = 0.05;
    FisheyeCameraCalibration run(0, 1);
    scene::Fill(run, o, focal, Through(truth));
    for (const double guess : {0.3 * focal, 3 * focal}) {
      const double c = FisheyeCameraCalibration::StartFocalLength(run.images, run.chart, centre, guess);
      EXPECT_NEAR(c, focal, 0.01 * focal) << "focal " << focal << " guess " << guess;
    }
  }
  // Without a whole set of corners the guess stays.
  FisheyeCameraCalibration run(0, 1);
  scene::Options o;
  scene::Fill(run, o, 700, Through(Truth(0)));
  for (CornerSet& image : run.images) image.corners.pop_back();
  EXPECT_EQ(FisheyeCameraCalibration::StartFocalLength(run.images, run.chart, centre, 300), 300);
  EXPECT_EQ(FisheyeCameraCalibration::PlaneFitResidual(run.images, run.chart, 700, centre), INFINITY);
}

TEST(FisheyeCalibrationTest, RecoversTheFisheyeModel) {
  struct Case {
    int model;
    double noise;
    double limit;  // px over the frame
  };
  for (const Case c : {Case{2, 0.0, 0.01}, Case{1, 0.0, 0.01}, Case{2, 0.05, 0.08}}) {
    const FisheyeModelRecord truth = Truth(c.model);
    scene::Options o;
    o.noise = c.noise;
    o.views = 12;
    FisheyeCameraCalibration run = MakeRun(truth, o, c.model, 1);
    ASSERT_EQ(run.InitialiseForward(), kCalibrationSuccess);
    ASSERT_EQ(run.FitImagePlanes(), kCalibrationSuccess);
    ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
    const double field = scene::MaxFieldDifference(o, truth.focalX, Through(truth), Through(run.fisheyeGeometric));
    EXPECT_LT(field, c.limit) << "model " << c.model << " noise " << c.noise;
    EXPECT_EQ(run.fisheyeGeometric.focalY, run.fisheyeGeometric.focalX);
    if (c.model == 1) {
      EXPECT_EQ(run.fisheyeGeometric.radial2, 0);
    }
    EXPECT_EQ(run.ImageXCenter(), run.fisheyeGeometric.centerX / 1600);
    // The written focal length is green's, the colours' noise apart from
    // the fit to all lists.
    EXPECT_NEAR(run.FocalLengthY(), run.fisheyeGeometric.focalY / 1600, 1e-5);
    ASSERT_EQ(run.images[0].modelCorners.size(), run.chart.corners.size());
    EXPECT_NEAR(homogeneous_point_distance(run.images[0].modelCorners[0], run.images[0].corners[0]), 0,
                c.noise * 4 + 1e-6);
  }
}

// A view the fit misses far more than the others is left out; one right
// but for a corner the detection lost is no stray: it stays for the lost
// corner to be left out alone (judged by its RMS with that corner in, it
// was left out with the field it covers).
TEST(FisheyeCalibrationTest, LeavesOutAViewOffTheLens) {
  const FisheyeModelRecord truth = Truth(2);
  scene::Options o;
  o.noise = 0.05;
  o.views = 10;
  struct Case {
    const char* name;
    bool offTheLens;
  };
  for (const Case c : {Case{"off the lens", true}, Case{"one corner lost", false}}) {
    FisheyeCameraCalibration run = MakeRun(truth, o, 2, 1);
    for (size_t k = 0; k < run.images[4].corners.size(); ++k) {
      // Off the lens: the corners a pixel or two off where the lens puts
      // them, in a pattern no pose takes up (a board found on the wrong
      // squares). Lost: one corner pixels off.
      double dx = 0, dy = 0;
      if (c.offTheLens)
        dx = (k % 3 == 0 ? 2.0 : -1.0) * (k % 2 == 0 ? 1 : -1);
      else if (k == 30)
        dx = 6, dy = -4;
      for (PointList* list : {&run.images[4].corners, &run.images[4].channelCorners[0],
                              &run.images[4].channelCorners[1], &run.images[4].channelCorners[2]})
        if (k < list->size()) (*list)[k].x += dx * (*list)[k].w, (*list)[k].y += dy * (*list)[k].w;
    }
    ASSERT_EQ(run.Initialise(), kCalibrationSuccess) << c.name;
    ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess) << c.name;
    EXPECT_EQ(run.IsImageUsable(4), !c.offTheLens) << c.name;
    for (size_t i : {0u, 3u, 5u, 9u}) EXPECT_TRUE(run.IsImageUsable(i)) << c.name << " " << i;
    EXPECT_LT(scene::MaxFieldDifference(o, truth.focalX, Through(truth), Through(run.fisheyeGeometric)), 0.08)
        << c.name;
  }
}

TEST(FisheyeCalibrationTest, LeavesOutCornersTheDetectionLost) {
  const FisheyeModelRecord truth = Truth(2);
  scene::Options o;
  o.noise = 0.02;
  o.views = 10;
  // A few corners of three views pixels off, in every list, as a saddle
  // that slid along a sliver or took a neighbour's crossing leaves them.
  struct Lost {
    size_t view, corner;
    double dx, dy;
  };
  const Lost lost[] = {{1, 80, 24, 3}, {1, 70, -14, 6}, {4, 87, 0, -15}, {4, 60, 2.5, 1}, {7, 10, -6, -9}};
  for (const bool drop : {false, true}) {
    FisheyeCameraCalibration run = MakeRun(truth, o, 2, 1);
    const std::vector<CornerSet> found = run.images;
    for (const Lost& l : lost)
      for (PointList* list : {&run.images[l.view].corners, &run.images[l.view].channelCorners[0],
                              &run.images[l.view].channelCorners[1], &run.images[l.view].channelCorners[2]})
        (*list)[l.corner].x += l.dx, (*list)[l.corner].y += l.dy;
    run.dropLostCorners = drop;
    ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
    ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
    const double field = scene::MaxFieldDifference(o, truth.focalX, Through(truth), Through(run.fisheyeGeometric));
    if (!drop) {
      // The fixture shows the fault: followed, the lost corners pull the
      // field off.
      EXPECT_GT(field, 0.2);
      continue;
    }
    EXPECT_LT(field, 0.03);
    // Every view keeps its part, and the model puts the lost corners where
    // they truly lie, near enough for finding them again.
    for (size_t i = 0; i < run.images.size(); ++i) EXPECT_TRUE(run.IsImageUsable(i)) << i;
    for (const Lost& l : lost)
      EXPECT_LT(homogeneous_point_distance(run.images[l.view].modelCorners[l.corner], found[l.view].corners[l.corner]),
                0.1)
          << l.view << " " << l.corner;
  }
}

TEST(FisheyeCalibrationTest, AutomaticOptions) {
  for (int model = 0; model <= 2; ++model) {
    scene::Options o;
    o.noise = 0.05;
    o.views = 8;
    FisheyeCameraCalibration run =
        MakeRun(Truth(model), o, FisheyeCameraCalibration::kAutomatic, FisheyeCameraCalibration::kAutomatic);
    seed_random_unit_real64(3);
    ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
    ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
    EXPECT_EQ(run.fisheyeModelOption, model);
    EXPECT_EQ(run.pixelAspectOption, 1);
    EXPECT_EQ(run.modelOption, 2);
  }
  // A 9-point chart takes the defaults without a search.
  scene::Options small;
  small.cornerColumns = small.cornerRows = 3;
  small.square = 80;
  small.views = 4;
  FisheyeCameraCalibration nine =
      MakeRun(Truth(0), small, FisheyeCameraCalibration::kAutomatic, FisheyeCameraCalibration::kAutomatic);
  ASSERT_EQ(nine.Initialise(), kCalibrationSuccess);
  nine.Calibrate(0, false);
  EXPECT_EQ(nine.fisheyeModelOption, 2);
  EXPECT_EQ(nine.pixelAspectOption, 1);
}

TEST(FisheyeCalibrationTest, SetUpWithoutFocalLengthAndErrors) {
  scene::Options o;
  o.views = 4;
  FisheyeCameraCalibration run(2, 1);
  scene::Fill(run, o, 700, Through(Truth(2)));
  EXPECT_EQ(FisheyeCameraCalibration(2, 1).Initialise(), kCalibrationNoImages);
  run.images[3].corners.resize(3);
  ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
  // The tangent map took the focal length the corners give, the equidistant
  // lens nearest this one of k1 = -0.06 (700 px), not a 10 mm lens's (462).
  const double c = run.fisheyeGeometric.focalX;
  EXPECT_NEAR(c, 645, 20);
  HomogeneousPoint expected;
  ASSERT_TRUE(FisheyeCameraCalibration::TangentMapPoint(run.images[0].corners[0], c, {800, 600, 1}, expected));
  EXPECT_NEAR(run.mappedImages[0].corners[0].x, expected.x, 1e-9);
  EXPECT_TRUE(run.mappedImages[3].corners.empty());
  EXPECT_FALSE(run.IsImageUsable(3));
  EXPECT_EQ(run.fisheyeGeometric.focalX, c);
  EXPECT_EQ(run.images[0].modelCorners.size(), run.chart.corners.size());
  EXPECT_TRUE(run.images[3].modelCorners.empty());

  run.usable[1] = false;
  const FisheyeModelRecord before = run.fisheyeGeometric;
  EXPECT_EQ(run.FitGeometric(run.images, run.chart, {}), kCalibrationTooFewImages);
  EXPECT_EQ(run.FitChromatic(run.images, run.chart, {}), kCalibrationTooFewImages);
  run.usable[1] = true;
  run.images[0].channelCorners[0][2].x = std::nan("");
  EXPECT_EQ(run.FitGeometric(run.images, run.chart, {}), kCalibrationSolverFailed);
  EXPECT_EQ(run.fisheyeGeometric.focalX, before.focalX);
}

TEST(FisheyeCalibrationTest, ChromaticScales) {
  const FisheyeModelRecord truth = Truth(1);
  LensModelRecord red = ColourAround(truth, 1.0005);
  const LensModelRecord blue = ColourAround(truth, 0.9996);
  red.radial1 = 1e-4;
  scene::Options o;
  o.views = 8;
  o.noise = 0.03;
  FisheyeCameraCalibration run = MakeRun(truth, o, 1, 1, &red, &blue);
  ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
  ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
  ASSERT_EQ(run.Calibrate(1, false), kCalibrationSuccess);
  EXPECT_NEAR(run.fisheyeChannelModels[1].scaleFactor, red.scaleFactor, 5e-5);
  EXPECT_NEAR(run.fisheyeChannelModels[2].scaleFactor, blue.scaleFactor, 5e-5);
  EXPECT_EQ(run.fisheyeChannelModels[1].radial3, 0);
  EXPECT_NEAR(run.fisheyeGreen.focalX, truth.focalX, 0.5);
  EXPECT_EQ(run.images[2].channelModelCorners[2].size(), run.chart.corners.size());
  EXPECT_TRUE(run.images[2].channelModelCorners[3].empty());
}

// Red's and blue's corners scale about the centre, and the main model's
// fit to all three lists follows their mean: in a fisheye's mapping that
// scale is focal length, and left in the written model it put every ray
// off by the scale times its radius (0.6 px here where both colours are
// larger). The written main model is green's, as the colours' models take
// it.
TEST(FisheyeCalibrationTest, WrittenMainModelIsGreensGeometry) {
  struct Case {
    double red, blue;
  };
  for (const Case c : {Case{1.0012, 1.0010}, Case{0.9990, 0.9992}, Case{1.0008, 0.9995}}) {
    const FisheyeModelRecord truth = Truth(2);
    const LensModelRecord red = ColourAround(truth, c.red), blue = ColourAround(truth, c.blue);
    scene::Options o;
    o.views = 10;
    o.noise = 0.02;
    FisheyeCameraCalibration run = MakeRun(truth, o, 2, 1, &red, &blue);
    ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
    ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
    const FisheyeModelRecord written = Written(run);
    const std::string what = "red " + std::to_string(c.red) + ", blue " + std::to_string(c.blue);
    EXPECT_NEAR(written.focalX, truth.focalX, 0.08) << what;
    EXPECT_LT(scene::MaxFieldDifference(o, truth.focalX, Through(truth), Through(written)), 0.08) << what;
  }
}

TEST(FisheyeCalibrationTest, AutomaticChoiceSeesTheFieldBeyondTheBoards) {
  // A small second term through boards a third of the frame across: the
  // held-out corners between the fitted ones hardly tell one term from two
  // (one was taken, 0.47 px off in the field), what the second term
  // changes for the same rays does.
  FisheyeModelRecord truth = Truth(2);
  truth.radial1 = 0.024;
  truth.radial2 = -0.001;
  scene::Options o;
  o.noise = 0.1;
  o.views = 9;
  o.cornerColumns = 9;
  o.cornerRows = 6;
  o.distance = 1.5;
  FisheyeCameraCalibration run = MakeRun(truth, o, FisheyeCameraCalibration::kAutomatic, 1);
  seed_random_unit_real64(3);
  ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
  ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
  EXPECT_EQ(run.fisheyeModelOption, 2);
  EXPECT_LT(scene::MaxFieldDifference(o, truth.focalX, Through(truth), Through(run.fisheyeGeometric)), 0.35);
}

// A fisheye mosaic's red and blue corners are placed from a quarter of its
// samples each, green's from half: their scatter is some four times
// green's in variance. Its geometry takes all three lists, each weighed by
// its own scatter; taken alike, red's and blue's noise ran into the field
// (0.047 to 0.096 px off here, 0.008 to 0.018 so weighed). Each weight is
// the inverse of its colour's noise, within 29 % here (the first fit, to
// the plain mean, puts some of the others' noise into the least noisy
// colour's misses): red's and blue's lateral scale about the centre, a few
// tenths of a pixel at the boards' far corners, is no noise (counted as
// such, it took their weights to a third to a 110th of their due).
TEST(FisheyeCalibrationTest, MosaicColoursWeighedByTheirScatter) {
  struct Case {
    unsigned seed;
    std::array<double, 3> extra;  // green's, red's and blue's extra noise, pixels per coordinate
  };
  for (const Case c : {Case{1, {0, 0.05, 0.05}}, Case{2, {0, 0.05, 0.05}}, Case{4, {0, 0.05, 0.05}},
                       Case{9, {0, 0.07, 0.02}}, Case{3, {0.03, 0.01, 0.04}}}) {
    const FisheyeModelRecord truth = Truth(2);
    const LensModelRecord red = ColourAround(truth, 1.0006), blue = ColourAround(truth, 0.9995);
    scene::Options o;
    o.views = 8;
    o.noise = 0.01;
    o.seed = c.seed;
    FisheyeCameraCalibration run = MakeRun(truth, o, 2, 1, &red, &blue);
    std::mt19937 rng(c.seed);
    std::normal_distribution<double> gauss(0, 1);
    for (CornerSet& set : run.images) {
      set.mosaicChannels = true;
      for (size_t list : {0, 1, 2})
        for (HomogeneousPoint& p : set.channelCorners[list])
          if (c.extra[list] > 0) p.x += c.extra[list] * gauss(rng), p.y += c.extra[list] * gauss(rng);
    }
    ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
    ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
    const std::string what = "seed " + std::to_string(c.seed);
    const auto variance = [&](size_t list) { return o.noise * o.noise + c.extra[list] * c.extra[list]; };
    for (size_t list : {1, 2}) {
      // The weight against green's over the inverse of the noise's variance against green's.
      const double share = run.listWeights[list] / run.listWeights[0] * variance(list) / variance(0);
      EXPECT_NEAR(std::log(share), 0, std::log(1.4)) << what << " list " << list;
    }
    EXPECT_LT(scene::MaxFieldDifference(o, truth.focalX, Through(truth), Through(Written(run))), 0.025) << what;
  }
}
