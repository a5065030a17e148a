// The grid detector's building blocks: corner finder, contrast stretch and
// saddle-fit refinement.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/imgproc_c.h>

#include "calibration/profiles/cvcalibinit2/cvcalibinit2.h"
#include "calibration/profiles/cvcalibinit2/grid_preparation.h"
#include "tools/chart_render/ChartRender.h"
#include "tools/chart_render/TexturedScenes.h"

namespace {

// Upright board of (columns + 1) x (rows + 1) squares of `square` pixels,
// top-left square dark, on a light margin. Inner corner (r, c) lies at
// (origin + (c + 1) * square - 0.5, origin + (r + 1) * square - 0.5).
cv::Mat drawBoard(int columns, int rows, int square, int origin = 40) {
  cv::Mat image(2 * origin + (rows + 1) * square, 2 * origin + (columns + 1) * square, CV_8UC1, cv::Scalar(220));
  for (int y = 0; y <= rows; ++y)
    for (int x = 0; x <= columns; ++x)
      if ((x + y) % 2 == 0)
        cv::rectangle(image, cv::Rect(origin + x * square, origin + y * square, square, square), cv::Scalar(30),
                      cv::FILLED);
  cv::GaussianBlur(image, image, cv::Size(0, 0), 1.0);
  return image;
}

cv::Point2f boardCorner(int r, int c, int square, int origin = 40) {
  return cv::Point2f(origin + (c + 1) * square - 0.5f, origin + (r + 1) * square - 0.5f);
}

TEST(CornerFinder, UprightBoardStartsTopLeftAndRunsRowMajor) {
  const struct { int columns, rows; } boards[] = {{7, 4}, {4, 7}, {8, 5}, {3, 3}};
  for (const auto& b : boards) {
    SCOPED_TRACE(testing::Message() << b.columns << "x" << b.rows);
    const cv::Mat image = drawBoard(b.columns, b.rows, 30);
    std::vector<cv::Point2f> corners(b.columns * b.rows);
    int32_t count = -1;
    ASSERT_EQ(cvFindChessBoardCornerGuesses2(image, b.columns, b.rows, corners.data(), &count, 1, 31, 10), 1);
    EXPECT_EQ(count, b.columns * b.rows);
    EXPECT_EQ(cvcalibinit2_last_status().code, 0);
    for (int r = 0; r < b.rows; ++r)
      for (int c = 0; c < b.columns; ++c)
        EXPECT_LT(cv::norm(corners[r * b.columns + c] - boardCorner(r, c, 30)), 2.5) << r << "," << c;
  }
}

TEST(CornerFinder, ReportsBadInputThroughItsStatus) {
  const cv::Mat board = drawBoard(5, 4, 30);
  std::vector<cv::Point2f> corners(64);
  const struct {
    const char* what;
    cv::Mat image;
    int columns, rows;
    bool null_corners;
    int32_t code;
  } cases[] = {
      {"two rows", board, 5, 2, false, kCalibInitBadSize},
      {"two columns", board, 2, 4, false, kCalibInitBadSize},
      {"16-bit", cv::Mat(50, 50, CV_16UC1, cv::Scalar(0)), 5, 4, false, kCalibInitBadDepth},
      {"two channels", cv::Mat(50, 50, CV_8UC2, cv::Scalar(0)), 5, 4, false, kCalibInitBadDepth},
      {"no corner output", board, 5, 4, true, kCalibInitNullPointer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t count = 77;
    EXPECT_EQ(cvFindChessBoardCornerGuesses2(c.image, c.columns, c.rows, c.null_corners ? nullptr : corners.data(),
                                             &count, 1, 31, 10),
              0);
    EXPECT_EQ(cvcalibinit2_last_status().code, c.code);
    EXPECT_EQ(cvcalibinit2_last_status().unit, "cvcalibinit2");
    EXPECT_EQ(count, 0);
  }
  // A board that is merely absent is no error.
  int32_t count = 77;
  EXPECT_EQ(
      cvFindChessBoardCornerGuesses2(cv::Mat(80, 80, CV_8UC1, cv::Scalar(9)), 5, 4, corners.data(), &count, 1, 31, 10),
      0);
  EXPECT_EQ(cvcalibinit2_last_status().code, 0);
  EXPECT_EQ(count, 0);
}

TEST(CornerFinder, ColourInputAndQuadFilterFindTheBoard) {
  chart_render::Params p;
  p.width = 320;
  p.height = 240;
  p.columns = 6;
  p.rows = 4;
  p.focal = 350;
  p.tvec = cv::Vec3d(0, 0, 12);
  p.rvec = cv::Vec3d(0.2, -0.3, 0.1);
  p.blur = 0.8;
  p.supersample = 4;
  const chart_render::Render r = chart_render::render(p);
  for (int options : {1, 1 | kChessBoardEqualise | kChessBoardFilterQuads}) {
    std::vector<cv::Point2f> corners(24);
    int32_t count = 0;
    ASSERT_EQ(cvFindChessBoardCornerGuesses2(r.image, 6, 4, corners.data(), &count, options, 21, 10), 1);
    for (size_t k = 0; k < corners.size(); ++k) EXPECT_LT(cv::norm(cv::Point2d(corners[k]) - r.truth[k][1]), 2.5);
  }
}

// A board of 10 x 7 squares of 30 pixels on a 480 x 360 view, its left
// edge at `left`, under sensor noise: at a zero threshold offset the flat
// paper and squares binarise to speckle.
cv::Mat noisyBoard(int left) {
  cv::Mat image(360, 480, CV_8UC1, cv::Scalar(200));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x)
      if ((x + y) % 2 == 0)
        cv::rectangle(image, cv::Rect(left + x * 30, 60 + y * 30, 30, 30), cv::Scalar(40), cv::FILLED);
  cv::GaussianBlur(image, image, cv::Size(0, 0), 1.0);
  cv::Mat noise(image.size(), CV_16SC1);
  cv::RNG rng(619);
  rng.fill(noise, cv::RNG::NORMAL, 0, 2);
  cv::Mat out;
  image.convertTo(out, CV_16SC1);
  out += noise;
  out.convertTo(image, CV_8UC1);
  return image;
}

// Holes traced without their nesting are told from outer boundaries by the
// sense they are traced in; they must be the nested tracer's holes, point
// for point, on speckle and on the nestings a chart can hold: a light spot
// in a dark square with a dark speck in it, a one-pixel hole, holes that
// touch only at a corner.
TEST(CornerFinder, HolesWithoutNestingAreTheNestedTracersHoles) {
  cv::Mat nested(60, 80, CV_8UC1, cv::Scalar(255));
  cv::rectangle(nested, cv::Rect(5, 5, 30, 30), cv::Scalar(0), cv::FILLED);
  cv::rectangle(nested, cv::Rect(12, 12, 12, 12), cv::Scalar(255), cv::FILLED);
  nested.at<uint8_t>(17, 17) = 0;
  nested.at<uint8_t>(45, 50) = 0;
  cv::rectangle(nested, cv::Rect(40, 5, 10, 10), cv::Scalar(0), cv::FILLED);
  cv::rectangle(nested, cv::Rect(50, 15, 10, 10), cv::Scalar(0), cv::FILLED);
  // A light line a pixel wide in a dark square: an outer boundary of no area.
  cv::rectangle(nested, cv::Rect(60, 30, 15, 20), cv::Scalar(0), cv::FILLED);
  nested(cv::Rect(67, 33, 1, 14)).setTo(255);

  std::vector<cv::Mat> binaries{nested};
  const cv::Mat noisy = noisyBoard(-45);
  for (int block : {7, 31})
    for (int dilations : {1, 3}) {
      cv::Mat binary;
      mean_threshold(noisy, binary, block, 0);
      if (dilations > 1) cv::dilate(binary, binary, cv::Mat(), cv::Point(-1, -1), dilations - 1);
      binaries.push_back(binary);
    }
  for (size_t i = 0; i < binaries.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<std::vector<cv::Point>> plain, withNesting;
    std::vector<int> parents;
    trace_holes(binaries[i], plain, nullptr);
    trace_holes(binaries[i], withNesting, &parents);
    EXPECT_EQ(parents.size(), withNesting.size());
    // Holes may share their first point, and the two tracers list them in
    // different orders: compared as sets.
    const auto byStart = [](std::vector<std::vector<cv::Point>>& holes) {
      std::sort(holes.begin(), holes.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](cv::Point p, cv::Point q) {
          return p.y != q.y ? p.y < q.y : p.x < q.x;
        });
      });
    };
    byStart(plain);
    byStart(withNesting);
    EXPECT_TRUE(plain == withNesting) << plain.size() << " holes against " << withNesting.size();
    // The squares, the speck, the pixel, the two that touch at a corner.
    if (i == 0) {
      EXPECT_EQ(plain.size(), 6u);
    }
    if (i == 1) {
      EXPECT_GT(plain.size(), 1000u);  // the speckle
    }
  }
}

// The hole outlines of the library's tracer (list mode, turning points
// only) on a copy of `binary`, in the order it meets them.
std::vector<std::vector<cv::Point>> libraryHoles(const cv::Mat& binary) {
  cv::Mat copy = binary.clone();
  std::vector<std::vector<cv::Point>> holes;
  CvMemStorage* storage = cvCreateMemStorage(0);
  CvMat header = cvMat(copy);
  CvContourScanner scanner =
      cvStartFindContours(&header, storage, sizeof(CvContour), CV_RETR_LIST, CV_CHAIN_APPROX_SIMPLE, cvPoint(0, 0));
  while (CvSeq* contour = cvFindNextContour(scanner)) {
    if (!CV_IS_SEQ_HOLE(contour)) continue;
    holes.emplace_back(static_cast<size_t>(contour->total));
    cvCvtSeqToArray(contour, holes.back().data());
  }
  cvEndFindContours(&scanner);
  cvReleaseMemStorage(&storage);
  return holes;
}

// The finder's own scanner gives the library tracer's holes, point for
// point and in its order, where the marks of earlier outlines decide where
// later ones start: speckle of every density (thin light lines, pixels
// touching at a corner), the finder's binarisations of a noisy board and
// of textured scenes with their light frame, nested squares, a plane
// that is all light or all dark, planes of one to three rows or columns,
// and a plane inside a larger one (rows apart in memory).
TEST(CornerFinder, HoleScannerGivesTheLibraryTracersHolesInOrder) {
  std::vector<std::pair<std::string, cv::Mat>> planes;
  cv::RNG rng(4417);
  for (int percent : {3, 30, 50, 70, 97}) {
    cv::Mat noise(61, 83, CV_8UC1);
    for (int y = 0; y < noise.rows; ++y)
      for (int x = 0; x < noise.cols; ++x) noise.at<uint8_t>(y, x) = rng.uniform(0, 100) < percent ? 255 : 0;
    planes.emplace_back("speckle " + std::to_string(percent) + "%", noise);
  }
  cv::Mat nested(60, 80, CV_8UC1, cv::Scalar(255));
  cv::rectangle(nested, cv::Rect(5, 5, 30, 30), cv::Scalar(0), cv::FILLED);
  cv::rectangle(nested, cv::Rect(12, 12, 12, 12), cv::Scalar(255), cv::FILLED);
  nested.at<uint8_t>(17, 17) = 0;
  cv::rectangle(nested, cv::Rect(40, 5, 10, 10), cv::Scalar(0), cv::FILLED);
  cv::rectangle(nested, cv::Rect(50, 15, 10, 10), cv::Scalar(0), cv::FILLED);
  planes.emplace_back("nested", nested);
  for (int block : {7, 31}) {
    cv::Mat binary;
    mean_threshold(noisyBoard(-45), binary, block, 0);
    planes.emplace_back("noisy board " + std::to_string(block), binary);
  }
  for (const chart_render::SceneInfo& s : chart_render::textured_scenes()) {
    cv::Mat grey, binary;
    cv::cvtColor(chart_render::textured_scene(s.scene, 160, 120), grey, cv::COLOR_BGR2GRAY);
    mean_threshold(grey, binary, 15, 10);
    cv::dilate(binary, binary, cv::Mat());
    cv::rectangle(binary, cv::Point(0, 0), cv::Point(binary.cols - 1, binary.rows - 1), cv::Scalar(255), 3);
    planes.emplace_back(s.name, binary);
  }
  planes.emplace_back("all light", cv::Mat(9, 12, CV_8UC1, cv::Scalar(255)));
  planes.emplace_back("all dark", cv::Mat(9, 12, CV_8UC1, cv::Scalar(0)));
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(5, 2), cv::Size(2, 5), cv::Size(7, 3), cv::Size(3, 7)})
    planes.emplace_back("light " + std::to_string(size.width) + "x" + std::to_string(size.height),
                        cv::Mat(size, CV_8UC1, cv::Scalar(255)));
  planes.emplace_back("inside a larger plane", planes[2].second(cv::Rect(3, 4, 70, 50)));

  size_t holes = 0;
  for (const auto& [what, plane] : planes) {
    SCOPED_TRACE(what);
    const std::vector<std::vector<cv::Point>> expected = libraryHoles(plane);
    cv::Mat traced = plane.clone();
    if (what == "inside a larger plane") {
      cv::Mat outer(plane.rows + 6, plane.cols + 9, CV_8UC1, cv::Scalar(255));
      traced = outer(cv::Rect(4, 3, plane.cols, plane.rows));
      plane.copyTo(traced);
    }
    hole_scanner scanner(traced);
    std::vector<std::vector<cv::Point>> got;
    const cv::Point* points = nullptr;
    int n = 0;
    while (scanner.next(points, n)) got.emplace_back(points, points + n);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], expected[k]) << "hole " << k;
    holes += got.size();
  }
  EXPECT_GT(holes, 2000u);
}

// The finder's polygon approximation against the library's, point for
// point, on the outlines it meets: the holes of a noisy board's
// binarisations and of textured scenes, each approximated at the finder's
// tolerances in turn (its splits kept from one to the next) and again
// from the first pass's result (which, where the first pass says so,
// repeats that result), then at tolerances out of order; and on
// polygons of one and two points, with repeated and collinear points, and
// with coordinates of tens of thousands of pixels.
TEST(CornerFinder, PolygonApproximationIsTheLibrarysPointForPoint) {
  std::vector<std::vector<cv::Point>> polygons = {
      {{5, 5}},
      {{0, 0}, {9, 3}},
      {{0, 0}, {10, 0}, {10, 0}, {20, 0}, {20, 10}, {10, 10}, {0, 10}, {0, 10}},
      {{0, 0}, {40, 1}, {80, 0}, {80, 40}, {79, 80}, {40, 78}, {0, 80}, {1, 40}},
      {{0, 0}, {30, 0}, {31, 50}, {32, 0}, {60, 0}, {60, 30}, {0, 30}},
      {{0, 0}, {15000, 3}, {30000, 0}, {30003, 20000}, {15000, 19990}, {0, 20000}}};
  cv::Mat noisy;
  mean_threshold(noisyBoard(-45), noisy, 7, 0);
  std::vector<cv::Mat> binaries{noisy};
  for (const chart_render::SceneInfo& s : chart_render::textured_scenes()) {
    cv::Mat grey, binary;
    cv::cvtColor(chart_render::textured_scene(s.scene, 320, 240), grey, cv::COLOR_BGR2GRAY);
    mean_threshold(grey, binary, 15, 10);
    cv::dilate(binary, binary, cv::Mat());
    binaries.push_back(binary);
  }
  for (const cv::Mat& b : binaries) {
    std::vector<std::vector<cv::Point>> holes;
    trace_holes(b, holes, nullptr);
    for (auto& h : holes)
      if (h.size() >= 4) polygons.push_back(std::move(h));
  }
  ASSERT_GT(polygons.size(), 3000u);

  const double tolerances[] = {2, 3, 4, 5, 6, 7, 0.5, 12, 1, 2.5};
  closed_approximation first, second;
  std::vector<cv::Point> expected, expected_twice, got, twice;
  int checked = 0, repeated = 0;
  for (const std::vector<cv::Point>& polygon : polygons) {
    got.resize(polygon.size());
    twice.resize(polygon.size());
    first.reset(polygon.data(), static_cast<int>(polygon.size()));
    for (double eps : tolerances) {
      cv::approxPolyDP(polygon, expected, eps, true);
      got.resize(polygon.size());
      got.resize(static_cast<size_t>(first.approximate(eps, got.data())));
      ASSERT_EQ(got, expected) << "polygon " << checked << " of " << polygon.size() << " points at " << eps;
      cv::approxPolyDP(expected, expected_twice, eps, true);
      if (first.repeats(got.data(), static_cast<int>(got.size()))) {
        ASSERT_EQ(expected_twice, got) << "polygon " << checked << " repeated at " << eps;
        ++repeated;
      }
      second.reset(got.data(), static_cast<int>(got.size()));
      twice.resize(got.size());
      twice.resize(static_cast<size_t>(second.approximate(eps, twice.data())));
      ASSERT_EQ(twice, expected_twice) << "polygon " << checked << " again at " << eps;
    }
    ++checked;
  }
  // The second pass is most often a repeat of the first.
  EXPECT_GT(repeated, checked);
}

// Refusing a noisy board that runs off the frame means trying every
// binarisation, speckled ones too: none is passed over, since a board can
// hide in any of them. What grew with the speckle (the nesting of its
// contours, and linking its quadrangles pair by pair) stays off the road:
// linking looks at a bounded number of corners per quadrangle. The same
// board in frame is found.
TEST(CornerFinder, SpeckleOfABoardOutOfFrameCostsWorkInProportion) {
  std::vector<cv::Point2f> corners(9 * 6);
  int32_t count = 0;
  EXPECT_EQ(cvFindChessBoardCornerGuesses2(noisyBoard(-45), 9, 6, corners.data(), &count, 1, 31, 10), 0);
  EXPECT_EQ(cvcalibinit2_last_status().code, 0);
  EXPECT_GT(count, 0);
  const cvcalibinit2_work refused = cvcalibinit2_last_work();
  EXPECT_EQ(refused.nested, 0);
  // The speckle is traced: thousands of contours and quadrangles.
  EXPECT_GT(refused.contours, 360 * 480 / 10);
  EXPECT_GT(refused.quads, 2000);
  // Pair by pair, that would be hundreds of times more.
  EXPECT_LT(refused.corner_visits, 64 * 4 * refused.quads);

  ASSERT_EQ(cvFindChessBoardCornerGuesses2(noisyBoard(60), 9, 6, corners.data(), &count, 1, 31, 10), 1);
  EXPECT_EQ(count, 9 * 6);
  EXPECT_LT(cv::norm(corners[0] - cv::Point2f(89.5f, 89.5f)), 2.5);

  // The quadrangle filter groups the quadrangles by the boundary around them,
  // so it has them nested.
  cvFindChessBoardCornerGuesses2(noisyBoard(60), 9, 6, corners.data(), &count, 1 | kChessBoardFilterQuads, 31, 10);
  const cvcalibinit2_work filtered = cvcalibinit2_last_work();
  EXPECT_GT(filtered.binarisations, 0);
  EXPECT_EQ(filtered.nested, filtered.binarisations);
}

TEST(StretchContrast, CutsFivePercentTails) {
  cv::Mat out;
  const struct {
    int value;
    int expected;  // every pixel of a uniform image
  } uniform[] = {{100, 127}, {1, 127}, {0, 0}, {254, 127}};
  for (const auto& u : uniform) {
    SCOPED_TRACE(u.value);
    ASSERT_TRUE(stretch_contrast(cv::Mat(8, 8, CV_8UC1, cv::Scalar(u.value)), out));
    EXPECT_EQ(cv::countNonZero(out != u.expected), 0);
  }
  // 255 lies beyond the last of 256 bins over [0, 255]: no counts, no stretch.
  out = cv::Mat(2, 2, CV_8UC1, cv::Scalar(42));
  EXPECT_FALSE(stretch_contrast(cv::Mat(8, 8, CV_8UC1, cv::Scalar(255)), out));
  EXPECT_EQ(cv::countNonZero(out != 42), 0);
  EXPECT_FALSE(stretch_contrast(cv::Mat(), out));
  EXPECT_FALSE(stretch_contrast(cv::Mat(8, 8, CV_8UC3, cv::Scalar::all(9)), out));
  EXPECT_FALSE(stretch_contrast(cv::Mat(8, 8, CV_16UC1, cv::Scalar(9)), out));

  // A ramp over 0..249, 8 pixels per value (0.4 % each): the tails are the
  // lowest and highest twelve values, so lo = 11 and hi = 238.
  cv::Mat ramp(1, 2000, CV_8UC1);
  for (int i = 0; i < 2000; ++i) ramp.at<uint8_t>(i) = static_cast<uint8_t>(i / 8);
  ASSERT_TRUE(stretch_contrast(ramp, out));
  EXPECT_EQ(out.at<uint8_t>(88), 0);      // value 11
  EXPECT_EQ(out.at<uint8_t>(96), 1);      // value 12: 1 * 255 / 227
  EXPECT_EQ(out.at<uint8_t>(1000), 128);  // value 125: 114 * 255 / 227
  EXPECT_EQ(out.at<uint8_t>(1896), 253);  // value 237
  EXPECT_EQ(out.at<uint8_t>(1904), 255);  // value 238
}

// The table's counts are the library histogram's, on views of odd widths
// and on skewed histograms whose cut-offs fall inside a crowded value.
TEST(StretchContrast, TableCountsMatchTheLibraryHistogram) {
  cv::RNG rng(3);
  for (const int width : {1, 3, 5, 37, 70}) {
    SCOPED_TRACE(width);
    cv::Mat frame(20, width + 4, CV_8UC1);
    rng.fill(frame, cv::RNG::NORMAL, 120, 40);
    frame(cv::Rect(0, 0, 2, 20)).setTo(7);
    // Runs of equal pixels, as flat paper gives them, some of them broken by one other value.
    if (width > 40) {
      frame(cv::Rect(3, 2, 40, 9)).setTo(250);
      frame.at<uint8_t>(5, 20) = 251;
    }
    const cv::Mat view = frame(cv::Rect(2, 1, width, 18));
    const int channel = 0, bins = 256;
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    cv::Mat values;
    cv::calcHist(&view, 1, &channel, cv::Mat(), values, 1, &bins, ranges, true, false);
    std::vector<double> counts(256, 0.0);
    for (int v = 0; v < 255; ++v) counts[v] = values.at<float>(v);
    std::vector<double> counted;
    ASSERT_TRUE(value_counts(view, counted));
    counted[255] = 0;  // beyond the histogram's last bin
    EXPECT_EQ(counted, counts);
    cv::Mat expected, got;
    const bool made = stretch_table_of_counts(counts, expected);
    ASSERT_EQ(stretch_table(view, got), made);
    if (made) {
      EXPECT_EQ(cv::countNonZero(got != expected), 0);
    }
  }
}

// The stretch table applied sixteen pixels at a time must give the library
// lookup's result for every value, any width and a view into a larger image.
TEST(StretchContrast, TableApplicationMatchesTheLibraryLookup) {
  const struct {
    int lo, hi;  // range the source image's values are spread over
  } ranges[] = {{0, 255}, {40, 43}, {100, 102}, {3, 250}, {60, 200}, {0, 30}};
  cv::RNG rng(7);
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.lo);
    cv::Mat image(5, 37, CV_8UC1);
    rng.fill(image, cv::RNG::UNIFORM, r.lo, r.hi + 1);
    cv::Mat lut;
    if (!stretch_table(image, lut)) continue;
    cv::Mat all(1, 256, CV_8UC1);
    for (int v = 0; v < 256; ++v) all.at<uint8_t>(v) = static_cast<uint8_t>(v);
    for (const cv::Mat& in : {image, all, cv::Mat(all.colRange(3, 250))}) {
      cv::Mat expected, got;
      cv::LUT(in, lut, expected);
      apply_stretch(in, lut, got);
      EXPECT_EQ(cv::countNonZero(got != expected), 0);
    }
    cv::Mat frame(7, 40, CV_8UC1, cv::Scalar(9));
    cv::Mat view = frame(cv::Rect(2, 1, image.cols, image.rows));
    apply_stretch(image, lut, view);
    cv::Mat expected;
    cv::LUT(image, lut, expected);
    EXPECT_EQ(cv::countNonZero(frame(cv::Rect(2, 1, image.cols, image.rows)) != expected), 0);
    EXPECT_EQ(frame.at<uint8_t>(0, 0), 9);
  }
}

TEST(ReduceArea, MatchesTheLibraryAreaResizeAndItsGreyMix) {
  // Every block sum's remainder occurs in random images, so each rounding
  // rule (halves up when halving, to even otherwise) is met.
  const struct {
    int factor, channels, cols, rows;
    bool view;  // a view into a larger image, rows not contiguous
  } cases[] = {
      {2, 1, 100, 38, false}, {2, 3, 98, 40, true},  {4, 3, 96, 64, false},  {4, 4, 64, 12, true},
      {4, 2, 40, 8, false},   {8, 3, 72, 16, false}, {16, 1, 48, 32, false}, {16, 4, 32, 16, true},
      {4, 3, 99, 66, false},   // sizes the factor does not divide: the library's weights
      {3, 3, 60, 30, false},   // not a power of two
      {4, 1, 4, 4, false},     // a single pixel
      {2, 3, 98, 300, false},  // the grey plane in several bands, the last one short
      {2, 3, 64, 256, true},   // bands that end at the image's end
  };
  cv::RNG rng(11);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.factor << " x" << c.channels << " " << c.cols << "x" << c.rows);
    cv::Mat frame(c.rows + 6, c.cols + 10, CV_8UC(c.channels));
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat image =
        c.view ? frame(cv::Rect(3, 2, c.cols, c.rows)) : frame(cv::Rect(0, 0, c.cols, c.rows)).clone();
    cv::Mat expected, got;
    cv::resize(image, expected, cv::Size(c.cols / c.factor, c.rows / c.factor), 0, 0, cv::INTER_AREA);
    reduce_area(image, c.factor, got);
    ASSERT_EQ(got.size(), expected.size());
    ASSERT_EQ(got.type(), expected.type());
    EXPECT_EQ(cv::countNonZero(got.reshape(1) != expected.reshape(1)), 0);
    // The search's grey plane, made in bands: the reduced image's mix.
    if (c.channels == 2) continue;
    cv::Mat mixed, grey;
    if (c.channels == 1)
      mixed = expected;
    else
      cv::cvtColor(expected, mixed, cv::COLOR_BGR2GRAY);
    reduce_area_grey(image, c.factor, grey);
    ASSERT_EQ(grey.size(), mixed.size());
    ASSERT_EQ(grey.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(grey != mixed), 0);
  }
}

TEST(GreyMix, MatchesTheLibraryMixForEveryBlueAndGreen) {
  // Every blue and green level beside a few reds, where the weights' rounding
  // decides ties; then views of four channels and of odd widths.
  for (const int red : {0, 1, 128, 254, 255}) {
    SCOPED_TRACE(red);
    cv::Mat image(256, 256, CV_8UC3);
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) image.at<cv::Vec3b>(g, b) = cv::Vec3b(uint8_t(b), uint8_t(g), uint8_t(red));
    cv::Mat expected, got;
    cv::cvtColor(image, expected, cv::COLOR_BGR2GRAY);
    grey_mix(image, got);
    ASSERT_EQ(got.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(got != expected), 0);
  }
  cv::RNG rng(5);
  for (const int channels : {3, 4}) {
    cv::Mat frame(9, 40, CV_8UC(channels));
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    const cv::Mat view = frame(cv::Rect(1, 2, 37, 6));
    cv::Mat expected, got;
    cv::cvtColor(view, expected, cv::COLOR_BGR2GRAY);
    grey_mix(view, got);
    EXPECT_EQ(cv::countNonZero(got != expected), 0) << channels;
  }
}

TEST(MeanThreshold, MatchesTheLibraryAdaptiveThreshold) {
  struct Case {
    int cols, rows, block, offset;
  } cases[] = {
      {37, 23, 3, 10},
      {37, 23, 31, 10},
      {300, 7, 15, 5},
      {300, 40, 201, 4},  // column sums of 16 bits, products beyond them
      {64, 48, 7, 0},
      {64, 48, 7, -4},
      {16, 16, 5, 255},  // every pixel at or below the mean
      {9, 5, 101, 10},   // the window far wider and taller than the image
      {1, 1, 3, 10},
      {1, 40, 11, 3},
      {40, 1, 11, 3},
      // A row's running sums past 2^32.
      {6000, 3, 2901, 3},
  };
  cv::RNG rng(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " block " << c.block << " offset " << c.offset);
    cv::Mat image(c.rows, c.cols, CV_8UC1);
    // Smooth areas with noise, so that pixels sit on both sides of the mean.
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(image, image, cv::Size(5, 5), 1.5);
    cv::Mat expected, got;
    cv::adaptiveThreshold(image, expected, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, c.block, c.offset);
    mean_threshold(image, got, c.block, c.offset);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(cv::countNonZero(got != expected), 0);
    // Into its own input: the same bytes.
    cv::Mat same = image.clone();
    mean_threshold(same, same, c.block, c.offset);
    EXPECT_EQ(cv::countNonZero(same != expected), 0);
  }
}

TEST(StretchContrast, FloatInputUsesTwelveTwentyThreeSteps) {
  cv::Mat out;
  ASSERT_TRUE(stretch_contrast(cv::Mat(4, 4, CV_32FC1, cv::Scalar(0.5)), out));
  // 0.5 falls in bin 512 of 1024; lo = 511, hi = 513.
  const double low = 511.0 / 1023, high = 513.0 / 1023;
  EXPECT_EQ(out.type(), CV_8UC1);
  EXPECT_EQ(out.at<uint8_t>(0, 0), static_cast<int>(255 * (0.5 - low) / (high - low)));
  // Values outside [0, 1) are not counted, NaN maps to black.
  cv::Mat mixed(1, 40, CV_32FC1, cv::Scalar(0.25));
  mixed.colRange(20, 40).setTo(0.75);
  mixed.at<float>(0) = NAN;
  mixed.at<float>(1) = 7.0f;
  ASSERT_TRUE(stretch_contrast(mixed, out));
  EXPECT_EQ(out.at<uint8_t>(0), 0);
  EXPECT_EQ(out.at<uint8_t>(1), 255);
  EXPECT_EQ(out.at<uint8_t>(5), 0);
  // 0.75 falls in bin 768: hi = 769, just above it.
  EXPECT_EQ(out.at<uint8_t>(30), static_cast<int>(255 * (0.75 - 255.0 / 1023) / (769.0 / 1023 - 255.0 / 1023)));
  EXPECT_FALSE(stretch_contrast(cv::Mat(4, 4, CV_32FC1, cv::Scalar(2.0)), out));
}

TEST(SaddleFit, MovesGuessesOntoCornersAndLeavesBorderWindowsAlone) {
  const cv::Mat board = drawBoard(5, 4, 30);
  cv::Mat smooth;
  cv::GaussianBlur(board, smooth, cv::Size(5, 5), 0, 0, cv::BORDER_REPLICATE);
  const cv::Point2f truth = boardCorner(1, 2, 30);
  const int h = 11;
  std::vector<cv::Point2f> points = {
      truth + cv::Point2f(1.3f, -0.8f),
      cv::Point2f(h - 1.0f, 60.0f),                // nearest column below h
      cv::Point2f(smooth.cols - h - 1.0f, 60.0f),  // nearest column beyond width - h - 2
      cv::Point2f(60.0f, smooth.rows - h - 1.0f),  // likewise for rows
      cv::Point2f(NAN, 3.0f),
  };
  const std::vector<cv::Point2f> before = points;
  refine_saddle_points(smooth, points.data(), static_cast<int32_t>(points.size()), h);
  EXPECT_LT(cv::norm(points[0] - truth), 0.02);
  for (size_t k = 2; k < 4; ++k) EXPECT_EQ(points[k], before[k]) << k;
  EXPECT_EQ(points[1], before[1]);
  EXPECT_TRUE(std::isnan(points[4].x));

  // Nothing happens for a colour image, no points or a non-positive window.
  std::vector<cv::Point2f> again(before.begin(), before.begin() + 4);
  refine_saddle_points(cv::Mat(smooth.size(), CV_8UC3), again.data(), 1, h);
  refine_saddle_points(smooth, again.data(), 1, 0);
  refine_saddle_points(smooth, again.data(), 0, h);
  EXPECT_EQ(again, std::vector<cv::Point2f>(before.begin(), before.begin() + 4));
}

}  // namespace
