// Corners of a fisheye render found again on the chart as the first fit
// straightens it: the detector's pull towards the inside of the bend goes,
// each colour keeps its lateral shift, and what cannot be read leaves the
// corners alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/windows/ChartCalibration.h"
#include "app/windows/FisheyeCornerFit.h"
#include "tests/app/windows/fisheye_fitted_set.h"
#include "tools/chart_render/HoldOutSets.h"

namespace {

using fisheye_sets::BentSet;
using fisheye_sets::EdgeColourSet;
using fisheye_sets::FittedSet;

bool Same(const PointList& a, const PointList& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const HomogeneousPoint& p, const HomogeneousPoint& q) {
    return p.x == q.x && p.y == q.y && p.w == q.w;
  });
}

// The corners' errors against the truth, every list: the mean outward
// (radial) error and the RMS.
struct Errors {
  double outward = 0, rms = 0;
};

Errors Measure(const std::vector<CornerSet>& images, const std::vector<size_t>& found,
               const std::vector<chart_render::Render>& views, const chart_render::Params& camera) {
  static constexpr int kTruthOfList[3] = {1, 2, 0};  // lists G, R, B; truth B, G, R
  double outward = 0, squares = 0;
  size_t count = 0;
  for (size_t i = 0; i < images.size(); ++i)
    for (size_t list = 0; list < 3; ++list) {
      const PointList& points = images[i].channelCorners[list];
      const auto& truth = views[found[i]].truth;
      for (size_t k = 0; k < points.size() && k < truth.size(); ++k) {
        const cv::Point2d t = truth[k][kTruthOfList[list]];
        const double ex = points[k].x / points[k].w - t.x, ey = points[k].y / points[k].w - t.y;
        const double dx = t.x - camera.cx, dy = t.y - camera.cy, r = std::hypot(dx, dy);
        if (r > 0) outward += (ex * dx + ey * dy) / r;
        squares += ex * ex + ey * ey;
        ++count;
      }
    }
  return {outward / static_cast<double>(count), std::sqrt(squares / static_cast<double>(count))};
}

// One main list's errors against its own colour's truth, over every
// image's corners at least `least` px from the true centre: the mean
// outward (radial) error and the RMS.
struct ListErrors {
  double outward = 0, rms = 0;
  size_t count = 0;
};

ListErrors ErrorsOfList(const FisheyeCameraCalibration& run, const FittedSet& fitted, size_t list, double least) {
  static constexpr int kTruthOfList[3] = {1, 2, 0};  // lists G, R, B; truth B, G, R
  const chart_render::Params& camera = fitted.set.camera;
  ListErrors e;
  double squares = 0;
  for (size_t i = 0; i < run.images.size(); ++i) {
    const auto& truth = fitted.views[fitted.calibration->FoundImages()[i]].truth;
    const PointList& points = run.images[i].channelCorners[list];
    for (size_t k = 0; k < truth.size() && k < points.size(); ++k) {
      const cv::Point2d t = truth[k][kTruthOfList[list]];
      const double dx = t.x - camera.cx, dy = t.y - camera.cy, r = std::hypot(dx, dy);
      if (r < least) continue;
      const double ex = points[k].x / points[k].w - t.x, ey = points[k].y / points[k].w - t.y;
      if (r > 0) e.outward += (ex * dx + ey * dy) / r;
      squares += ex * ex + ey * ey;
      ++e.count;
    }
  }
  if (e.count == 0) return e;
  e.outward /= static_cast<double>(e.count);
  e.rms = std::sqrt(squares / static_cast<double>(e.count));
  return e;
}

class FisheyeCornerFitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fitted_ = new FittedSet(BentSet()); }
  static void TearDownTestSuite() { delete fitted_; }
  void SetUp() override {
    ASSERT_TRUE(fitted_->ok);
    set_ = &fitted_->set;
    views_ = &fitted_->views;
    calibration_ = fitted_->calibration.get();
  }

  FisheyeCameraCalibration& Run() const { return fitted_->Run(); }

  static FittedSet* fitted_;
  const chart_render::HoldOutSet* set_ = nullptr;
  const std::vector<chart_render::Render>* views_ = nullptr;
  const kst::ChartCalibration* calibration_ = nullptr;
};

FittedSet* FisheyeCornerFitTest::fitted_ = nullptr;

TEST_F(FisheyeCornerFitTest, StraightenedCornersLoseTheDetectorsPull) {
  FisheyeCameraCalibration run = Run();
  const std::vector<size_t>& found = calibration_->FoundImages();
  const Errors before = Measure(run.images, found, *views_, set_->camera);
  size_t refined = 0;
  for (size_t i = 0; i < run.images.size(); ++i)
    refined += kst::RefitFisheyeCorners(run, i, (*views_)[found[i]].image, false, 11).refined;
  const Errors after = Measure(run.images, found, *views_, set_->camera);
  std::printf("outward %.4f -> %.4f px, rms %.4f -> %.4f px, %zu corners refined\n", before.outward, after.outward,
              before.rms, after.rms, refined);
  EXPECT_EQ(refined, run.images.size() * 4 * run.chart.corners.size());
  EXPECT_LT(std::fabs(after.outward), 0.5 * std::fabs(before.outward));
  // Neither the bend nor the fall-off's slope across a window leaves a pull.
  EXPECT_LT(std::fabs(after.outward), 0.002);
  EXPECT_LT(after.rms, before.rms);
}

// Where a board is seen so obliquely that its squares are slivers, the
// detection's saddle fit slides along a sliver by several pixels; the model
// still puts the corner within a pixel, and the straightened saddle there
// is the corner. Every list of one image has corners moved off as the
// slide leaves them.
TEST_F(FisheyeCornerFitTest, CornersTheDetectionLostAreFoundAgain) {
  static constexpr int kTruthOfList[3] = {1, 2, 0};
  FisheyeCameraCalibration run = Run();
  const size_t image = 1;
  const auto& truth = (*views_)[calibration_->FoundImages()[image]].truth;
  const std::vector<size_t> lost = {0, 7, 20, run.chart.corners.size() - 1};
  const cv::Point2d slide[] = {{4.5, 3.0}, {-6.0, 2.5}, {2.0, -7.5}, {-3.5, -3.5}};
  for (size_t list = 0; list < 3; ++list)
    for (size_t j = 0; j < lost.size(); ++j) {
      HomogeneousPoint& p = run.images[image].channelCorners[list][lost[j]];
      p = {p.x / p.w + slide[j].x, p.y / p.w + slide[j].y, 1};
    }
  const kst::FisheyeCornerRefit outcome =
      kst::RefitFisheyeCorners(run, image, (*views_)[calibration_->FoundImages()[image]].image, false, 11);
  EXPECT_EQ(outcome.recovered, 3 * lost.size());
  for (size_t list = 0; list < 3; ++list)
    for (size_t k : lost) {
      const HomogeneousPoint& p = run.images[image].channelCorners[list][k];
      const cv::Point2d t = truth[k][kTruthOfList[list]];
      EXPECT_LT(std::hypot(p.x / p.w - t.x, p.y / p.w - t.y), 0.05) << "list " << list << " corner " << k;
    }
}

TEST_F(FisheyeCornerFitTest, WhatCannotBeReadLeavesTheCornersAlone) {
  const cv::Mat& photograph = (*views_)[calibration_->FoundImages()[0]].image;
  cv::Mat sixteen, two, outside;
  photograph.convertTo(sixteen, CV_16U, 257);
  two.create(photograph.size(), CV_8UC2);
  two.setTo(cv::Scalar(128, 128));
  // The board lies wholly outside a picture this small.
  outside = photograph(cv::Rect(0, 0, 8, 8)).clone();
  struct Case {
    const char* name;
    size_t image;
    cv::Mat picture;
  };
  const std::vector<Case> cases = {{"empty", 0, cv::Mat()},
                                   {"16-bit", 0, sixteen},
                                   {"two channels", 0, two},
                                   {"no such image", 99, photograph},
                                   {"board outside the picture", 0, outside}};
  for (const Case& c : cases) {
    FisheyeCameraCalibration run = Run();
    const std::vector<CornerSet> images = run.images;
    const kst::FisheyeCornerRefit outcome = kst::RefitFisheyeCorners(run, c.image, c.picture, false, 11);
    EXPECT_EQ(outcome.refined, 0u) << c.name;
    for (size_t i = 0; i < images.size(); ++i)
      for (size_t list = 0; list < 3; ++list)
        for (size_t k = 0; k < images[i].channelCorners[list].size(); ++k) {
          EXPECT_EQ(run.images[i].channelCorners[list][k].x, images[i].channelCorners[list][k].x) << c.name;
          EXPECT_EQ(run.images[i].channelCorners[list][k].y, images[i].channelCorners[list][k].y) << c.name;
        }
  }
}

// Red's and blue's corners lie off the model's places by their lateral
// colour. Straightened through the model alone, a colour's pattern lay off
// the ideal chart's, whose lean, squares' insides and window were taken for
// it, and its corners at the frame's edge came back pulled towards green;
// the colours' scales are fitted to the lists straightened on their own
// scales. The main model's corners are the same whether or not those lists
// are asked for, and lie on each colour's own pattern too: read about the
// model's places alone, a pattern so off its patch's centre came back
// pulled towards it, by amounts that jumped where the saddle's window
// changed size (a sweep fisheye's outer view had red 0.1 px and green
// 0.17 px off, its field 0.2 px).
TEST(FisheyeCornerFitColours, EachColourKeepsItsShiftFromGreen) {
  static constexpr int kTruthOfList[3] = {1, 2, 0};
  const FittedSet fitted(EdgeColourSet());
  ASSERT_TRUE(fitted.ok);
  FisheyeCameraCalibration run = fitted.Run(), plain = fitted.Run();
  const chart_render::Params& camera = fitted.set.camera;
  for (size_t i = 0; i < run.images.size(); ++i) {
    const kst::FisheyeCornerRefit withColours = kst::RefitFisheyeCorners(run, i, fitted.Photograph(i), false, 11, true);
    const kst::FisheyeCornerRefit without = kst::RefitFisheyeCorners(plain, i, fitted.Photograph(i), false, 11);
    EXPECT_EQ(withColours.refined, without.refined) << "image " << i;
    EXPECT_EQ(withColours.recovered, without.recovered) << "image " << i;
    const CornerSet &a = run.images[i], &b = plain.images[i];
    EXPECT_TRUE(Same(a.corners, b.corners)) << "image " << i;
    for (size_t list = 0; list < 3; ++list)
      EXPECT_TRUE(Same(a.channelCorners[list], b.channelCorners[list])) << "image " << i << " list " << list;
    EXPECT_TRUE(Same(a.restoredColourCorners[0], a.channelCorners[0])) << "image " << i;
  }
  // Per colour, the mean outward error of its shift from green, over the
  // corners beyond 200 px, where the shift passes half a pixel.
  for (size_t list = 1; list < 3; ++list) {
    double outward = 0;
    size_t count = 0;
    for (size_t i = 0; i < run.images.size(); ++i) {
      const auto& truth = fitted.views[fitted.calibration->FoundImages()[i]].truth;
      const PointList& green = run.images[i].channelCorners[0];
      const PointList& colour = run.images[i].restoredColourCorners[list];
      ASSERT_EQ(colour.size(), truth.size()) << "image " << i;
      for (size_t k = 0; k < truth.size(); ++k) {
        const cv::Point2d g = truth[k][kTruthOfList[0]], t = truth[k][kTruthOfList[list]];
        const double dx = g.x - camera.cx, dy = g.y - camera.cy, r = std::hypot(dx, dy);
        if (r < 200) continue;
        const double ex = (colour[k].x / colour[k].w - green[k].x / green[k].w) - (t.x - g.x);
        const double ey = (colour[k].y / colour[k].w - green[k].y / green[k].w) - (t.y - g.y);
        outward += (ex * dx + ey * dy) / r;
        ++count;
      }
    }
    ASSERT_GT(count, 50u);
    outward /= static_cast<double>(count);
    std::printf("list %zu: shift from green %.4f px outward of the truth's over %zu corners\n", list, outward, count);
    EXPECT_LT(std::fabs(outward), 0.01) << "list " << list;
  }
  // Per list the main model takes, the mean outward error against its own
  // truth over the same corners.
  for (size_t list = 0; list < 3; ++list) {
    const ListErrors e = ErrorsOfList(run, fitted, list, 200);
    ASSERT_GT(e.count, 50u);
    std::printf("list %zu: %.4f px outward of its truth over %zu corners\n", list, e.outward, e.count);
    EXPECT_LT(std::fabs(e.outward), 0.01) << "list " << list;
  }
}

// Noise in the photograph moves a saddle fit, which reads the few samples
// nearest the corner, by some 0.02 to 0.05 px; a fisheye's outer field,
// fitted past the boards, magnifies that tenfold. The lists the main model
// takes are laid on their ideal over every sample of the window's edges,
// and lie a third to half as far off the truth, on an 8-bit encoded
// photograph and on a mosaic's planes alike; so do a JPEG's grey corners,
// which its main model takes where its colour differences are coded
// coarser.
TEST(FisheyeCornerFitNoise, NoisyCornersLieOnTheirIdeal) {
  enum class Kind { kEncoded, kMosaic, kJpeg };
  struct Case {
    const char* name;
    Kind kind;
    double greenRms, colourRms;  // bounds on the main lists' RMS off their truth, px
  };
  // The saddle fit left them 0.035 to 0.039 px RMS off on the encoded
  // photograph (0.012 laid on the ideal), green 0.033 and red and blue 0.050
  // and 0.052 on the mosaic (0.011, 0.023 and 0.021), whose red and blue
  // hold a quarter of the samples; a JPEG's grey corners 0.030 (0.010).
  for (const Case& c : {Case{"8-bit encoded", Kind::kEncoded, 0.018, 0.018},
                        Case{"mosaic planes", Kind::kMosaic, 0.018, 0.032}, Case{"JPEG grey", Kind::kJpeg, 0.018, 0}}) {
    const bool mosaic = c.kind == Kind::kMosaic;
    chart_render::HoldOutSet set = BentSet();
    set.camera.noise = 3;
    set.camera.optical_blur = 0.5;
    if (mosaic) set.camera.output = chart_render::Params::Output::kLinear8;
    // The grey's truth is the colours' where they share one scale.
    if (c.kind == Kind::kJpeg) set.camera.channel_scale = {1.0, 1.0, 1.0};
    FittedSet fitted(std::move(set), mosaic);
    ASSERT_TRUE(fitted.ok) << c.name;
    FisheyeCameraCalibration run = fitted.Run();
    run.coarseChroma = c.kind == Kind::kJpeg;
    for (size_t i = 0; i < run.images.size(); ++i) {
      cv::Mat photograph = fitted.Photograph(i);
      if (c.kind == Kind::kJpeg) {
        // The coder's defaults take the colour differences at half resolution.
        std::vector<uint8_t> coded;
        ASSERT_TRUE(cv::imencode(".jpg", photograph, coded, {cv::IMWRITE_JPEG_QUALITY, 90})) << c.name;
        photograph = cv::imdecode(coded, cv::IMREAD_COLOR);
      }
      kst::RefitFisheyeCorners(run, i, photograph, mosaic, 11, true);
    }
    // A JPEG's main model takes its grey corners, measured here as green's.
    if (c.kind == Kind::kJpeg)
      for (CornerSet& image : run.images) image.channelCorners[0] = image.corners;
    for (size_t list = 0; list < (c.kind == Kind::kJpeg ? 1u : 3u); ++list) {
      const ListErrors e = ErrorsOfList(run, fitted, list, 0);
      ASSERT_GT(e.count, 0u) << c.name << " list " << list;
      std::printf("%s, list %zu: %.4f px RMS, %.5f px outward off the truth\n", c.name, list, e.rms, e.outward);
      EXPECT_LT(e.rms, list == 0 ? c.greenRms : c.colourRms) << c.name << " list " << list;
      EXPECT_LT(std::fabs(e.outward), 0.002) << c.name << " list " << list;
    }
  }
}

// The image scale about the true centre that takes green's corners onto a
// colour's, less the truth's, over every image.
double ScaleError(const FisheyeCameraCalibration& run, const std::vector<size_t>& found,
                  const std::vector<chart_render::Render>& views, const chart_render::Params& camera, size_t list) {
  static constexpr int kTruthOfList[3] = {1, 2, 0};
  double along = 0, radii = 0, trueAlong = 0, trueRadii = 0;
  for (size_t i = 0; i < run.images.size(); ++i) {
    const PointList& green = run.images[i].restoredColourCorners[0];
    const PointList& colour = run.images[i].restoredColourCorners[list];
    const auto& truth = views[found[i]].truth;
    for (size_t k = 0; k < truth.size() && k < green.size() && k < colour.size(); ++k) {
      const double gx = green[k].x - camera.cx, gy = green[k].y - camera.cy;
      along += gx * (colour[k].x - camera.cx) + gy * (colour[k].y - camera.cy);
      radii += gx * gx + gy * gy;
      const cv::Point2d g = truth[k][kTruthOfList[0]] - cv::Point2d(camera.cx, camera.cy);
      const cv::Point2d c = truth[k][kTruthOfList[list]] - cv::Point2d(camera.cx, camera.cy);
      trueAlong += g.dot(c);
      trueRadii += g.dot(g);
    }
  }
  return along / radii - trueAlong / trueRadii;
}

// A raw photograph's red and blue are planes filled from a quarter of the
// samples: a saddle fit on them moves with where each edge falls between
// the samples, by up to a tenth of a pixel on sharp pixels, which in the
// colours' scales was 3e-5 off where the full planes of the same light are
// within 2e-6. Each colour's corners, green's too, are straightened against
// the ideal chart filled from the same samples (its blur told by the
// samples), on sharp pixels and on a lens's blur alike; on pixels of 3 x 3
// points, which read an edge in ninths of its step, against the ideal read
// so too.
TEST(FisheyeCornerFitColours, MosaicColoursKeepTheirScaleFromGreen) {
  struct Case {
    const char* name;
    double blur;
    int supersample;  // 3: pixels of 3 x 3 points
    // Bounds: green's and the colours' RMS and outward error, the scales'.
    double greenRms, colourRms, greenOutward, colourOutward, scale;
  };
  // Pixels of points place an edge less well, and the fit's lean on them
  // jumps with where the corner falls between the points: against an ideal
  // of area pixels green was 0.0363 px RMS off. Red, whose corners this
  // small set's model misses most, is 0.058 px RMS and 0.006 px outward off
  // (0.054 and 0.0003 against the area ideal); the colours' scales, whose
  // lists keep the area's ideal, 1.1e-5.
  for (const Case& c : {Case{"sharp pixels", 0.0, 16, 0.015, 0.03, 0.0008, 0.0015, 1e-5},
                        Case{"a lens blur of 1 px", 1.0, 16, 0.015, 0.03, 0.0008, 0.0015, 1e-5},
                        Case{"pixels of 3 x 3 points", 0.0, 3, 0.033, 0.065, 0.0015, 0.008, 2e-5}}) {
    chart_render::HoldOutSet set = EdgeColourSet();
    set.camera.output = chart_render::Params::Output::kLinear8;
    set.camera.optical_blur = c.blur;
    set.camera.supersample = c.supersample;
    set.camera.channel_scale = {1.0008, 1.0, 0.9993};
    FittedSet fitted(std::move(set), true);
    ASSERT_TRUE(fitted.ok) << c.name;
    FisheyeCameraCalibration run = fitted.Run();
    for (size_t i = 0; i < run.images.size(); ++i) {
      ASSERT_TRUE(run.images[i].mosaicChannels) << c.name << " image " << i;
      ASSERT_EQ(run.images[i].pointPixels, c.supersample == 3) << c.name << " image " << i;
      kst::RefitFisheyeCorners(run, i, fitted.Photograph(i), true, 11, true);
    }
    // The main model takes a mosaic's red, green and blue: each list of its
    // own is straightened against the filled ideal on its own lattice, or
    // it keeps the fill's pull with where the edges fall between the
    // samples (red's and blue's, read as planes, were 0.02 to 0.19 px RMS
    // and 0.0035 to 0.018 px outward off).
    for (size_t list = 0; list < 3; ++list) {
      const ListErrors e = ErrorsOfList(run, fitted, list, 0);
      ASSERT_GT(e.count, 0u) << c.name << " list " << list;
      const double rms = e.rms, outward = e.outward;
      std::printf("%s, list %zu: main corners %.4f px RMS, %.5f px outward off the truth\n", c.name, list, rms,
                  outward);
      // Green read as a plane was 0.0155 to 0.0176 px RMS and 0.0009 to
      // 0.0031 px outward off, which a fisheye's outer field magnifies;
      // red's and blue's samples are half as dense as green's.
      EXPECT_LT(rms, list == 0 ? c.greenRms : c.colourRms) << c.name << " list " << list;
      EXPECT_LT(std::fabs(outward), list == 0 ? c.greenOutward : c.colourOutward) << c.name << " list " << list;
    }
    for (size_t list = 1; list < 3; ++list) {
      const double error = ScaleError(run, fitted.calibration->FoundImages(), fitted.views, fitted.set.camera, list);
      std::printf("%s, list %zu: scale error %.2e\n", c.name, list, error);
      EXPECT_LT(std::fabs(error), c.scale) << c.name << " list " << list;
    }
  }
}

}  // namespace
