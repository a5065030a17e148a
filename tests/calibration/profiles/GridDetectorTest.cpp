/*
 * Checks the grid_detector C interface on chessboard photographs, on renders whose true corners
 * are known per colour channel, and on images with no chart. Most tests make a handle, pass an
 * image through detect(), which copies the outcome into a Result, and compare the corners with a
 * Render's truth through errors(). The handle carries state between calls: the corner accessors
 * and the point refinement work on its latest detection, so a detection must come first and a new
 * one replaces the old. Points preset to (-7, -7) show whether a refused call wrote to its output.
 */
#include "calibration/profiles/cvcalibinit2/grid_detector.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/chart_render/ChartRender.h"

namespace grid_detector_test {

namespace {

// Parameters the calibration command uses by default.
constexpr int32_t kBlock = 21;
constexpr int32_t kOffset = 10;
constexpr int32_t kWindow = 11;
// Scales the board's ideal points: with 10, row 2 and column 5 give (20, 50).
constexpr int32_t kSquare = 10;

// The macro has to be defined by the build as a path to the test data.
const std::string kCharts = std::string(KESTRIN_TEST_DATA) + "/charts/";

struct DetectorDeleter {
  void operator()(grid_detector* d) const { grid_detector_destroy(d); }
};
using Detector = std::unique_ptr<grid_detector, DetectorDeleter>;

Detector makeDetector() { return Detector(grid_detector_create()); }

// ran and info.found answer different questions: ran is 1 when the call was carried out, found is
// 1 only for a complete board. A partial set has ran 1, found 0 and a non-empty corners vector.
struct Result {
  int32_t ran = 0;
  grid_detector_info info{};
  std::vector<cv::Point2f> corners;
};

// Sizes the corners by the count the handle reports, not by columns * rows, so partial sets come
// back too. They are copies and stay valid after the next detection on the same handle.
Result detect(grid_detector* d, const cv::Mat& image, int columns = 9, int rows = 6) {
  Result r;
  r.ran = grid_detector_detect(d, image, columns, rows, kSquare, kBlock, kOffset, kWindow);
  EXPECT_EQ(grid_detector_get_info(d, &r.info), 1);
  uint32_t count = 0;
  EXPECT_EQ(grid_detector_corner_count(d, &count), 1);
  r.corners.resize(count);
  for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(grid_detector_corner_by_index(d, i, &r.corners[i]), 1);
  return r;
}

struct Render {
  cv::Mat image;
  int columns = 0, rows = 0;
  std::vector<std::array<cv::Point2d, 3>> truth;  // B, G, R per corner
};

// A missing file is reported, yet the function still returns, because gtest's ASSERT macros cannot
// be used in a function that returns a value. The caller then goes on with an empty image or
// truth.
Render loadRender(const std::string& name) {
  Render r;
  // IMREAD_COLOR gives 8-bit BGR, so a channel number indexes the image and the truth triples
  // alike.
  r.image = cv::imread(kCharts + "synthetic/" + name + ".png", cv::IMREAD_COLOR);
  EXPECT_FALSE(r.image.empty()) << name;
  EXPECT_TRUE(chart_render::read_truth(kCharts + "synthetic/" + name + ".txt", r.columns, r.rows, r.truth)) << name;
  return r;
}

// The means keep their sign and reveal a common shift; rms takes in both shift and scatter.
struct ErrorStats {
  double mean_x = 0, mean_y = 0, rms = 0;
};

// Compares index by index, so a correct set in the wrong order gives a large error. A wrong count
// or an empty set returns 1e9, which fails any of the limits used here instead of dividing by zero
// or reading past the end.
ErrorStats errors(const std::vector<cv::Point2f>& found, const Render& r, int channel) {
  ErrorStats s;
  if (found.size() != r.truth.size() || found.empty()) return {1e9, 1e9, 1e9};
  for (size_t k = 0; k < found.size(); ++k) {
    const double dx = found[k].x - r.truth[k][channel].x;
    const double dy = found[k].y - r.truth[k][channel].y;
    s.mean_x += dx;
    s.mean_y += dy;
    s.rms += dx * dx + dy * dy;
  }
  const double n = static_cast<double>(found.size());
  s.mean_x /= n;
  s.mean_y /= n;
  // This is the rms of the distance, not of one axis: corners all off by 0.03 in x and 0.04 in y
  // give 0.05.
  s.rms = std::sqrt(s.rms / n);
  return s;
}

// Squared distance from the image's top left corner, enough for telling which of two corners is
// nearer.
double sq(const cv::Point2f& p) { return static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y; }

TEST(GridDetector, FindsEveryLeftChartInRowMajorOrder) {
  const char* names[] = {"left01", "left02", "left03", "left04", "left05", "left06", "left07",
                         "left08", "left09", "left11", "left12", "left13", "left14"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const cv::Mat image = cv::imread(kCharts + name + ".jpg", cv::IMREAD_COLOR);
    ASSERT_FALSE(image.empty());
    Detector d = makeDetector();
    const Result r = detect(d.get(), image);
    EXPECT_EQ(r.ran, 1);
    ASSERT_EQ(r.info.found, 1);
    EXPECT_EQ(r.info.columns, 9);
    EXPECT_EQ(r.info.rows, 6);
    ASSERT_EQ(r.corners.size(), 54u);

    for (int row = 0; row < 6; ++row) {
      for (int col = 0; col < 9; ++col) {
        cv::Point2f p;
        ASSERT_EQ(grid_detector_corner_at(d.get(), row, col, &p), 1);
        // Both accessors must agree exactly on the numbering: row 2, column 5 is index 23.
        EXPECT_EQ(p, r.corners[row * 9 + col]);
      }
    }
    // Fixes which end of the board comes first: corner 0 lies no farther from the image origin
    // than the last corner.
    EXPECT_LE(sq(r.corners[0]), sq(r.corners[53]));

    // Row-major: steps along a row all point one way, and so do steps down a column.
    const cv::Point2f along = r.corners[8] - r.corners[0];
    // Index 45 is 5 * 9, the first corner of the last row. This and the vector along the first row
    // serve as reference directions, so the checks hold for a rotated board as well.
    const cv::Point2f down = r.corners[45] - r.corners[0];
    // A positive dot product means a step within 90 degrees of the reference. A swapped pair or a
    // row running backwards gives a negative one.
    for (int row = 0; row < 6; ++row)
      for (int col = 0; col + 1 < 9; ++col)
        EXPECT_GT((r.corners[row * 9 + col + 1] - r.corners[row * 9 + col]).dot(along), 0);
    for (int row = 0; row + 1 < 6; ++row)
      for (int col = 0; col < 9; ++col)
        EXPECT_GT((r.corners[(row + 1) * 9 + col] - r.corners[row * 9 + col]).dot(down), 0);

    // Cross-check against OpenCV's classic detector: the bulk of the corners agree.
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point2f> peer;
    ASSERT_TRUE(cv::findChessboardCorners(grey, cv::Size(9, 6), peer));
    cv::cornerSubPix(grey, peer, cv::Size(5, 5), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01));
    int close = 0;
    for (const cv::Point2f& p : r.corners) {
      double best = 1e9;
      // Nearest distance is used since the classic detector may number the corners from the other
      // end.
      for (const cv::Point2f& q : peer) best = std::min(best, cv::norm(p - q));
      if (best < 1.0) ++close;
    }
    // Up to six of the 54 corners may differ by a pixel or more.
    EXPECT_GE(close, 48);
  }
}

TEST(GridDetector, GreyCornersOfSyntheticRendersAreUnbiased) {
  struct Case {
    const char* name;
    double max_rms;
  };
  // Clean renders: frontal, steeply tilted, and with lens distortion plus strong vignetting.
  const Case cases[] = {{"clean_frontal", 0.03}, {"clean_tilted", 0.03}, {"distorted", 0.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Render render = loadRender(c.name);
    Detector d = makeDetector();
    const Result r = detect(d.get(), render.image, render.columns, render.rows);
    ASSERT_EQ(r.info.found, 1);
    // Grey corners are measured against the green truth, channel 1.
    const ErrorStats e = errors(r.corners, render, 1);
    EXPECT_LE(e.rms, c.max_rms);
    // Tighter than the rms limit: small errors may scatter, but must cancel over the board rather
    // than push it one way.
    EXPECT_LE(std::fabs(e.mean_x), 0.01);
    EXPECT_LE(std::fabs(e.mean_y), 0.01);
  }
}

TEST(GridDetector, NoiseAndBlurKeepCornersAccurate) {
  Render render = loadRender("clean_tilted");
  cv::Mat noisy;
  // Signed 16-bit values let the noise go below 0 and above 255 while it is added; the conversion
  // back to 8 bits then clips to that range.
  render.image.convertTo(noisy, CV_16SC3);
  cv::Mat noise(noisy.size(), CV_16SC3);
  // A fixed seed gives the same noise on each run, so the limits below do not fail by chance.
  cv::RNG rng(12345);
  rng.fill(noise, cv::RNG::NORMAL, 0, 5);
  noisy += noise;
  noisy.convertTo(noisy, CV_8UC3);
  // With an empty size, OpenCV derives the kernel from the sigma of 0.8.
  cv::GaussianBlur(noisy, noisy, cv::Size(0, 0), 0.8);
  Detector d = makeDetector();
  const Result r = detect(d.get(), noisy, render.columns, render.rows);
  ASSERT_EQ(r.info.found, 1);
  const ErrorStats e = errors(r.corners, render, 1);
  EXPECT_LE(e.rms, 0.06);
  EXPECT_LE(std::fabs(e.mean_x), 0.02);
  EXPECT_LE(std::fabs(e.mean_y), 0.02);
}

TEST(GridDetector, ChannelRefinementRecoversChromaticScale) {
  const Render render = loadRender("chromatic");
  Detector d = makeDetector();
  const Result r = detect(d.get(), render.image, render.columns, render.rows);
  ASSERT_EQ(r.info.found, 1);

  std::vector<std::vector<cv::Point2f>> planes(3, std::vector<cv::Point2f>(r.corners.size()));
  for (int ch = 0; ch < 3; ++ch) {
    SCOPED_TRACE(ch);
    // Each channel starts from the same grey corners, so differences between the planes come from
    // the image and not from the starting points.
    ASSERT_EQ(grid_detector_refine_points(d.get(), ch, kWindow, r.corners.data(),
                                          static_cast<uint32_t>(r.corners.size()), planes[ch].data()),
              1);
    EXPECT_LE(errors(planes[ch], render, ch).rms, 0.03);
  }
  // The rendered scales of blue and red about the principal point (the image centre).
  const cv::Point2d centre((render.image.cols - 1) * 0.5, (render.image.rows - 1) * 0.5);
  // In B, G, R order. A blue corner 300 px from the centre is drawn 1.2 px closer in than the
  // green one, a red corner 1.2 px farther out.
  const double rendered[3] = {0.996, 1.0, 1.004};
  for (int ch : {0, 2}) {
    double num = 0, den = 0;
    for (size_t k = 0; k < r.corners.size(); ++k) {
      const cv::Point2d g = cv::Point2d(planes[1][k]) - centre;
      const cv::Point2d c = cv::Point2d(planes[ch][k]) - centre;
      // The least-squares scale from green to this channel is sum(c.g) / sum(g.g). For g = (100,
      // 0) and c = (99.6, 0) that is 9960 / 10000 = 0.996. Corners far from the centre weigh most,
      // where the scale shows best.
      num += c.dot(g);
      den += g.dot(g);
    }
    EXPECT_NEAR(num / den, rendered[ch], 1e-4) << "channel " << ch;
  }
  // The channel refinement leaves the detection's own corners alone.
  const Result again = detect(d.get(), render.image, render.columns, render.rows);
  // Exact equality, so detecting the same image again after three refinements must repeat the
  // first result to the last bit.
  EXPECT_EQ(again.corners, r.corners);
}

TEST(GridDetector, HiddenSquareGivesLargestPartialSet) {
  const Render render = loadRender("occluded");
  Detector d = makeDetector();
  const Result r = detect(d.get(), render.image, render.columns, render.rows);
  EXPECT_EQ(r.ran, 1);
  EXPECT_EQ(r.info.found, 0);
  cv::Point2f p(-7, -7);
  // Access by row and column is refused without a complete board, although detect() has just read
  // the partial set by index.
  EXPECT_EQ(grid_detector_corner_at(d.get(), 0, 0, &p), 0);
  EXPECT_EQ(p, cv::Point2f(-7, -7));
  ASSERT_GT(r.corners.size(), 30u);
  ASSERT_LT(r.corners.size(), 54u);
  // Away from the occluder (rendered at x 300..370, y 180..250) every corner of
  // the partial set is a true corner, met once.
  const cv::Rect occluder(300, 180, 70, 70);
  std::vector<int> used(render.truth.size(), 0);
  int away = 0;
  for (const cv::Point2f& c : r.corners) {
    size_t best = 0;
    double best_d = 1e9;
    for (size_t k = 0; k < render.truth.size(); ++k) {
      const double dist = cv::norm(cv::Point2d(c) - render.truth[k][1]);
      if (dist < best_d) best_d = dist, best = k;
    }
    const cv::Point2d t = render.truth[best][1];
    const double dx = std::max({occluder.x - t.x, 0.0, t.x - occluder.br().x});
    // Together with dx, the distance from the true corner to the rectangle, 0 on an axis where it
    // lies within. For t = (400, 260), dx is 30 and dy is 10, about 32 px in all, so the corner is
    // skipped as too close to the occluder.
    const double dy = std::max({occluder.y - t.y, 0.0, t.y - occluder.br().y});
    if (std::hypot(dx, dy) < 40) continue;
    ++away;
    EXPECT_LT(best_d, 0.1);
    // The increment comes after the comparison: the first match sees 0, a second one on the same
    // true corner sees 1 and fails.
    EXPECT_EQ(used[best]++, 0);
  }
  // Keeps the loop from passing because nearly all corners were skipped.
  EXPECT_GT(away, 30);
}

// Empty, tiny and unusually typed images count as a completed search without a result: the call
// returns 1 and found is 0.
TEST(GridDetector, ImagesWithoutAChartFindNothing) {
  cv::Mat noise(240, 320, CV_8UC3);
  // The upper bound is exclusive, so bytes run from 0 to 255. The seed is fixed to keep the image
  // the same on each run.
  cv::RNG(7).fill(noise, cv::RNG::UNIFORM, 0, 256);
  const struct {
    const char* what;
    cv::Mat image;
  } cases[] = {
      {"uniform grey", cv::Mat(240, 320, CV_8UC3, cv::Scalar::all(128))},
      {"uniform white", cv::Mat(240, 320, CV_8UC1, cv::Scalar(255))},
      {"noise", noise},
      {"empty", cv::Mat()},
      {"one pixel", cv::Mat(1, 1, CV_8UC1, cv::Scalar(3))},
      {"16-bit", cv::Mat(64, 64, CV_16UC1, cv::Scalar(1000))},
      {"two channels", cv::Mat(64, 64, CV_8UC2, cv::Scalar(1, 200))},
      {"float uniform", cv::Mat(64, 64, CV_32FC1, cv::Scalar(0.5))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Detector d = makeDetector();
    const Result r = detect(d.get(), c.image);
    EXPECT_EQ(r.ran, 1);
    EXPECT_EQ(r.info.found, 0);
    // Stray corners are allowed as a partial set, but no more than the 9 x 6 board holds.
    EXPECT_LE(r.corners.size(), 54u);
    cv::Point2f p(-7, -7);
    EXPECT_EQ(grid_detector_corner_at(d.get(), 0, 0, &p), 0);
    EXPECT_EQ(p, cv::Point2f(-7, -7));
  }
}

TEST(GridDetector, AccessorsRefuseBadArgumentsAndWriteNothing) {
  Detector d = makeDetector();
  const cv::Point2f sentinel(-7, -7);
  cv::Point2f p = sentinel;
  // Starts at -1 so that the later found of 0 must have been written by the call.
  grid_detector_info info{-1, -1, -1};
  uint32_t count = 99;

  EXPECT_EQ(grid_detector_detect(nullptr, cv::Mat(), 9, 6, 1, 21, 10, 11), 0);
  EXPECT_EQ(grid_detector_get_info(nullptr, &info), 0);
  EXPECT_EQ(grid_detector_get_info(d.get(), nullptr), 0);
  EXPECT_EQ(grid_detector_corner_count(nullptr, &count), 0);
  EXPECT_EQ(grid_detector_corner_count(d.get(), nullptr), 0);
  EXPECT_EQ(grid_detector_corner_at(nullptr, 0, 0, &p), 0);
  EXPECT_EQ(grid_detector_corner_by_index(nullptr, 0, &p), 0);
  EXPECT_EQ(grid_detector_ideal_point(nullptr, 0, 0, &p), 0);
  // Destroying null is reported as 0, like the other calls on a null handle.
  EXPECT_EQ(grid_detector_destroy(nullptr), 0);

  // A new handle has nothing to give.
  EXPECT_EQ(grid_detector_get_info(d.get(), &info), 1);
  // Info and count succeed on a handle that has not detected anything and report zero, while the
  // calls that would hand out points are refused.
  EXPECT_EQ(info.found, 0);
  EXPECT_EQ(grid_detector_corner_count(d.get(), &count), 1);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(grid_detector_corner_at(d.get(), 0, 0, &p), 0);
  EXPECT_EQ(grid_detector_corner_by_index(d.get(), 0, &p), 0);
  EXPECT_EQ(grid_detector_refine_points(d.get(), 0, 11, &sentinel, 1, &p), 0);
  EXPECT_EQ(p, sentinel);

  const Render render = loadRender("clean_frontal");
  ASSERT_EQ(detect(d.get(), render.image).info.found, 1);
  EXPECT_EQ(grid_detector_ideal_point(d.get(), 2, 5, &p), 1);
  // x comes from the row and y from the column, each times the square size: 2 * 10 and 5 * 10.
  EXPECT_EQ(p, cv::Point2f(20, 50));
  p = sentinel;
  // One step outside on each side of the 6 x 9 board, then a pair for which row * 9 + column would
  // overflow 32 bits.
  const struct { int32_t row, column; } outside[] = {{-1, 0}, {0, -1}, {6, 0}, {0, 9}, {INT32_MAX, INT32_MAX}};
  for (const auto& o : outside) {
    EXPECT_EQ(grid_detector_corner_at(d.get(), o.row, o.column, &p), 0);
    EXPECT_EQ(grid_detector_ideal_point(d.get(), o.row, o.column, &p), 0);
  }
  // 54 is the first index past the end; UINT32_MAX would turn into -1 if it were converted to a
  // signed int.
  EXPECT_EQ(grid_detector_corner_by_index(d.get(), 54, &p), 0);
  EXPECT_EQ(grid_detector_corner_by_index(d.get(), UINT32_MAX, &p), 0);
  EXPECT_EQ(grid_detector_corner_at(d.get(), 0, 0, nullptr), 0);
  EXPECT_EQ(p, sentinel);
}

TEST(GridDetector, GreyPhotographsReadAsColourRefineEveryPlaneAlike) {
  const Render render = loadRender("chromatic");
  cv::Mat grey, same;
  cv::cvtColor(render.image, grey, cv::COLOR_BGR2GRAY);
  cv::merge(std::vector<cv::Mat>{grey, grey, grey}, same);
  // The same but for red in the lower half, moved a pixel: planes that
  // agree over most of the frame are no grey photograph.
  cv::Mat differ = same.clone();
  const int half = differ.rows / 2;
  // Runs from right to left so each pixel takes its left neighbour's old red value. Going the
  // other way would smear the first column's red across the whole row.
  for (int y = half; y < differ.rows; ++y)
    for (int x = differ.cols - 1; x > 0; --x) differ.at<cv::Vec3b>(y, x)[2] = differ.at<cv::Vec3b>(y, x - 1)[2];
  const auto refine = [&](grid_detector* d, const std::vector<cv::Point2f>& corners, int channel) {
    std::vector<cv::Point2f> out(corners.size());
    EXPECT_EQ(grid_detector_refine_points(d, channel, kWindow, corners.data(), static_cast<uint32_t>(corners.size()),
                                          out.data()),
              1);
    return out;
  };
  // Read as they are and, as encoded photographs are, as light.
  for (const double gamma : {1.0, 2.2}) {
    SCOPED_TRACE(gamma);
    Detector d = makeDetector();
    // Set before the detection, so that both the search and the refinements below run with it.
    ASSERT_EQ(grid_detector_set_gamma(d.get(), gamma), 1);
    const Result r = detect(d.get(), same, render.columns, render.rows);
    ASSERT_EQ(r.info.found, 1);
    const std::vector<cv::Point2f> blue = refine(d.get(), r.corners, 0);
    // Exact equality: with identical planes, the channel asked for must make no difference at all.
    EXPECT_EQ(refine(d.get(), r.corners, 1), blue);
    EXPECT_EQ(refine(d.get(), r.corners, 2), blue);
    // A plane refined first on a handle of its own gives the same corners.
    Detector alone = makeDetector();
    ASSERT_EQ(grid_detector_set_gamma(alone.get(), gamma), 1);
    ASSERT_EQ(detect(alone.get(), same, render.columns, render.rows).info.found, 1);
    // Starts from r.corners and not from this handle's own detection, so the inputs match those
    // above. Red comes first here, with no earlier blue result on the handle to draw on.
    EXPECT_EQ(refine(alone.get(), r.corners, 2), blue);
    // The next image on the same handle, from the same points, is refined afresh.
    ASSERT_EQ(detect(d.get(), differ, render.columns, render.rows).info.found, 1);
    // The starting points are the ones used for the previous image, so a result kept from that
    // image would leave red and blue equal and moved at 0.
    const std::vector<cv::Point2f> first = refine(d.get(), r.corners, 0), red = refine(d.get(), r.corners, 2);
    size_t moved = 0, upper = 0;
    for (size_t k = 0; k < r.corners.size(); ++k) {
      // Counts corners whose refinement window lies wholly in the shifted half, 15 px or more
      // below its edge. Red moved right by one pixel there, hence the 0.5 px threshold.
      if (r.corners[k].y >= half + kWindow + 4) moved += red[k].x - first[k].x > 0.5f ? 1 : 0;
      // Corners at least two windows above the edge see unshifted red, so red and blue must nearly
      // coincide.
      if (r.corners[k].y < half - 2 * kWindow) upper += std::fabs(red[k].x - first[k].x) < 0.02f ? 1 : 0;
    }
    EXPECT_GT(moved, 0u);
    EXPECT_GT(upper, 0u);
  }
}

TEST(GridDetector, SecondDetectionStartsAfresh) {
  const Render render = loadRender("clean_frontal");
  Detector d = makeDetector();
  ASSERT_EQ(detect(d.get(), render.image).info.found, 1);
  const Result blank = detect(d.get(), cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(90)));
  EXPECT_EQ(blank.ran, 1);
  EXPECT_EQ(blank.info.found, 0);
  // The corners of the first image must be gone, not merely marked as not found.
  EXPECT_TRUE(blank.corners.empty());
}

TEST(GridDetector, FloatSourcesFindTheSameCorners) {
  const Render render = loadRender("clean_tilted");
  Detector d = makeDetector();
  const Result bytes = detect(d.get(), render.image);
  ASSERT_EQ(bytes.info.found, 1);

  cv::Mat colour, grey;
  // Scaled to 0..1, the range OpenCV uses for float images.
  render.image.convertTo(colour, CV_32FC3, 1.0 / 255);
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  // Both images go through the same handle, three channels first and then one.
  for (const cv::Mat& image : {colour, grey}) {
    const Result floats = detect(d.get(), image);
    ASSERT_EQ(floats.info.found, 1);
    EXPECT_LE(errors(floats.corners, render, 1).rms, 0.03);
    std::vector<cv::Point2f> plane(floats.corners.size());
    // Channel 1 does not exist in the single-channel grey image, yet the call must succeed there
    // too.
    EXPECT_EQ(grid_detector_refine_points(d.get(), 1, kWindow, floats.corners.data(),
                                          static_cast<uint32_t>(plane.size()), plane.data()),
              1);
    EXPECT_LE(errors(plane, render, 1).rms, 0.03);
  }
}

TEST(GridDetector, RefinePointsArguments) {
  const Render render = loadRender("clean_frontal");
  cv::Mat image = render.image.clone();
  // Blue plane saturated: nothing to stretch there.
  cv::Mat planes[3];
  cv::split(image, planes);
  planes[0].setTo(255);
  cv::merge(planes, 3, image);

  Detector d = makeDetector();
  const Result r = detect(d.get(), image);
  // The board is still found because green and red keep their contrast in the grey conversion.
  ASSERT_EQ(r.info.found, 1);
  const uint32_t n = static_cast<uint32_t>(r.corners.size());
  const std::vector<cv::Point2f> sentinel(n, cv::Point2f(-7, -7));

  std::vector<cv::Point2f> out = sentinel;
  // No points, a null input, a null output and a plane without contrast are refused in turn, and
  // the check after them shows that none of these calls wrote to out.
  EXPECT_EQ(grid_detector_refine_points(d.get(), 1, 11, r.corners.data(), 0, out.data()), 0);
  EXPECT_EQ(grid_detector_refine_points(d.get(), 1, 11, nullptr, n, out.data()), 0);
  EXPECT_EQ(grid_detector_refine_points(d.get(), 1, 11, r.corners.data(), n, nullptr), 0);
  EXPECT_EQ(grid_detector_refine_points(d.get(), 0, 11, r.corners.data(), n, out.data()), 0);
  EXPECT_EQ(out, sentinel);

  std::vector<cv::Point2f> default_window(n), eleven(n);
  // A window of 0 stands for the default, which the comparison below shows to be 11.
  EXPECT_EQ(grid_detector_refine_points(d.get(), 2, 0, r.corners.data(), n, default_window.data()), 1);
  EXPECT_EQ(grid_detector_refine_points(d.get(), 2, 11, r.corners.data(), n, eleven.data()), 1);
  EXPECT_EQ(default_window, eleven);
  EXPECT_LE(errors(eleven, render, 2).rms, 0.03);

  // Refining in place, and on the grey conversion (a channel beyond the image's).
  std::vector<cv::Point2f> in_place = r.corners;
  // Input and output are the same buffer, so a point must be read before its result is written.
  EXPECT_EQ(grid_detector_refine_points(d.get(), 7, 11, in_place.data(), n, in_place.data()), 1);
  EXPECT_LE(errors(in_place, render, 1).rms, 0.05);
}

TEST(GridDetector, HandleKeepsItsSourceImageAlive) {
  const Render render = loadRender("clean_frontal");
  Detector d = makeDetector();
  {
    // The local Mat goes out of scope before the refinement reads pixels again. That works only if
    // the handle holds its own reference to the image data or a copy of it.
    cv::Mat temporary = render.image.clone();
    ASSERT_EQ(detect(d.get(), temporary).info.found, 1);
  }
  std::vector<cv::Point2f> corners(54), plane(54);
  // Read from the handle, since the Result above was dropped at once.
  for (uint32_t i = 0; i < 54; ++i) grid_detector_corner_by_index(d.get(), i, &corners[i]);
  EXPECT_EQ(grid_detector_refine_points(d.get(), 1, 11, corners.data(), 54, plane.data()), 1);
  EXPECT_LE(errors(plane, render, 1).rms, 0.03);
}

}  // namespace

namespace {

TEST(GridDetector, LargePhotographsAreSearchedReducedAndRefinedInFull) {
  // Five times the size of a committed render: the search runs on a reduced
  // copy, the refinement on the full image around the corners only.
  const Render render = loadRender("clean_tilted");
  constexpr double kScale = 5;
  cv::Mat large;
  cv::resize(render.image, large, cv::Size(), kScale, kScale, cv::INTER_LINEAR);
  Render scaled = render;
  // Pixel centres sit at whole coordinates, so half a pixel is added before scaling and taken off
  // after, as cv::resize does: x = 10 becomes 10.5 * 5 - 0.5 = 52. Plain multiplication would give
  // 50 and a false error of 2 px.
  for (auto& t : scaled.truth)
    for (cv::Point2d& p : t) p = (p + cv::Point2d(0.5, 0.5)) * kScale - cv::Point2d(0.5, 0.5);

  Detector d = makeDetector();
  // A window nearer the magnified corner's scale; errors in magnified pixels.
  constexpr int32_t kLargeWindow = 21;
  // Called directly because detect() passes fixed block and window sizes. The block grows with the
  // image to 105, keeping its size relative to the squares.
  ASSERT_EQ(grid_detector_detect(d.get(), large, 9, 6, kSquare, 5 * kBlock, kOffset, kLargeWindow), 1);
  grid_detector_info info{};
  ASSERT_EQ(grid_detector_get_info(d.get(), &info), 1);
  ASSERT_EQ(info.found, 1);
  std::vector<cv::Point2f> corners(54), green(54);
  for (uint32_t i = 0; i < 54; ++i) ASSERT_EQ(grid_detector_corner_by_index(d.get(), i, &corners[i]), 1);
  // 0.1 px here is 0.02 px at the size of the original render.
  EXPECT_LE(errors(corners, scaled, 1).rms, 0.1);
  ASSERT_EQ(grid_detector_refine_points(d.get(), 1, kLargeWindow, corners.data(), 54, green.data()), 1);
  EXPECT_LE(errors(green, scaled, 1).rms, 0.1);
  // A saturated plane cannot be stretched here either.
  std::vector<cv::Point2f> red(54, cv::Point2f(-7, -7));
  cv::Mat planes[3];
  cv::split(large, planes);
  planes[2].setTo(255);
  cv::merge(planes, 3, large);
  // The handle must take in the changed image before refining. The corners of the first detection
  // still serve as starting points, since the board has not moved.
  ASSERT_EQ(grid_detector_detect(d.get(), large, 9, 6, kSquare, 5 * kBlock, kOffset, kLargeWindow), 1);
  EXPECT_EQ(grid_detector_refine_points(d.get(), 2, kLargeWindow, corners.data(), 54, red.data()), 0);
  EXPECT_EQ(red[0], cv::Point2f(-7, -7));
}

}  // namespace

}  // namespace grid_detector_test
