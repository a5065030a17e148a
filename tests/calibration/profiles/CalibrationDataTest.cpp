/*
 * Covers the data a calibration run works on and the helpers around it. Detected corners enter a
 * CornerSet as one grey list and up to four colour lists, where list 0 is green, 1 red and 2 blue;
 * GeometryLists picks the lists that feed the main model and MapColoursOntoGreen aligns red and
 * blue before that. The runs hold these sets next to parallel usable flags, and later stages add
 * model corners, against which residuals are measured. Random draws and status posts go through
 * shared state, so those tests seed the sequence or remove their sink themselves. The last test
 * feeds real detector output into a run.
 */
#include "calibration/profiles/CalibrationData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "calibration/models/CalibrationException.h"
#include "calibration/profiles/CalibrationHost.h"
#include "calibration/profiles/FisheyeCameraCalibration.h"
#include "calibration/profiles/RectiPatternCalibration.h"
#include "calibration/profiles/cvcalibinit2/grid_detector.h"

#include <opencv2/imgproc.hpp>

namespace {

TEST(CalibrationDataTest, HomogeneousPointsDivideByW) {
  const HomogeneousPoint a{2, 4, 2};    // (1, 2)
  const HomogeneousPoint b{12, 12, 3};  // (4, 4)
  EXPECT_DOUBLE_EQ(homogeneous_point_distance(a, b), std::sqrt(13.0));
  // Both points are divided by w before averaging: (1, 2) and (4, 4) give (2.5, 3). Averaging the
  // raw coordinates first would give (7, 8, 2.5), which is (2.8, 3.2).
  const HomogeneousPoint m = homogeneous_point_midpoint(a, b);
  EXPECT_DOUBLE_EQ(m.x, 2.5);
  EXPECT_DOUBLE_EQ(m.y, 3.0);
  EXPECT_DOUBLE_EQ(m.w, 1.0);
  const HomogeneousPoint fresh;
  EXPECT_EQ(fresh.w, 1.0);
}

TEST(CalibrationDataTest, CornerSetListsByChannel) {
  CornerSet set;
  EXPECT_EQ(set.identifier, -1);
  // Addresses are compared because callers write through the returned reference; a copy with equal
  // content would lose their changes. Index -1 is the grey list, 0 to 3 are the channels.
  EXPECT_EQ(&set.Corners(-1), &set.corners);
  EXPECT_EQ(&set.Corners(2), &set.channelCorners[2]);
  EXPECT_EQ(&set.ModelCorners(-1), &set.modelCorners);
  EXPECT_EQ(&set.ModelCorners(3), &set.channelModelCorners[3]);
  for (int bad : {-2, 4}) {
    EXPECT_THROW(set.Corners(bad), std::out_of_range);
    EXPECT_THROW(set.ModelCorners(bad), std::out_of_range);
  }

  // Detector output: pairs of 32-bit floats.
  const float xy[] = {1.5f, 2.5f, 10.25f, 20.75f, 30, 40};
  // The count is in points, not floats: 3 points read all six values. The samples are exact in
  // binary, so widening them to double permits exact comparison.
  set.SetCorners(-1, xy, 3);
  ASSERT_EQ(set.corners.size(), 3u);
  EXPECT_EQ(set.corners[1].x, 10.25);
  EXPECT_EQ(set.corners[1].y, 20.75);
  EXPECT_EQ(set.corners[1].w, 1.0);
  set.SetCorners(1, xy, 2);
  // The grey list filled above does not count as a channel.
  EXPECT_EQ(set.NonEmptyChannelCount(), 1);

  struct FloatPoint {
    float x, y;
  };
  const FloatPoint points[] = {{0.5f, 0.25f}, {7, 8}};
  // Takes an array of structs with x and y members, which lets the detector's own point type be
  // passed without conversion.
  set.SetCornerPoints(2, points, 2);
  ASSERT_EQ(set.channelCorners[2].size(), 2u);
  EXPECT_EQ(set.channelCorners[2][0].y, 0.25);
  EXPECT_EQ(set.NonEmptyChannelCount(), 2);
}

// The main model's lists from corners whose noise is known: a colour
// clearly noisier than green is left out, errors of red and blue that run
// against each other (a mosaic's) too; the lateral colour (an affine map of
// the positions) is no noise. Corners placed from a mosaic's samples take
// green alone whatever the draw: there red's and blue's variance is about
// twice green's, where a bound would keep either by chance.
TEST(CalibrationDataTest, GeometryListsLeaveOutNoisierColours) {
  // The expected lists are in the order red, green, blue, written as 1, 0, 2 by list index. Green
  // is part of every colour result, since the others are judged against it.
  struct Case {
    const char* name;
    double red, blue;  // noise, green's being 1
    bool opposed;      // blue's errors red's negated
    bool mosaic;       // the detector placed them from a mosaic's samples
    std::vector<int> lists;
  };
  const Case cases[] = {
      {"alike", 1.0, 1.0, false, false, {1, 0, 2}},
      {"a little noisier", 1.3, 1.2, false, false, {1, 0, 2}},
      {"noisy colours", 6.0, 6.0, false, false, {0}},
      {"red alone noisy", 3.0, 1.0, false, false, {0, 2}},
      {"opposed errors", 3.0, 3.0, true, false, {0}},
      {"mosaic, red over the bound", 1.45, 1.38, false, true, {0}},
      {"mosaic, both under it", 1.35, 1.38, false, true, {0}},
      {"mosaic, alike", 1.0, 1.0, false, true, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CornerSet> sets(4);
    // Restarted for each case, so the cases differ by their noise factors and not by the luck of
    // the draw. The opposed case takes fewer draws per corner and so runs through the sequence
    // differently.
    uint32_t seed = 7;
    const auto noise = [&] {
      // Sum of uniforms: near-normal, unit variance.
      double sum = 0;
      // Twelve uniforms on 0 to 1 have mean 6 and variance 12 / 12 = 1. The low eight bits are
      // dropped because they are the weakest of such a generator.
      for (int k = 0; k < 12; ++k) {
        seed = seed * 1664525u + 1013904223u;
        sum += double(seed >> 8) / double(1u << 24);
      }
      // Centred on 0 and scaled to a standard deviation of 0.01 px, so a factor of 3 in the table
      // means 0.03 px.
      return 0.01 * (sum - 6);
    };
    for (CornerSet& set : sets)
      for (int k = 0; k < 54; ++k) {
        const double x = 100 + 40 * (k % 9), y = 80 + 40 * (k / 9);
        // Drawn before the lists are filled because the opposed case reuses them, negated, for
        // blue.
        const double rx = noise(), ry = noise();
        set.channelCorners[0].push_back({x + noise(), y + noise(), 1});
        // The affine part moves red by as much as 0.48 px, nearly fifty times green's noise. If
        // the comparison did not remove it first, even the case with equal noise would lose its
        // colours.
        set.channelCorners[1].push_back({1.001 * x - 0.3 + c.red * rx, 1.001 * y + 0.2 + c.red * ry, 1});
        const double bx = c.opposed ? -rx : noise(), by = c.opposed ? -ry : noise();
        set.channelCorners[2].push_back({0.999 * x + c.blue * bx, 0.999 * y + c.blue * by, 1});
        set.corners.push_back({x, y, 1});
        set.mosaicChannels = c.mosaic;
      }
    // 54 is the full count of 9 x 6 corners that a list is expected to hold.
    EXPECT_EQ(GeometryLists(sets, std::vector<bool>(4, true), 54), c.lists);
    // Asked for every colour, whatever their noise; a mosaic's still green.
    const std::vector<int> every = c.mosaic ? std::vector<int>{0} : std::vector<int>{1, 0, 2};
    EXPECT_EQ(GeometryLists(sets, std::vector<bool>(4, true), 54, true), every);
  }
  // Grey images, and no usable one: the grey list.
  std::vector<CornerSet> grey(3);
  for (CornerSet& set : grey) set.corners.assign(54, HomogeneousPoint{1, 2, 1});
  // With no colour list to choose from the result is the grey list, also when no image is usable,
  // so a caller gets a list to work with in each of these cases.
  EXPECT_EQ(GeometryLists(grey, std::vector<bool>(3, true), 54), std::vector<int>{CornerSet::kGrey});
  EXPECT_EQ(GeometryLists(grey, std::vector<bool>(3, false), 54), std::vector<int>{CornerSet::kGrey});
  EXPECT_EQ(GeometryLists(grey, std::vector<bool>(3, true), 54, true), std::vector<int>{CornerSet::kGrey});
}

// Red and blue scaled about a centre off the frame's middle come onto
// green's scale whole, their corners as read kept for their own scales;
// a set already holding such lists keeps them, an unusable one is left as
// it is, and lists more than 1 % apart are no lens's colour: nothing moves.
TEST(CalibrationDataTest, ColoursAreMappedOntoGreensScaleAndKeptAsReadForTheirOwn) {
  struct Case {
    const char* name;
    double red, blue;  // scales about (700, 480)
    bool mapped;
  };
  const Case cases[] = {{"lateral colour", 1.0006, 0.9991, true},
                        {"red alone", 1.0012, 1.0, true},
                        {"lists that do not match", 1.03, 0.97, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CornerSet> sets(4);
    // Each set is shifted by (90, 25) from the one before, so the scales have to be found from
    // corners at different places around (700, 480).
    for (size_t i = 0; i < sets.size(); ++i)
      for (int k = 0; k < 54; ++k) {
        const double x = 150 + 37.0 * (k % 9) + 90.0 * double(i), y = 90 + 41.0 * (k / 9) + 25.0 * double(i);
        // Stored with w = 2, so the raw coordinates are twice the position. The first corner of
        // set 0 has x = 150; at a scale of 1.0006 red lies at 700 - 550.33 = 149.67 and is stored
        // as 299.34.
        sets[i].channelCorners[0].push_back({x, y, 1});
        // Homogeneous points with w other than 1 as well.
        sets[i].channelCorners[1].push_back({2 * (700 + c.red * (x - 700)), 2 * (480 + c.red * (y - 480)), 2});
        sets[i].channelCorners[2].push_back({700 + c.blue * (x - 700), 480 + c.blue * (y - 480), 1});
      }
    // A marker that matches no corner of the scene: if set 1's restored lists were overwritten, it
    // would be gone.
    const HomogeneousPoint kept{5, 6, 1};
    for (PointList& list : sets[1].restoredColourCorners) list.assign(54, kept);
    // The call changes the sets in place, so the corners as read have to be copied first.
    std::vector<CornerSet> before = sets;
    const std::vector<bool> usable = {true, true, true, false};
    ASSERT_EQ(MapColoursOntoGreen(sets, usable, 54), c.mapped);
    for (size_t i = 0; i < sets.size(); ++i) {
      // Set 1 is moved as well although its restored lists are already filled; set 3 is not usable
      // and stays as it was.
      const bool moved = c.mapped && usable[i];
      for (size_t list = 0; list < 3; ++list)
        for (size_t k = 0; k < 54; ++k) {
          const HomogeneousPoint& p = sets[i].channelCorners[list][k];
          // The scene has no noise, so a moved corner has to meet green's to within rounding.
          // Dividing by w makes the comparison independent of how the point is stored.
          const HomogeneousPoint& q = moved ? sets[i].channelCorners[0][k] : before[i].channelCorners[list][k];
          EXPECT_NEAR(p.x / p.w, q.x / q.w, 1e-9);
          EXPECT_NEAR(p.y / p.w, q.y / q.w, 1e-9);
          const PointList& restored = sets[i].restoredColourCorners[list];
          // Tested before the moved branch because set 1 is usable too and would otherwise be
          // expected to hold its corners as read.
          if (i == 1) {
            ASSERT_EQ(restored.size(), 54u);
            EXPECT_EQ(restored[k].x, kept.x);
          } else if (moved) {
            ASSERT_EQ(restored.size(), 54u);
            // The raw x and y are compared without dividing by w: the backup keeps the point as it
            // was stored. Green's list is backed up along with the other two.
            EXPECT_EQ(restored[k].x, before[i].channelCorners[list][k].x);
            EXPECT_EQ(restored[k].y, before[i].channelCorners[list][k].y);
          } else {
            EXPECT_TRUE(restored.empty());
          }
        }
    }
  }
}

TEST(CalibrationDataTest, ClearingEmptiesEveryListButKeepsTheIdentifier) {
  CornerSet set;
  set.identifier = 7;
  const HomogeneousPoint p{1, 1, 1};
  set.corners = {p};
  for (int c = 0; c < 4; ++c) {
    set.channelCorners[c] = {p};
    set.channelModelCorners[c] = {p};
  }
  set.extraPoints = {p};
  set.outline = {p, p, p, p};
  set.modelCorners = {p};
  set.sampleCells = {SampleCell{{0, 1, 2, 3}, {p}}};
  set.samplePositions = {p};
  set.mosaicChannels = true;
  set.pointPixels = true;
  EXPECT_EQ(corner_set_outline_count(set), 4u);

  CornerSet fittedOnly = set;
  // ClearFitted drops what a fit produced, model corners and sample positions, and leaves what
  // detection produced, so the set can be fitted again. Clear empties both kinds and resets the
  // flags.
  fittedOnly.ClearFitted();
  EXPECT_TRUE(fittedOnly.modelCorners.empty());
  EXPECT_TRUE(fittedOnly.channelModelCorners[2].empty());
  EXPECT_TRUE(fittedOnly.samplePositions.empty());
  EXPECT_EQ(fittedOnly.corners.size(), 1u);
  EXPECT_EQ(fittedOnly.sampleCells.size(), 1u);

  set.Clear();
  EXPECT_EQ(set.identifier, 7);
  EXPECT_TRUE(set.corners.empty() && set.extraPoints.empty() && set.outline.empty());
  EXPECT_TRUE(set.modelCorners.empty() && set.sampleCells.empty() && set.samplePositions.empty());
  EXPECT_FALSE(set.mosaicChannels);
  EXPECT_FALSE(set.pointPixels);
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(set.channelCorners[c].empty() && set.channelModelCorners[c].empty());
  EXPECT_EQ(corner_set_outline_count(set), 0u);
}

// A new record maps every point to itself: focal lengths and scale factor 1, all the rest 0. The
// failure message gives the position in the list below.
void ExpectNewLensRecord(const LensModelRecord& r) {
  const double expected[] = {0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0};
  const double actual[] = {r.centerX, r.centerY, r.focalX,  r.focalY,      r.skew,       r.scaleFactor,
                           r.radial1, r.radial2, r.radial3, r.tangential1, r.tangential2};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(actual[i], expected[i]) << i;
}

TEST(CalibrationDataTest, NewRunsHoldTheirOptions) {
  const RectiPatternCalibration recti(2, 1, 0);
  EXPECT_EQ(recti.modelOption, 2);
  EXPECT_EQ(recti.pixelAspectOption, 1);
  EXPECT_EQ(recti.principalPointOption, 0);
  EXPECT_EQ(recti.runState, PatternCalibration::kStateNew);
  EXPECT_TRUE(recti.images.empty() && recti.usable.empty() && recti.planes.empty() && recti.poses.empty());
  ExpectNewLensRecord(recti.geometric);
  ExpectNewLensRecord(recti.channelModels[0]);
  EXPECT_EQ(recti.vignette.Count(), 3u);
  // The factor is 1 away from the centre as well, so a new run's vignette changes no brightness.
  EXPECT_EQ(recti.vignette.Evaluate(0.7f), 1.0f);

  // -1 is stored as given; the constructor does not replace it by a concrete choice.
  const RectiPatternCalibration automatic(-1, -1, -1);
  EXPECT_EQ(automatic.modelOption, -1);
  EXPECT_EQ(automatic.pixelAspectOption, -1);
  EXPECT_EQ(automatic.principalPointOption, -1);

  // The two arguments are the fisheye model and the pixel aspect. The options shared with the
  // other kind of run are set by the constructor: principal point 0 and model 2.
  const FisheyeCameraCalibration fisheye(-1, 0);
  EXPECT_EQ(fisheye.fisheyeModelOption, -1);
  EXPECT_EQ(fisheye.pixelAspectOption, 0);
  EXPECT_EQ(fisheye.principalPointOption, 0);
  EXPECT_EQ(fisheye.modelOption, 2);
}

TEST(CalibrationDataTest, RunsReportNormalisedCentreAndFocalThroughTheBase) {
  RectiPatternCalibration recti(2, 1, 0);
  recti.geometricNormalised = {0.51, 0.49, 1.2, 1.25, 0, 1, 0, 0, 0, 0, 0};
  FisheyeCameraCalibration fisheye(2, 1);
  fisheye.geometricNormalised = recti.geometricNormalised;
  // The fisheye run also holds a filled ordinary record. The different numbers show that the base
  // class calls reach the fisheye one, whose centre and focal lengths start at the third value.
  fisheye.fisheyeGeometricNormalised = {0.1, 0.01, 0.4, 0.6, 0.3, 0.35};

  const PatternCalibration& r = recti;
  EXPECT_EQ(r.ImageXCenter(), 0.51);
  EXPECT_EQ(r.ImageYCenter(), 0.49);
  EXPECT_EQ(r.FocalLengthX(), 1.2);
  EXPECT_EQ(r.FocalLengthY(), 1.25);
  const PatternCalibration& f = fisheye;
  EXPECT_EQ(f.ImageXCenter(), 0.4);
  EXPECT_EQ(f.ImageYCenter(), 0.6);
  EXPECT_EQ(f.FocalLengthX(), 0.3);
  EXPECT_EQ(f.FocalLengthY(), 0.35);
}

TEST(CalibrationDataTest, RunWithoutImagesFailsWithCodeTwo) {
  RectiPatternCalibration recti(2, 1, 0);
  EXPECT_EQ(recti.Initialise(), kCalibrationNoImages);
  FisheyeCameraCalibration fisheye(2, 1);
  // Without images there is no plane to fit, and that counts as success; the missing images are
  // reported by Initialise.
  EXPECT_EQ(fisheye.FitImagePlanes(), kCalibrationSuccess);
}

TEST(CalibrationDataTest, UsableFlagsPastTheEndAreFalse) {
  RectiPatternCalibration run(2, 1, 0);
  run.images.resize(2);
  run.usable = {true, false};
  EXPECT_TRUE(run.IsImageUsable(0));
  EXPECT_FALSE(run.IsImageUsable(1));
  EXPECT_FALSE(run.IsImageUsable(2));
  // The largest size_t. A bounds check that adds 1 to the index would wrap to 0 and let it
  // through.
  EXPECT_FALSE(run.IsImageUsable(static_cast<size_t>(-1)));
}

// A 300 x 400 image: diagonal 500, so fraction 0.01 allows 5 pixels.
RectiPatternCalibration RunWithOneImage(double residual) {
  RectiPatternCalibration run(2, 1, 0);
  run.profile.SetImageSize(300, 400);
  CornerSet set;
  set.corners = {{10, 10, 1}, {20, 10, 1}};
  // Only the second grey model corner is off, by residual in y. Channel 0's own model agrees
  // exactly, so the grey and the channel result can be told apart.
  set.modelCorners = {{10, 10, 1}, {20, 10 + residual, 1}};
  set.channelCorners[0] = {{10, 10, 1}, {20, 10, 1}};
  set.channelModelCorners[0] = {{10, 10, 1}, {20, 10, 1}};
  run.images.push_back(set);
  run.usable = {true};
  return run;
}

TEST(CalibrationDataTest, ResidualAboveFractionOfTheDiagonal) {
  // The limit is 0.01 * 500 = 5, and the residual has to exceed it.
  EXPECT_FALSE(RunWithOneImage(5.0).HasResidualAbove(-1, 0.01));  // exactly at the limit
  EXPECT_TRUE(RunWithOneImage(5.001).HasResidualAbove(-1, 0.01));
  EXPECT_FALSE(RunWithOneImage(5.001).HasResidualAbove(0, 0.01));  // channel 0 fits

  // Even 50 px, ten times the limit, does not count while the image is marked unusable.
  RectiPatternCalibration unusable = RunWithOneImage(50);
  unusable.usable = {false};
  EXPECT_FALSE(unusable.HasResidualAbove(-1, 0.01));

  // Channel -1 measures the grey model against the channel lists; an
  // image without them has nothing to compare.
  RectiPatternCalibration greyOnly = RunWithOneImage(50);
  greyOnly.images[0].channelCorners[0].clear();
  EXPECT_FALSE(greyOnly.HasResidualAbove(-1, 0.01));

  // A model list shorter than the detected one is compared over the
  // common length only.
  RectiPatternCalibration shortModel = RunWithOneImage(0);
  // The third corner has no model partner. Reading one would run past the end of the list, and
  // comparing (99, 99) with either model corner would exceed the limit.
  shortModel.images[0].channelCorners[1] = {{10, 10, 1}, {20, 10, 1}, {99, 99, 1}};
  shortModel.images[0].channelModelCorners[1] = {{10, 10, 1}};
  EXPECT_FALSE(shortModel.HasResidualAbove(1, 0.01));
  EXPECT_FALSE(shortModel.HasResidualAbove(-1, 0.01));
}

TEST(CalibrationDataTest, CopiesAreIndependent) {
  RectiPatternCalibration source = RunWithOneImage(1);
  source.planes.push_back({1, 0, 0, 0, 1, 0, 0, 0, 1});
  source.geometric.radial1 = 0.1;
  // Coefficients() gives write access to the stored values. If a copy shared that storage, the
  // change to -0.4 below would show in the source.
  source.vignette.Coefficients()[1] = -0.2f;

  RectiPatternCalibration copy(source);
  copy.modelOption = 3;
  copy.principalPointOption = -1;
  copy.geometric.radial1 = 0.5;
  copy.images[0].modelCorners.clear();
  copy.planes[0][0] = 2;
  copy.vignette.Coefficients()[1] = -0.4f;
  copy.profile.SetFocalLength(35);

  EXPECT_EQ(source.modelOption, 2);
  EXPECT_EQ(source.principalPointOption, 0);
  EXPECT_EQ(source.geometric.radial1, 0.1);
  EXPECT_EQ(source.images[0].modelCorners.size(), 2u);
  EXPECT_EQ(source.planes[0][0], 1);
  EXPECT_EQ(source.vignette.Coefficient(1), -0.2f);
  EXPECT_EQ(source.profile.FocalLength(), 0.0f);

  FisheyeCameraCalibration fisheye(1, 1);
  fisheye.mappedImages.resize(3);
  FisheyeCameraCalibration fisheyeCopy(fisheye);
  fisheyeCopy.mappedImages.clear();
  EXPECT_EQ(fisheye.mappedImages.size(), 3u);
  EXPECT_EQ(fisheyeCopy.fisheyeModelOption, 1);
}

TEST(CalibrationDataTest, TakeOverOnlyFromARunThatStarted) {
  RectiPatternCalibration previous = RunWithOneImage(1);
  previous.profile.SetMake("Make");
  previous.chart.corners = {{0, 0, 1}};
  previous.images[0].samplePositions = {{3, 3, 1}};

  RectiPatternCalibration next(-1, -1, -1);
  // None of these states counts as initialised, so nothing may be taken. The empty image list
  // after each try shows that a refused call leaves the new run unchanged.
  for (int32_t state : {0, 1, 5}) {
    previous.runState = state;
    EXPECT_FALSE(next.TakeOver(previous)) << state;
    EXPECT_TRUE(next.images.empty());
  }
  previous.runState = PatternCalibration::kStateInitialised;
  ASSERT_TRUE(next.TakeOver(previous));
  EXPECT_EQ(next.profile.Make(), "Make");
  EXPECT_EQ(next.chart.corners.size(), 1u);
  ASSERT_EQ(next.images.size(), 1u);
  EXPECT_EQ(next.images[0].corners.size(), 2u);
  // Detected corners, chart and profile carry over, while everything fitted is dropped, since it
  // belongs to the previous run's options.
  EXPECT_TRUE(next.images[0].modelCorners.empty());
  EXPECT_TRUE(next.images[0].channelModelCorners[0].empty());
  EXPECT_TRUE(next.images[0].samplePositions.empty());
  EXPECT_EQ(next.usable, std::vector<bool>{true});
  EXPECT_EQ(next.modelOption, -1);  // options stay the new run's
}

TEST(CalibrationDataTest, ParkMillerSequence) {
  seed_random_unit_real64(1);
  EXPECT_DOUBLE_EQ(random_unit_real64(), 16807.0 / 2147483647.0);
  // The loop makes 9998 draws; with the one before it, 9999 are used up and the next is the
  // 10000th.
  for (int i = 2; i < 10000; ++i) random_unit_real64();
  // The generator's published check value: the 10000th output from seed 1.
  EXPECT_DOUBLE_EQ(random_unit_real64(), 1043618065.0 / 2147483647.0);

  // Zero cannot be used as a state: each step multiplies the state, so the sequence would stay at
  // 0.
  seed_random_unit_real64(0);  // taken as 1
  EXPECT_DOUBLE_EQ(random_unit_real64(), 16807.0 / 2147483647.0);
  for (int i = 0; i < 1000; ++i) {
    const double u = random_unit_real64();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
}

// A run's own sequence serves the draws on its thread while its scope is
// open, nested scopes included, and leaves the shared sequence where it was.
TEST(CalibrationDataTest, ScopedSequenceLeavesTheSharedOneAlone) {
  seed_random_unit_real64(1);
  // All three sequences start from seed 1, so the value drawn shows how many draws that sequence
  // has served, first 16807, then 16807 * 16807 = 282475249, both over 2147483647.
  RandomSequence run(1), inner(1);
  {
    RandomSequenceScope scope(run);
    EXPECT_DOUBLE_EQ(random_unit_real64(), 16807.0 / 2147483647.0);
    {
      RandomSequenceScope nested(inner);
      EXPECT_DOUBLE_EQ(random_unit_real64(), 16807.0 / 2147483647.0);
    }
    // The second output of run: closing the nested scope brings back the outer sequence where it
    // had stopped, and inner's draw has not advanced it.
    EXPECT_DOUBLE_EQ(random_unit_real64(), 282475249.0 / 2147483647.0);
    double other = -1;
    // A scope applies to the thread that opened it, so the new thread draws from the shared
    // sequence and uses its first output. The join makes the result visible here before it is
    // compared.
    std::thread([&] { other = random_unit_real64(); }).join();
    EXPECT_DOUBLE_EQ(other, 16807.0 / 2147483647.0);  // the shared sequence
  }
  // The shared sequence's second output. The thread took the first; the draws made inside the
  // scopes did not count.
  EXPECT_DOUBLE_EQ(random_unit_real64(), 282475249.0 / 2147483647.0);
}

// Keeps the last post for inspection and stands in for a host that can cancel: once stopped is
// set, the next post throws, and the exception passes through the posting code to whoever started
// the work.
class RecordingSink : public CalibrationStatusSink {
 public:
  void PostStatus(int32_t code, double value, const std::string& message) override {
    // Thrown before anything is recorded, so the fields still hold the last post that was
    // accepted.
    if (stopped) throw CalibrationException(kCalibrationCancelled);
    lastCode = code;
    lastValue = value;
    lastMessage = message;
  }
  bool stopped = false;
  int32_t lastCode = 0;
  double lastValue = 0;
  std::string lastMessage;
};

TEST(CalibrationDataTest, StatusPostsReachTheSinkAndCancel) {
  PostCalibrationStatus(1, 0.5, "nobody listens");  // no sink: nothing happens

  RecordingSink sink;
  SetCalibrationStatusSink(&sink);
  PostCalibrationStatus(kCalibrationStatusProgress, 0.25, "$$$/Key=Fitting");
  EXPECT_EQ(sink.lastCode, 1);
  EXPECT_EQ(sink.lastValue, 0.25);
  EXPECT_EQ(sink.lastMessage, "$$$/Key=Fitting");

  sink.stopped = true;
  try {
    PostCalibrationStatus(1, 0.5, "");
    // Reached only if the post returned normally, which would mean that the sink's exception was
    // swallowed on the way.
    ADD_FAILURE() << "no cancellation";
  } catch (const CalibrationException& e) {
    EXPECT_EQ(e.GetCode(), kCalibrationCancelled);
  }
  // The sink is a local object and only its address is registered, so it has to be removed before
  // the test ends; a later post would otherwise reach a destroyed object.
  SetCalibrationStatusSink(nullptr);
  EXPECT_EQ(GetCalibrationStatusSink(), nullptr);
}

}  // namespace

// ---- the road from the grid detector into a run ----------------------------

namespace {

// A fronto-parallel board of 8 x 6 squares of 40 pixels, top-left square
// dark, origin at (100, 80): inner corner (r, c) lies at (140 + 40 c, 120 + 40 r)
// in pixel-centre coordinates.
cv::Mat RenderBoard() {
  cv::Mat image(480, 640, CV_8UC3, cv::Scalar(230, 230, 230));
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 8; ++c)
      if ((r + c) % 2 == 0)
        cv::rectangle(image, cv::Rect(100 + 40 * c, 80 + 40 * r, 40, 40), cv::Scalar(25, 25, 25), cv::FILLED);
  // Softens the hard steps between the squares into gradients. The kernel is symmetric, so the
  // corners stay in place.
  cv::GaussianBlur(image, image, cv::Size(5, 5), 1.0);
  return image;
}

TEST(CalibrationDataTest, RunHoldsTheDetectorOutput) {
  // 8 x 6 squares meet in 7 x 5 inner corners, 35 in all; the outer border does not count.
  const int columns = 7, rows = 5;
  grid_detector* detector = grid_detector_create();
  ASSERT_NE(detector, nullptr);
  ASSERT_EQ(grid_detector_detect(detector, RenderBoard(), columns, rows, 72, 31, 10, 0), 1);
  grid_detector_info info{};
  ASSERT_EQ(grid_detector_get_info(detector, &info), 1);
  ASSERT_EQ(info.found, 1);

  RectiPatternCalibration run(-1, -1, -1);
  run.profile.SetImageSize(640, 480);
  std::vector<grid_detector_point> ideal, found(columns * rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      grid_detector_point p;
      ASSERT_EQ(grid_detector_ideal_point(detector, r, c, &p), 1);
      ideal.push_back(p);
      // Both lists are in row order, index r * columns + c, so an index names the same corner in
      // the chart and in the image. Fits pair the lists by index and rely on this.
      ASSERT_EQ(grid_detector_corner_at(detector, r, c, &found[r * columns + c]), 1);
    }
  run.ChartGeometry()->SetCornerPoints(CornerSet::kGrey, ideal.data(), ideal.size());

  CornerSet image;
  image.identifier = 0;
  image.SetCornerPoints(CornerSet::kGrey, found.data(), found.size());
  // The output has to be sized beforehand, since the detector writes through a plain pointer, one
  // point for each input point.
  std::vector<grid_detector_point> green(found.size());
  ASSERT_EQ(
      grid_detector_refine_points(detector, 1, 0, found.data(), static_cast<uint32_t>(found.size()), green.data()), 1);
  image.SetCornerPoints(0, green.data(), green.size());
  run.ImageCorners().push_back(image);
  run.usable.push_back(true);
  // By now the results are in the run's own lists, so nothing below depends on the detector.
  grid_detector_destroy(detector);

  ASSERT_EQ(run.ChartGeometry()->corners.size(), 35u);
  ASSERT_EQ(run.ImageCorners()[0].corners.size(), 35u);
  // Every stored corner is a true corner of the board.
  std::vector<HomogeneousPoint> truth;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) truth.push_back({139.5 + 40 * c, 119.5 + 40 * r, 1});
  const PointList& corners = run.ImageCorners()[0].corners;
  for (size_t j = 0; j < truth.size(); ++j) {
    double nearest = 1e9;
    // Compared with the nearest true corner and not the one at the same index, so the test does
    // not depend on which end of the board the detector starts from.
    for (const HomogeneousPoint& t : truth) nearest = std::min(nearest, homogeneous_point_distance(corners[j], t));
    EXPECT_LT(nearest, 0.5) << j;
  }
  // With the true corners as the model, no residual reaches 1 % of the diagonal.
  run.ImageCorners()[0].modelCorners = run.ImageCorners()[0].corners;
  // The diagonal of 640 x 480 is 800, so the limit is 8 px. The grey corners act as the model here
  // and are measured against the refined corners in channel list 0.
  EXPECT_FALSE(run.HasResidualAbove(CornerSet::kGrey, 0.01));
}

}  // namespace
