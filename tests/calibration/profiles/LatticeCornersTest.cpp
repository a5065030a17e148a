// Corners of a colour filled from a mosaic's samples two pixels apart: a
// chart as sharp as the pixels (each pixel the mean of its area), fitted
// to the samples alone, lands on the true corners wherever they fall
// between the samples; pixels of 3 x 3 points are told by their edges'
// ramps and placed by a model of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>

#include "calibration/profiles/cvcalibinit2/lattice_corners.h"

namespace {

constexpr int kSide = 160;
constexpr double kSquare = 40;
constexpr int kDark = 40, kLight = 200;
constexpr int kRed = 2;  // blue, green, red

// A checkerboard turned by `angle` about `origin` (a corner), each pixel
// the mean of 16 x 16 points of its area; `corners` gets the 2 x 2 inner
// corners nearest the middle, row by row. Red keeps its samples at (even,
// even) and fills the rest from them; green and blue keep every pixel.
cv::Mat Render(double angle, cv::Point2d origin, std::vector<cv::Point2f>& corners) {
  const double c = std::cos(angle), s = std::sin(angle);
  cv::Mat plane(kSide, kSide, CV_64F);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      double sum = 0;
      for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
          const double px = x - 0.5 + (j + 0.5) / 16 - origin.x, py = y - 0.5 + (i + 0.5) / 16 - origin.y;
          const double u = (c * px + s * py) / kSquare, v = (-s * px + c * py) / kSquare;
          sum += (int(std::floor(u)) + int(std::floor(v))) % 2 == 0 ? kLight : kDark;
        }
      plane.at<double>(y, x) = sum / 256;
    }
  corners.clear();
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 2; ++k)
      corners.emplace_back(float(origin.x + c * k * kSquare - s * r * kSquare),
                           float(origin.y + s * k * kSquare + c * r * kSquare));
  cv::Mat image(kSide, kSide, CV_8UC3);
  const auto sample = [&](int y, int x) {
    return plane.at<double>(std::clamp(y, 0, kSide - 2) & ~1, std::clamp(x, 0, kSide - 2) & ~1);
  };
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      double red;
      if (y % 2 == 0 && x % 2 == 0)
        red = sample(y, x);
      else if (y % 2 == 0)
        red = 0.5 * (sample(y, x - 1) + sample(y, x + 1));
      else if (x % 2 == 0)
        red = 0.5 * (sample(y - 1, x) + sample(y + 1, x));
      else
        red = 0.25 * (sample(y - 1, x - 1) + sample(y - 1, x + 1) + sample(y + 1, x - 1) + sample(y + 1, x + 1));
      const uint8_t own = uint8_t(std::lround(plane.at<double>(y, x)));
      image.at<cv::Vec3b>(y, x) = cv::Vec3b(own, own, uint8_t(std::lround(red)));
    }
  return image;
}

TEST(LatticeCorners, SharpCornersArePlacedWhereverTheyFallBetweenTheSamples) {
  struct Case {
    double angle, x, y;
  };
  // Edges turned enough to cross the samples of different rows, the
  // corners at several places between two samples.
  const Case cases[] = {{0.09, 60.0, 60.0}, {0.09, 60.5, 61.25}, {0.3, 61.75, 60.5}, {-0.2, 60.25, 61.0}};
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << t.angle << " at " << t.x << ", " << t.y);
    std::vector<cv::Point2f> truth;
    const cv::Mat image = Render(t.angle, cv::Point2d(t.x, t.y), truth);
    cv::Point phase;
    ASSERT_TRUE(lattice_phase(image, kRed, truth.data(), truth.size(), 11, phase));
    EXPECT_EQ(phase, cv::Point(0, 0));
    // A plane with every pixel its own is no lattice's fill.
    EXPECT_FALSE(lattice_phase(image, 1, truth.data(), truth.size(), 11, phase));
    std::vector<cv::Point2f> points(truth);
    for (cv::Point2f& p : points) p += cv::Point2f(0.3f, -0.25f);
    std::vector<corner_placing> placed;
    EXPECT_EQ(fit_lattice_corners(image, kRed, sample_lattice{phase, false}, points.data(), 2, 2, 11, placed), 4u);
    for (size_t k = 0; k < truth.size(); ++k)
      EXPECT_LT(std::hypot(points[k].x - truth[k].x, points[k].y - truth[k].y), 0.02) << "corner " << k;
  }
}

TEST(LatticeCorners, CornersTheSamplesDoNotPlaceStayWhereTheyWere) {
  // Edges along the lattice, between two samples of every row: any place
  // in that gap fits alike, so no corner is placed, each keeps its start,
  // and too few are placed for a map from the reference.
  std::vector<cv::Point2f> truth;
  const cv::Mat image = Render(0.0, cv::Point2d(60.5, 60.5), truth);
  std::vector<cv::Point2f> points(truth);
  for (cv::Point2f& p : points) p += cv::Point2f(0.4f, 0.4f);
  const std::vector<cv::Point2f> start(points);
  std::vector<corner_placing> placed;
  EXPECT_EQ(fit_lattice_corners(image, kRed, sample_lattice{cv::Point(0, 0), false}, points.data(), 2, 2, 11, placed),
            0u);
  EXPECT_EQ(points, start);
  EXPECT_FALSE(follow_reference(truth.data(), placed, points.data()));
  EXPECT_EQ(points, start);
}

TEST(LatticeCorners, ALineAlongTheLatticeIsLeftToTheReferenceWhileTheOtherIsPlaced) {
  // The column's line (x = 60.5) falls between two samples of every row;
  // the row's (y = 60) halves a row of samples.
  std::vector<cv::Point2f> truth;
  const cv::Mat image = Render(0.0, cv::Point2d(60.5, 60.0), truth);
  std::vector<cv::Point2f> points(truth);
  points[0] += cv::Point2f(0.3f, 0.3f);
  std::vector<corner_placing> placed;
  fit_lattice_corners(image, kRed, sample_lattice{cv::Point(0, 0), false}, points.data(), 2, 2, 11, placed);
  // The line to the row's neighbours has a vertical normal.
  EXPECT_TRUE(placed[0].line[0]);
  EXPECT_FALSE(placed[0].line[1]);
  EXPECT_NEAR(points[0].y, truth[0].y, 0.02);
  EXPECT_NEAR(points[0].x, truth[0].x + 0.3f, 1e-3);

  // Through the reference's map, such a corner keeps its place along the
  // placed line's normal and takes the map's along the other: a 4 x 3 grid
  // scaled about the origin, its corners placed, one with its column's line
  // only, one with none.
  const double scale = 1.0005;
  std::vector<cv::Point2f> reference, own;
  std::vector<corner_placing> placing(12);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      reference.emplace_back(float(100 + 200 * c), float(80 + 150 * r));
      own.push_back(reference.back() * float(scale));
      corner_placing& p = placing[size_t(r) * 4 + size_t(c)];
      p.normal[0] = cv::Vec2d(0, 1), p.normal[1] = cv::Vec2d(1, 0);
      p.line[0] = p.line[1] = true;
    }
  std::vector<cv::Point2f> points3(own);
  points3[4] += cv::Point2f(0.005f, 0.4f), placing[4].line[0] = false;
  points3[8] += cv::Point2f(0.4f, -0.4f), placing[8].line[0] = placing[8].line[1] = false;
  ASSERT_TRUE(follow_reference(reference.data(), placing, points3.data()));
  // The map fitted to the placed lines, the kept offset among them.
  EXPECT_NEAR(points3[4].x, own[4].x + 0.005f, 1e-4);
  EXPECT_NEAR(points3[4].y, own[4].y, 3e-3);
  EXPECT_NEAR(points3[8].x, own[8].x, 3e-3);
  EXPECT_NEAR(points3[8].y, own[8].y, 3e-3);
}

// A Bayer mosaic's green as a 3 x 3 grid of corners `square` pixels apart
// in a frame `side` pixels wide, turned by `angle`, its rows bent with
// curvature `bend` about the middle column, each pixel the mean of
// `points` x `points` points of its area: its samples (row plus column
// odd) kept, the pixels between them the mean of their four. `corners`
// gets the true corners.
cv::Mat RenderGreen(double angle, cv::Point2d origin, int points, std::vector<cv::Point2f>& corners, double square = 64,
                    int side = 224, double bend = 0) {
  const double c = std::cos(angle), s = std::sin(angle);
  const auto bent = [&](double u) { return 0.5 * bend * (u - square) * (u - square); };
  cv::Mat plane(side, side, CV_64F);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      double sum = 0;
      for (int i = 0; i < points; ++i)
        for (int j = 0; j < points; ++j) {
          const double px = x - 0.5 + (j + 0.5) / points - origin.x, py = y - 0.5 + (i + 0.5) / points - origin.y;
          const double along = c * px + s * py;
          const double u = along / square, v = (-s * px + c * py - bent(along)) / square;
          sum += (int(std::floor(u)) + int(std::floor(v))) % 2 == 0 ? kLight : kDark;
        }
      plane.at<double>(y, x) = sum / (points * points);
    }
  corners.clear();
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) {
      const double u = k * square, v = r * square + bent(u);
      corners.emplace_back(float(origin.x + c * u - s * v), float(origin.y + s * u + c * v));
    }
  cv::Mat image(side, side, CV_8UC3, cv::Scalar::all(0));
  const auto at = [&](int y, int x) {
    return plane.at<double>(std::clamp(y, 0, side - 1), std::clamp(x, 0, side - 1));
  };
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double green =
          (x + y) % 2 == 1 ? at(y, x) : 0.25 * (at(y - 1, x) + at(y + 1, x) + at(y, x - 1) + at(y, x + 1));
      image.at<cv::Vec3b>(y, x)[1] = uint8_t(std::lround(green));
    }
  return image;
}

TEST(LatticeCorners, PixelsOfPointsAreToldByTheirRampsAndPlacedByTheirOwnModel) {
  // A pixel of 3 x 3 points reads an edge in ninths: a model of the whole
  // area leans each corner by where its edges fall between the points.
  struct Case {
    double angle, x, y;
  };
  const Case cases[] = {{0.07, 48.3, 50.6}, {-0.16, 60.75, 78.2}, {0.24, 74.5, 47.9}};
  const sample_lattice green{cv::Point(1, 0), true};
  double area = 0, points = 0;
  int placed = 0;
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << t.angle);
    std::vector<cv::Point2f> truth;
    const cv::Mat image = RenderGreen(t.angle, cv::Point2d(t.x, t.y), 3, truth);
    std::vector<cv::Point2f> start(truth);
    for (size_t k = 0; k < start.size(); ++k) start[k] += cv::Point2f(0.2f - 0.05f * float(k % 3), 0.1f * float(k % 2));
    std::vector<corner_placing> placing;
    std::vector<cv::Point2f> fitted(start);
    ramp_phase steps;
    fit_lattice_corners(image, 1, green, fitted.data(), 3, 3, 11, placing, pixel_response::area, &steps);
    EXPECT_TRUE(steps.stepped());
    for (size_t k = 0; k < truth.size(); ++k) area += std::pow(cv::norm(fitted[k] - truth[k]), 2);
    fitted = start;
    placed += int(fit_lattice_corners(image, 1, green, fitted.data(), 3, 3, 11, placing, pixel_response::points));
    for (size_t k = 0; k < truth.size(); ++k) points += std::pow(cv::norm(fitted[k] - truth[k]), 2);
  }
  const double n = 9.0 * std::size(cases);
  EXPECT_EQ(placed, int(n));
  // RMS error 0.0074 px against the area model's 0.015.
  EXPECT_LT(std::sqrt(points / n), 0.01);
  EXPECT_LT(std::sqrt(points / n), 0.6 * std::sqrt(area / n));

  // Box pixels spread their ramps' shares evenly.
  std::vector<cv::Point2f> truth;
  const cv::Mat box = RenderGreen(0.07, cv::Point2d(48.3, 50.6), 16, truth);
  std::vector<corner_placing> placing;
  ramp_phase steps;
  fit_lattice_corners(box, 1, green, truth.data(), 3, 3, 11, placing, pixel_response::area, &steps);
  EXPECT_TRUE(steps.even());
}

// The squared errors of a green mosaic's 3 x 3 corners of pixels of 3 x 3
// points (RenderGreen in a frame 240 px wide), placed by the points' model
// from starts a tenth of a pixel off.
double PointsGreenSquares(double angle, cv::Point2d origin, double square, double bend, int32_t halfWindow) {
  std::vector<cv::Point2f> truth;
  const cv::Mat image = RenderGreen(angle, origin, 3, truth, square, 240, bend);
  std::vector<cv::Point2f> fitted(truth);
  for (size_t k = 0; k < fitted.size(); ++k)
    fitted[k] += cv::Point2f(0.1f - 0.05f * float(k % 3), 0.12f * float(k % 2));
  std::vector<corner_placing> placing;
  fit_lattice_corners(image, 1, sample_lattice{cv::Point(1, 0), true}, fitted.data(), 3, 3, halfWindow, placing,
                      pixel_response::points);
  double squares = 0;
  for (size_t k = 0; k < truth.size(); ++k) squares += std::pow(cv::norm(fitted[k] - truth[k]), 2);
  return squares;
}

TEST(LatticeCorners, PointsPlaceLinesNearAPixelAxisAndBentLinesFromAFarReach) {
  // Within a degree of a pixel axis a line of 3 x 3-point pixels crosses a
  // row of points only every few dozen pixels: a window that reaches too
  // short along it leaves the line a third of a pixel to wander in. Read
  // that far, a line bent by the lens is no straight one.
  struct Case {
    double angle, bend, x, y;
  };
  const Case cases[] = {{0.006, 0, 50.3, 50.6}, {-0.008, 0, 49.75, 48.2}, {0.09, 8e-4, 48.5, 47.9}};
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << t.angle << " bend " << t.bend);
    // RMS error 0.010, 0.009 and 0.011 px; read to twice the window 0.11,
    // 0.08 and 0.02, and taken straight that far the bent one 0.11.
    EXPECT_LT(std::sqrt(PointsGreenSquares(t.angle, cv::Point2d(t.x, t.y), 70, t.bend, 5) / 9), 0.015);
  }
}

TEST(LatticeCorners, PointsReadAlongTheLinesOfSquaresTooSmallForTheFarReach) {
  // Squares 72 px wide cap the window at 32 px, short of the far reach: an
  // edge near a pixel axis then falls at too few places between the points
  // within it, and the corners of a board lean alike by where it falls.
  // Read along the lines, short of the neighbours' edges, they do not.
  struct Case {
    double angle, x, y;
  };
  const Case cases[] = {{0.005, 60.3, 60.6}, {-0.007, 59.75, 58.2}, {0.012, 61.4, 59.9}, {0.2, 62.5, 48.3}};
  double squares = 0;
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << t.angle);
    const double own = PointsGreenSquares(t.angle, cv::Point2d(t.x, t.y), 72, 0, 11);
    squares += own;
    // RMS error 0.009, 0.010, 0.006 and 0.009 px; within the window alone
    // 0.051, 0.021, 0.008 and 0.009.
    EXPECT_LT(std::sqrt(own / 9), 0.015);
  }
  EXPECT_LT(std::sqrt(squares / (9.0 * std::size(cases))), 0.01);
}

}  // namespace
