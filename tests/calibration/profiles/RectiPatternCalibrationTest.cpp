// Rectilinear runs end to end on synthetic chart groups with known truth:
// set-up, geometric fit, automatic model choice, model positions and
// statistics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "calibration/models/CalibrationException.h"
#include "calibration/profiles/RectiPatternCalibration.h"
#include "calibration_scene.h"

namespace recti_pattern_calibration_test {

namespace {

using scene::Through;

LensModelRecord Truth(int model) { return scene::RectiTruth(model); }

RectiPatternCalibration MakeRun(const LensModelRecord& truth, const scene::Options& o, int model = 2, int aspect = 1,
                                int centre = 0) {
  RectiPatternCalibration run(model, aspect, centre);
  scene::Fill(run, o, truth.focalX, Through(truth));
  return run;
}

class RecordingSink : public CalibrationStatusSink {
 public:
  void PostStatus(int32_t code, double value, const std::string& message) override {
    if (cancelAfter >= 0 && static_cast<int>(values.size()) >= cancelAfter)
      throw CalibrationException(kCalibrationCancelled);
    codes.push_back(code);
    values.push_back(value);
    messages.push_back(message);
  }
  int cancelAfter = -1;
  std::vector<int32_t> codes;
  std::vector<double> values;
  std::vector<std::string> messages;
};

struct SinkScope {
  explicit SinkScope(CalibrationStatusSink* sink) { SetCalibrationStatusSink(sink); }
  ~SinkScope() { SetCalibrationStatusSink(nullptr); }
};

}  // namespace

TEST(RectiSetupTest, ImageSelectionCodes) {
  scene::Options o;
  o.views = 3;
  RectiPatternCalibration run = MakeRun(Truth(0), o);
  EXPECT_EQ(RectiPatternCalibration(2, 1, 0).Initialise(), kCalibrationNoImages);
  EXPECT_EQ(run.SelectImages(), kCalibrationSuccess);

  RectiPatternCalibration partial = run;
  partial.images[1].outline.resize(3);
  EXPECT_EQ(partial.SelectImages(), kCalibrationTooFewImages);
  EXPECT_FALSE(partial.IsImageUsable(1));
  EXPECT_TRUE(partial.IsImageUsable(0));
  EXPECT_FALSE(partial.IsImageUsable(3));

  RectiPatternCalibration noChartOutline = run;
  noChartOutline.chart.outline.clear();
  EXPECT_EQ(noChartOutline.Initialise(), kCalibrationTooFewImages);
  EXPECT_FALSE(noChartOutline.IsImageUsable(0));
}

TEST(RectiSetupTest, ImageWithWrongCornerCountIsDropped) {
  scene::Options o;
  o.views = 3;
  RectiPatternCalibration run = MakeRun(Truth(0), o);
  run.images[2].corners.pop_back();
  EXPECT_EQ(run.SelectImages(), kCalibrationSuccess);
  EXPECT_EQ(run.FitImagePlanes(), kCalibrationSuccess);
  EXPECT_FALSE(run.IsImageUsable(2));
  EXPECT_TRUE(run.images[2].modelCorners.empty());
  // The plane maps the chart onto the (undistorted-enough) corners.
  ASSERT_EQ(run.images[0].modelCorners.size(), run.chart.corners.size());
  EXPECT_NEAR(run.planes[0][8], 1.0, 0.0);
  EXPECT_EQ(run.Initialise(), kCalibrationTooFewImages);
}

TEST(RectiSetupTest, StartCameraFromProfileOrClosedForm) {
  scene::Options o;
  o.width = 6001;
  o.length = 4000;
  LensModelRecord truth;
  truth.centerX = 3000;
  truth.centerY = 2000;
  truth.focalX = truth.focalY = 5200;
  RectiPatternCalibration run = MakeRun(truth, o);
  // Without a focal length the closed form over the planes finds it.
  ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
  EXPECT_EQ(run.geometric.centerX, 3000);
  EXPECT_EQ(run.geometric.centerY, 2000);
  EXPECT_NEAR(run.geometric.focalX, 5200, 5200 * 1e-3);
  EXPECT_EQ(run.geometric.focalY, run.geometric.focalX);
  // Poses put the chart back where it was seen.
  for (size_t i = 0; i < run.images.size(); ++i)
    for (size_t k = 0; k < run.chart.corners.size(); ++k)
      ASSERT_NEAR(homogeneous_point_distance(run.images[i].modelCorners[k], run.images[i].corners[k]), 0, 0.05);

  // A known focal length and crop factor win over the planes.
  run.profile.SetFocalLength(35);
  run.profile.SetFocalLengthIn35mmFilm(35);
  ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
  EXPECT_EQ(run.geometric.focalX, static_cast<double>(run.profile.FocalLengthPixels(false, 0)));
}

TEST(RectiSetupTest, PoseEstimateNeedsItsArguments) {
  const RectiPatternCalibration::Matrix3 K{1000, 0, 500, 0, 1000, 400, 0, 0, 1};
  PlaneMatrix H{1, 0, 0, 0, 1, 0, 0, 0, 1};
  ImagePose pose;
  EXPECT_EQ(RectiPatternCalibration::EstimatePose(nullptr, &H, &pose), kCalibrationMissingArgument);
  EXPECT_EQ(RectiPatternCalibration::EstimatePose(&K, nullptr, &pose), kCalibrationMissingArgument);
  EXPECT_EQ(RectiPatternCalibration::EstimatePose(&K, &H, nullptr), kCalibrationMissingArgument);
  // A plane matrix that is no view of a plane gives no rotation.
  PlaneMatrix flat{0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(RectiPatternCalibration::EstimatePose(&K, &flat, &pose), kCalibrationSolverFailed);
  const RectiPatternCalibration::Matrix3 singular{0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(RectiPatternCalibration::EstimatePose(&singular, &H, &pose), kCalibrationSolverFailed);
}

TEST(RectiGeometricFitTest, RecoversDistortionFieldOverTheFrame) {
  // Largest error of the whole projection over a grid of rays covering the
  // frame, so that centre, focal length and distortion all count. Noisy
  // corners leave about 0.02 px at 0.02 px noise and 0.05 px at 0.05 px
  // with 15 views.
  struct Case {
    int model;
    double noise;
    int views;
    double limit;  // px
  };
  for (const Case c :
       {Case{2, 0.0, 8, 0.01}, Case{3, 0.0, 8, 0.01}, Case{2, 0.02, 15, 0.03}, Case{2, 0.05, 15, 0.07}}) {
    const LensModelRecord truth = Truth(c.model);
    scene::Options o;
    o.noise = c.noise;
    o.views = c.views;
    RectiPatternCalibration run = MakeRun(truth, o, c.model, 0, 0);
    ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
    ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess) << "model " << c.model;
    const double field = scene::MaxFieldDifference(o, truth.focalX, Through(truth), Through(run.geometric));
    EXPECT_LT(field, c.limit) << "model " << c.model << " noise " << c.noise;
    EXPECT_EQ(run.geometricNormalised.centerX, run.geometric.centerX / o.width);
    EXPECT_EQ(run.geometricNormalised.focalY, run.geometric.focalY / o.width);
    double mean = 0, deviation = 0;
    run.ResidualStatistics(CornerSet::kGrey, {}, mean, deviation);
    EXPECT_LT(mean * std::hypot(o.width, o.length), c.noise * 1.6 + 1e-3);
    EXPECT_EQ(run.images[0].modelCorners.size(), run.chart.corners.size());
  }
}

// The truth has square pixels and a centre off the image's middle. A
// decentring lens's mosaics get a third radial term where it has one and
// none where it has not; corners of every colour at every pixel keep it.
TEST(RectiGeometricFitTest, AutomaticChoicePicksTheTrueModelOrder) {
  LensModelRecord decentringTwoRadial = Truth(3);
  decentringTwoRadial.radial3 = 0;
  struct Case {
    LensModelRecord truth;
    bool mosaic;
    int model;
    bool thirdRadialHeld;
  };
  const Case cases[] = {
      {Truth(0), false, 0, false},
      {Truth(1), false, 1, false},
      {Truth(2), false, 2, false},
      {Truth(3), false, 3, false},
      {Truth(3), true, 3, false},
      {decentringTwoRadial, true, 3, true},
      {decentringTwoRadial, false, 3, false},
  };
  unsigned seed = 11;
  for (const Case& c : cases) {
    scene::Options o;
    o.noise = 0.05;
    o.seed = seed++;
    RectiPatternCalibration run = MakeRun(c.truth, o, RectiPatternCalibration::kAutomatic,
                                          RectiPatternCalibration::kAutomatic, RectiPatternCalibration::kAutomatic);
    for (CornerSet& set : run.images) set.mosaicChannels = c.mosaic;
    seed_random_unit_real64(5);
    ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
    ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
    EXPECT_EQ(run.modelOption, c.model) << o.seed;
    EXPECT_EQ(run.thirdRadialHeld, c.thirdRadialHeld) << o.seed;
    if (c.thirdRadialHeld) {
      EXPECT_EQ(run.geometric.radial3, 0.0);
      // The colour fit's green model holds it too.
      ASSERT_EQ(run.Calibrate(1, false), kCalibrationSuccess);
      EXPECT_EQ(run.chromaticGreen.radial3, 0.0);
      EXPECT_NE(run.chromaticGreen.tangential1, 0.0);
    }
    EXPECT_EQ(run.principalPointOption, 0);
    EXPECT_EQ(run.pixelAspectOption, 1);
  }
}

// The candidates of the search fit on the worker threads: the choice and
// the final fit must be those of a search that runs them one at a time.
// Only the final fit places the vignette samples, and only when asked.
TEST(RectiGeometricFitTest, SearchDoesNotDependOnTheThreadCount) {
  scene::Options o;
  o.noise = 0.05;
  o.seed = 13;
  std::vector<RectiPatternCalibration> runs;
  const int threads = cv::getNumThreads();
  for (int k = 0; k < 2; ++k) {
    runs.push_back(MakeRun(Truth(1), o, RectiPatternCalibration::kAutomatic, RectiPatternCalibration::kAutomatic,
                           RectiPatternCalibration::kAutomatic));
    RectiPatternCalibration& run = runs.back();
    SampleCell cell;
    cell.corners = {0, 1, 2, 3};
    cell.samples = {{0.25, 0.5, 1}, {0.5, 0.25, 1}};
    run.chart.sampleCells.push_back(cell);
    run.projectSamples = k == 0;
    cv::setNumThreads(k == 0 ? 1 : std::max(threads, 4));
    seed_random_unit_real64(5);
    ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
    ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
  }
  cv::setNumThreads(threads);
  const RectiPatternCalibration& one = runs[0];
  const RectiPatternCalibration& many = runs[1];
  EXPECT_EQ(one.modelOption, many.modelOption);
  EXPECT_EQ(one.principalPointOption, many.principalPointOption);
  EXPECT_EQ(one.pixelAspectOption, many.pixelAspectOption);
  for (auto field : {&LensModelRecord::focalX, &LensModelRecord::focalY, &LensModelRecord::centerX,
                     &LensModelRecord::centerY, &LensModelRecord::radial1, &LensModelRecord::radial2})
    EXPECT_EQ(one.geometric.*field, many.geometric.*field);
  EXPECT_EQ(one.images[0].samplePositions.size(), 2u);
  EXPECT_TRUE(many.images[0].samplePositions.empty());
}

TEST(RectiGeometricFitTest, SearchRangesAndDefaults) {
  scene::Options o;
  o.views = 4;
  RecordingSink sink;
  SinkScope scope(&sink);

  // Model fixed at 1: one progress post per pass, 2/8 at most, then the fit.
  RectiPatternCalibration fixedModel =
      MakeRun(Truth(1), o, 1, RectiPatternCalibration::kAutomatic, RectiPatternCalibration::kAutomatic);
  ASSERT_EQ(fixedModel.Initialise(), kCalibrationSuccess);
  ASSERT_EQ(fixedModel.Calibrate(0, false), kCalibrationSuccess);
  ASSERT_EQ(sink.values.size(), 2u);
  EXPECT_DOUBLE_EQ(sink.values.back(), 2.0 / 8);
  EXPECT_EQ(sink.codes[0], kCalibrationStatusProgress);
  EXPECT_EQ(sink.messages[0], "2. Find geometric distortion model...");
  EXPECT_EQ(fixedModel.modelOption, 1);
  EXPECT_NE(fixedModel.principalPointOption, RectiPatternCalibration::kAutomatic);
  EXPECT_NE(fixedModel.pixelAspectOption, RectiPatternCalibration::kAutomatic);
  EXPECT_EQ(fixedModel.geometric.radial3, 0.0);

  // A chart of 9 points never searches: the defaults are taken.
  sink.values.clear();
  scene::Options small = o;
  small.cornerColumns = small.cornerRows = 3;
  small.square = 80;
  RectiPatternCalibration nine = MakeRun(Truth(0), small, RectiPatternCalibration::kAutomatic,
                                         RectiPatternCalibration::kAutomatic, RectiPatternCalibration::kAutomatic);
  ASSERT_EQ(nine.Initialise(), kCalibrationSuccess);
  nine.Calibrate(0, false);
  EXPECT_TRUE(sink.values.empty());
  EXPECT_EQ(nine.modelOption, 2);
  EXPECT_EQ(nine.principalPointOption, 0);
  EXPECT_EQ(nine.pixelAspectOption, 1);

  // Square pixels store one focal length for both axes.
  RectiPatternCalibration square = MakeRun(Truth(0), o, 0, 1, 0);
  ASSERT_EQ(square.Initialise(), kCalibrationSuccess);
  ASSERT_EQ(square.Calibrate(0, false), kCalibrationSuccess);
  EXPECT_EQ(square.geometric.focalY, square.geometric.focalX);
}

TEST(RectiGeometricFitTest, CancellationLeavesCalibrateAndCopiesLeaveTheRunAlone) {
  scene::Options o;
  o.views = 4;
  RectiPatternCalibration run = MakeRun(Truth(1), o, RectiPatternCalibration::kAutomatic, 1, 0);
  ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
  const LensModelRecord before = run.geometric;
  const std::vector<ImagePose> posesBefore = run.poses;

  RectiPatternCalibration copy = run;
  copy.modelOption = 3;
  ASSERT_EQ(copy.FitGeometric(copy.images, copy.chart, {}), kCalibrationSuccess);
  EXPECT_EQ(run.geometric.focalX, before.focalX);
  EXPECT_EQ(run.poses[0].translation, posesBefore[0].translation);

  RecordingSink sink;
  sink.cancelAfter = 1;
  SinkScope scope(&sink);
  try {
    run.Calibrate(0, false);
    FAIL() << "cancellation did not leave Calibrate";
  } catch (const CalibrationException& e) {
    EXPECT_EQ(e.GetCode(), kCalibrationCancelled);
  }
  EXPECT_EQ(run.geometric.focalX, before.focalX);
}

TEST(RectiGeometricFitTest, FitErrors) {
  // Nothing to fit: the final fit's code, and concrete options all the same.
  RectiPatternCalibration empty(-1, -1, -1);
  EXPECT_EQ(empty.Calibrate(0, false), kCalibrationTooFewImages);
  EXPECT_EQ(empty.modelOption, 2);
  EXPECT_EQ(empty.principalPointOption, 0);
  EXPECT_EQ(empty.pixelAspectOption, 1);

  scene::Options o;
  o.views = 3;
  RectiPatternCalibration run = MakeRun(Truth(0), o, 0, 1, 0);
  ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
  // Without channel lists the grey corners stand in for them.
  RectiPatternCalibration greyOnly = run;
  for (CornerSet& set : greyOnly.images)
    for (PointList& list : set.channelCorners) list.clear();
  EXPECT_EQ(greyOnly.FitGeometric(greyOnly.images, greyOnly.chart, {}), kCalibrationSuccess);
  // Fewer than three selected points.
  RectiPatternCalibration::ChartMask two(run.chart.corners.size(), false);
  two[0] = two[5] = true;
  EXPECT_EQ(run.FitGeometric(run.images, run.chart, two), kCalibrationTooFewImages);
  // Start values that put the chart behind the camera fail, and leave the
  // record as it was.
  RectiPatternCalibration behind = run;
  for (ImagePose& pose : behind.poses) pose.translation[2] = -pose.translation[2];
  const double focal = behind.geometric.focalX;
  EXPECT_EQ(behind.FitGeometric(behind.images, behind.chart, {}), kCalibrationSolverFailed);
  EXPECT_EQ(behind.geometric.focalX, focal);
  // Non-finite corners never reach the model.
  RectiPatternCalibration nan = run;
  for (int list = 0; list < 3; ++list) nan.images[0].channelCorners[list][3].x = std::nan("");
  EXPECT_EQ(nan.FitGeometric(nan.images, nan.chart, {}), kCalibrationSolverFailed);
  EXPECT_EQ(nan.geometric.focalX, focal);
}

TEST(ModelPositionsTest, ProjectPointNeedsPositiveDepth) {
  LensModelRecord r;
  r.centerX = 100;
  r.centerY = 50;
  r.focalX = r.focalY = 10;
  r.skew = 1;
  const RectiPatternCalibration::Matrix3 I{1, 0, 0, 0, 1, 0, 0, 0, 1};
  HomogeneousPoint out{-1, -1, 1};
  EXPECT_TRUE(RectiPatternCalibration::ProjectPoint({2, 4, 0}, r, I, {0, 0, 2}, out));
  EXPECT_DOUBLE_EQ(out.x, 100 + 10 * 1 + 2);
  EXPECT_DOUBLE_EQ(out.y, 50 + 20);
  for (double z : {0.0, -2.0}) {
    HomogeneousPoint untouched{-1, -1, 1};
    EXPECT_FALSE(RectiPatternCalibration::ProjectPoint({2, 4, 0}, r, I, {0, 0, z}, untouched));
    EXPECT_EQ(untouched.x, -1);
  }
}

TEST(ModelPositionsTest, SamplePointsFollowTheDetectedCorners) {
  CornerSet image;
  image.corners = {{10, 10, 1}, {20, 10, 1}, {10, 20, 1}, {20, 20, 1}};
  image.modelCorners = {{10, 10, 1}, {19, 10, 1}, {10, 20, 1}, {20, 22, 1}};
  SampleCell cell;
  cell.corners = {0, 1, 2, 3};
  // On a model corner: that corner's residual alone.
  HomogeneousPoint p = RectiPatternCalibration::CorrectSamplePoint(cell, image, {19, 10, 1});
  EXPECT_DOUBLE_EQ(p.x, 20);
  EXPECT_DOUBLE_EQ(p.y, 10);
  // Elsewhere: the inverse-distance-weighted residual.
  p = RectiPatternCalibration::CorrectSamplePoint(cell, image, {15, 15, 1});
  const double d[4] = {std::hypot(5, 5), std::hypot(4, 5), std::hypot(5, 5), std::hypot(5, 7)};
  const double weights = 1 / d[0] + 1 / d[1] + 1 / d[2] + 1 / d[3];
  EXPECT_NEAR(p.x, 15 + (1 / d[1]) / weights, 1e-12);
  EXPECT_NEAR(p.y, 15 + (-2 / d[3]) / weights, 1e-12);
  // Indices past the lists shift nothing.
  cell.corners = {7, 8, 9, 10};
  p = RectiPatternCalibration::CorrectSamplePoint(cell, image, {15, 15, 1});
  EXPECT_DOUBLE_EQ(p.x, 15);
}

TEST(ModelPositionsTest, ResidualStatistics) {
  RectiPatternCalibration run(2, 1, 0);
  run.profile.SetImageSize(300, 400);  // diagonal 500
  double mean = -1, deviation = -1;
  run.ResidualStatistics(CornerSet::kGrey, {}, mean, deviation);
  EXPECT_EQ(mean, 0);
  EXPECT_EQ(deviation, 0);

  CornerSet image;
  image.corners = {{0, 0, 1}, {0, 0, 1}};
  image.modelCorners = {{0, 0, 1}, {100, 0, 1}};
  // Three channel lists: distances 0, 5, 10 at point 0 and 100, 95, 90 at 1.
  image.channelCorners[0] = {{0, 0, 1}, {100, 0, 1}};
  image.channelCorners[1] = {{5, 0, 1}, {95, 0, 1}};
  image.channelCorners[2] = {{0, 10, 1}, {90, 0, 1}};
  image.channelModelCorners[1] = {{5, 0, 1}, {98, 4, 1}};
  run.images = {image, image};
  run.usable = {true, false};
  run.ResidualStatistics(CornerSet::kGrey, {}, mean, deviation);
  const double values[6] = {0, 5, 10, 0, 5, 10};
  double m = 0, s2 = 0;
  for (double v : values) m += v / 6, s2 += v * v / 6;
  EXPECT_NEAR(mean, m / 500, 1e-15);
  EXPECT_NEAR(deviation, std::sqrt(s2 - m * m) / 500, 1e-15);
  // A mask keeps only the selected points; a channel compares its own lists.
  run.ResidualStatistics(CornerSet::kGrey, {false, true}, mean, deviation);
  EXPECT_NEAR(mean, 5.0 / 500, 1e-15);
  run.ResidualStatistics(1, {}, mean, deviation);
  EXPECT_NEAR(mean, 2.5 / 500, 1e-15);
  EXPECT_NEAR(deviation, 2.5 / 500, 1e-15);
}

TEST(ModelPositionsTest, FocusDistance) {
  RectiPatternCalibration run(2, 1, 0);
  run.profile.SetImageSize(5000, 4000);
  run.profile.SetFocalLength(100);
  run.geometricNormalised.focalX = run.geometricNormalised.focalY = 1.0;  // 5000 px
  const CalibrationChartSettings settings{5, 4, 72};
  double distance = -1;
  EXPECT_FALSE(run.EstimateFocusDistance(settings, distance));
  EXPECT_EQ(distance, 0);

  // 4 x 3 corners; the square nearest the centre is 100 px wide.
  CornerSet far, near;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      far.corners.push_back({100.0 + 50 * c, 100.0 + 50 * r, 1});
      near.corners.push_back({2350.0 + 100 * c, 1900.0 + 100 * r, 1});
    }
  run.images = {far, near, CornerSet{}};
  run.usable = {true, true, true};
  ASSERT_TRUE(run.EstimateFocusDistance(settings, distance));
  EXPECT_NEAR(distance, 72 * 5000 * 2.54 / (100 * 7200) + 0.1, 1e-9);
}

TEST(ModelPositionsTest, FitWritesSamplePositions) {
  scene::Options o;
  o.views = 3;
  o.noise = 0.2;
  RectiPatternCalibration run = MakeRun(Truth(0), o, 0, 1, 0);
  SampleCell cell;
  const int32_t cols = o.cornerColumns;
  cell.corners = {0, 1, cols, cols + 1};
  const HomogeneousPoint& first = run.chart.corners[0];
  cell.samples = {first, {first.x + o.square / 2, first.y + o.square / 2, 1}};
  run.chart.sampleCells = {cell, cell};
  ASSERT_EQ(run.Initialise(), kCalibrationSuccess);
  ASSERT_EQ(run.Calibrate(0, false), kCalibrationSuccess);
  for (const CornerSet& image : run.images) {
    ASSERT_EQ(image.samplePositions.size(), 4u);
    // A sample on a chart corner lands on the detected corner.
    EXPECT_NEAR(image.samplePositions[0].x, image.corners[0].x, 1e-9);
    EXPECT_NEAR(image.samplePositions[0].y, image.corners[0].y, 1e-9);
    EXPECT_EQ(image.samplePositions[3].x, image.samplePositions[1].x);
  }
}

TEST(RectiGeometricFitTest, HeldOutHalvesFollowThePhysicalCornersHoweverTheChartIsEntered) {
  // A board of 4 x 6 inner corners entered as 4 across and as 6 across,
  // and in the reverse order: each physical corner falls in the same half
  // of the two (or both halves trade places), so the same corners are
  // fitted together and held out together.
  constexpr int kShort = 4, kLong = 6;
  const double s = 72;
  auto chart = [&](int across, int down, bool reversed) {
    RectiPatternCalibration run(2, 1, 0);
    for (int j = 0; j < down; ++j)
      for (int i = 0; i < across; ++i) run.chart.corners.push_back({i * s, j * s, 1});
    if (reversed) std::reverse(run.chart.corners.begin(), run.chart.corners.end());
    return run;
  };
  // The physical corner (column, row of the 4-across entry) at chart index k.
  auto physical = [&](int across, bool reversed, size_t k) {
    const size_t n = size_t(kShort * kLong);
    const size_t m = reversed ? n - 1 - k : k;
    const int i = int(m) % across, j = int(m) / across;
    return across == kShort ? std::pair{i, j} : std::pair{j, i};
  };
  // Whether each physical corner is fitted in the first pass, in the
  // first entry; the others must agree with it everywhere or nowhere.
  std::map<std::pair<int, int>, bool> reference;
  for (int across : {kShort, kLong})
    for (bool reversed : {false, true}) {
      const RectiPatternCalibration run = chart(across, across == kShort ? kLong : kShort, reversed);
      RectiPatternCalibration::ChartMask first, second;
      run.ChooseHeldOutHalf(first, 0);
      run.ChooseHeldOutHalf(second, 1);
      ASSERT_EQ(first.size(), size_t(kShort * kLong));
      ASSERT_EQ(second.size(), first.size());
      EXPECT_EQ(std::count(first.begin(), first.end(), true), kShort * kLong / 2);
      if (reference.empty())
        for (size_t k = 0; k < first.size(); ++k) reference[physical(across, reversed, k)] = first[k];
      const bool flipped = reference.at(physical(across, reversed, 0)) != first[0];
      for (size_t k = 0; k < first.size(); ++k) {
        EXPECT_NE(first[k], second[k]) << "each point is fitted in exactly one pass";
        EXPECT_EQ(reference.at(physical(across, reversed, k)) != first[k], flipped)
            << across << " across, reversed " << reversed << ", point " << k;
      }
    }
  // Corners that coincide still split into two halves of equal size.
  RectiPatternCalibration degenerate(2, 1, 0);
  degenerate.chart.corners.resize(41);
  RectiPatternCalibration::ChartMask mask{true};
  degenerate.ChooseHeldOutHalf(mask, 0);
  ASSERT_EQ(mask.size(), 41u);
  EXPECT_GE(std::count(mask.begin(), mask.end(), true), 20);
}

}  // namespace recti_pattern_calibration_test
