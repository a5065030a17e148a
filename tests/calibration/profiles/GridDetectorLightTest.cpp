// The saddle fit in linear light: images encoded for display are refined on
// their values taken back to light, and corners on strongly bent lines
// (a fisheye lens) with windows small enough for the lines to stay straight.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

#include "calibration/profiles/cvcalibinit2/grid_detector.h"
#include "calibration/profiles/cvcalibinit2/grid_preparation.h"
#include "tools/chart_render/ChartRender.h"

namespace {

struct DetectorDeleter {
  void operator()(grid_detector* d) const { grid_detector_destroy(d); }
};
using Detector = std::unique_ptr<grid_detector, DetectorDeleter>;

constexpr int32_t kBlock = 31;
constexpr int32_t kWindow = 11;

struct Corners {
  bool found = false;
  std::vector<cv::Point2f> grey, channel[3];  // B, G, R refined from the grey corners
};

Corners detect(const cv::Mat& image, const chart_render::Params& p, double gamma, int blocks = 1) {
  Corners c;
  Detector d(grid_detector_create());
  EXPECT_EQ(grid_detector_set_gamma(d.get(), gamma), 1);
  EXPECT_EQ(grid_detector_set_colour_blocks(d.get(), blocks, blocks), 1);
  EXPECT_EQ(grid_detector_detect(d.get(), image, p.columns, p.rows, 1, kBlock, 10, kWindow), 1);
  grid_detector_info info{};
  EXPECT_EQ(grid_detector_get_info(d.get(), &info), 1);
  if (!info.found) return c;
  c.found = true;
  c.grey.resize(static_cast<size_t>(p.columns * p.rows));
  for (int r = 0; r < p.rows; ++r)
    for (int col = 0; col < p.columns; ++col)
      EXPECT_EQ(grid_detector_corner_at(d.get(), r, col, &c.grey[static_cast<size_t>(r * p.columns + col)]), 1);
  for (int ch = 0; ch < 3 && image.channels() == 3; ++ch) {
    c.channel[ch].resize(c.grey.size());
    EXPECT_EQ(grid_detector_refine_points(d.get(), ch, kWindow, c.grey.data(), static_cast<uint32_t>(c.grey.size()),
                                          c.channel[ch].data()),
              1);
  }
  return c;
}

// RMS and mean error against the truth of channel `ch`; the detection's
// first corner may be either end of the board, so the order is matched.
struct Errors {
  double rms = 1e9, mean_x = 1e9, mean_y = 1e9;
};

Errors errors(const std::vector<cv::Point2f>& found, const chart_render::Render& r, int ch) {
  Errors e;
  if (found.size() != r.truth.size() || found.empty()) return e;
  const size_t n = found.size();
  const bool reversed =
      cv::norm(cv::Point2d(found[0]) - r.truth[n - 1][ch]) < cv::norm(cv::Point2d(found[0]) - r.truth[0][ch]);
  double s2 = 0, sx = 0, sy = 0;
  for (size_t k = 0; k < n; ++k) {
    const cv::Point2d d = cv::Point2d(found[k]) - r.truth[reversed ? n - 1 - k : k][ch];
    s2 += d.dot(d), sx += d.x, sy += d.y;
  }
  e.rms = std::sqrt(s2 / static_cast<double>(n));
  e.mean_x = sx / static_cast<double>(n);
  e.mean_y = sy / static_cast<double>(n);
  return e;
}

// Largest error against the truth of channel `ch`, the order matched as above.
double worst(const std::vector<cv::Point2f>& found, const chart_render::Render& r, int ch) {
  if (found.size() != r.truth.size() || found.empty()) return 1e9;
  const size_t n = found.size();
  const bool reversed =
      cv::norm(cv::Point2d(found[0]) - r.truth[n - 1][ch]) < cv::norm(cv::Point2d(found[0]) - r.truth[0][ch]);
  double most = 0;
  for (size_t k = 0; k < n; ++k)
    most = std::max(most, cv::norm(cv::Point2d(found[k]) - r.truth[reversed ? n - 1 - k : k][ch]));
  return most;
}

// Least-squares scale of channel `ch` against green about (cx, cy), less the rendered one.
double scaleError(const Corners& c, const chart_render::Render& r, const chart_render::Params& p, int ch) {
  const size_t n = c.grey.size();
  const bool reversed =
      cv::norm(cv::Point2d(c.grey[0]) - r.truth[n - 1][1]) < cv::norm(cv::Point2d(c.grey[0]) - r.truth[0][1]);
  const cv::Point2d centre(p.cx < 0 ? (p.width - 1) * 0.5 : p.cx, p.cy < 0 ? (p.height - 1) * 0.5 : p.cy);
  double num = 0, den = 0;
  for (size_t k = 0; k < n; ++k) {
    const auto& t = r.truth[reversed ? n - 1 - k : k];
    const cv::Point2d g = t[1] - centre;
    const cv::Point2d difference = (cv::Point2d(c.channel[ch][k]) - t[ch]) - (cv::Point2d(c.channel[1][k]) - t[1]);
    num += difference.dot(g);
    den += g.dot(g);
  }
  return num / den;
}

// A tilted view of the chart through a mildly distorting lens, rendered
// finely enough that its own sampling error stays well below the bounds.
chart_render::Params tiltedView() {
  chart_render::Params p;
  p.focal = 580;
  p.k1 = -0.1;
  p.k2 = 0.02;
  p.rvec = {0.3, 0.25, 0.05};
  p.tvec = {-2.6, -1.8, 580.0 / 37};
  p.supersample = 16;
  p.channel_scale = {0.9995, 1.0, 1.0004};
  return p;
}

TEST(GridDetectorLight, DisplayEncodedCornersAreRefinedInLight) {
  chart_render::Params p = tiltedView();
  p.output = chart_render::Params::Output::kGamma8;
  const chart_render::Render encoded = chart_render::render(p);
  p.output = chart_render::Params::Output::kLinear8;
  const chart_render::Render linear = chart_render::render(p);
  cv::Mat encodedFloat;
  encoded.image.convertTo(encodedFloat, CV_32FC3, 1.0 / 255);

  // Refined on the encoded values, the tilted corners are off by about
  // 0.05 px RMS, a bias that no noise explains; in light they are not.
  struct Case {
    const char* name;
    const chart_render::Render* render;
    cv::Mat image;
    double gamma, bound;
  };
  const Case cases[] = {
      {"encoded, its response undone", &encoded, encoded.image, 2.2, 0.02},
      {"encoded as float, its response undone", &encoded, encodedFloat, 2.2, 0.02},
      {"linear", &linear, linear.image, 1.0, 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Corners found = detect(c.image, p, c.gamma);
    ASSERT_TRUE(found.found);
    for (int ch = 0; ch < 3; ++ch) {
      const Errors e = errors(found.channel[ch], *c.render, ch);
      EXPECT_LE(e.rms, c.bound) << "channel " << ch;
      EXPECT_LE(std::hypot(e.mean_x, e.mean_y), 0.01) << "channel " << ch;
    }
    if (c.gamma != 1.0) {
      const Corners unrefined = detect(c.image, p, 1.0);
      ASSERT_TRUE(unrefined.found);
      EXPECT_GT(errors(unrefined.channel[1], *c.render, 1).rms, 2 * errors(found.channel[1], *c.render, 1).rms);
    }
    for (int ch : {0, 2}) EXPECT_NEAR(scaleError(found, *c.render, p, ch), 0, 1e-5) << "channel " << ch;
  }
}

TEST(GridDetectorLight, CornersOnBentLinesKeepChannelScales) {
  // A fisheye lens bends the lines through a corner across the window.
  chart_render::Params p;
  p.focal = 300;
  p.cx = 324;
  p.cy = 236;
  p.fisheye = true;
  p.fisheye_k = {0.02, -0.005, 0, 0};
  p.output = chart_render::Params::Output::kGamma8;
  p.supersample = 16;
  p.channel_scale = {0.9995, 1.0, 1.0004};
  const cv::Vec3d rvecs[] = {{0.3, 0.25, 0.05}, {-0.25, -0.3, -0.05}};
  const cv::Vec3d tvecs[] = {{-1.4, -0.9, 6.5}, {1.4, 0.9, 6.5}};
  for (size_t v = 0; v < 2; ++v) {
    SCOPED_TRACE(v);
    p.rvec = rvecs[v];
    p.tvec = tvecs[v];
    const chart_render::Render r = chart_render::render(p);
    const Corners c = detect(r.image, p, 2.2);
    ASSERT_TRUE(c.found);
    // With the full window everywhere the corners near the frame's edges
    // are pulled towards the inside of the bend: about 0.04 px RMS.
    for (int ch = 0; ch < 3; ++ch) EXPECT_LE(errors(c.channel[ch], r, ch).rms, 0.025) << "channel " << ch;
    for (int ch : {0, 2}) EXPECT_NEAR(scaleError(c, r, p, ch), 0, 1e-5) << "channel " << ch;
  }
}

TEST(GridDetectorLight, StronglyBentGridsKeepTheirCorners) {
  // Near a strong fisheye's border the true corners lie pixels off the
  // projective map of their neighbours; the neighbour check must leave
  // them alone rather than re-fit them onto points beside the corner.
  struct Lens {
    double cx, cy;
    std::array<double, 4> k;
  };
  for (const Lens& lens : {Lens{806, 596, {-0.06, 0.012, 0, 0}}, Lens{796, 606, {0.04, -0.008, 0, 0}}}) {
    chart_render::Params p;
    p.width = 1600;
    p.height = 1200;
    p.focal = 700;
    p.cx = lens.cx;
    p.cy = lens.cy;
    p.fisheye = true;
    p.fisheye_k = lens.k;
    p.output = chart_render::Params::Output::kGamma8;
    p.noise = 1;
    p.supersample = 16;
    p.channel_scale = {0.9995, 1.0, 1.0004};
    const cv::Vec3d rvecs[] = {{-0.25, -0.3, -0.05}, {0.1, 0.1, 1.3}};
    const cv::Vec3d tvecs[] = {{1.4, 0.9, 6.5}, {0, 0, 6.5}};
    for (size_t v = 0; v < 2; ++v) {
      SCOPED_TRACE(testing::Message() << "k1 " << lens.k[0] << " view " << v);
      p.rvec = rvecs[v];
      p.tvec = tvecs[v];
      const chart_render::Render r = chart_render::render(p);
      const Corners c = detect(r.image, p, 2.2);
      ASSERT_TRUE(c.found);
      EXPECT_LE(errors(c.grey, r, 1).rms, 0.05);
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_LE(errors(c.channel[ch], r, ch).rms, 0.04) << "channel " << ch;
        EXPECT_LE(worst(c.channel[ch], r, ch), 0.12) << "channel " << ch;
      }
    }
  }
}

// How far inside the frame the board's squares (not its white margin)
// reach at their nearest to a side and to the top or bottom, in pixels;
// negative when they cross the frame's edge.
cv::Point2d BoardInset(const chart_render::Params& p) {
  const double w = (p.columns + 1) * 0.5, h = (p.rows + 1) * 0.5;
  std::vector<cv::Point3d> outline;
  for (int k = 0; k <= 40; ++k) {
    const double a = k / 40.0;
    for (double side : {-1.0, 1.0}) {
      outline.emplace_back(w * (2 * a - 1), h * side, 0);
      outline.emplace_back(w * side, h * (2 * a - 1), 0);
    }
  }
  std::vector<cv::Point2d> image;
  const cv::Matx33d K(p.focal, 0, (p.width - 1) * 0.5, 0, p.focal, (p.height - 1) * 0.5, 0, 0, 1);
  cv::projectPoints(outline, p.rvec, p.tvec, K, std::vector<double>{p.k1, p.k2, p.p1, p.p2, p.k3}, image);
  cv::Point2d inset(1e9, 1e9);
  for (const cv::Point2d& q : image) {
    inset.x = std::min({inset.x, q.x, p.width - 1 - q.x});
    inset.y = std::min({inset.y, q.y, p.height - 1 - q.y});
  }
  return inset;
}

TEST(GridDetectorLight, BoardsReachingTheFrameEdgeAreFound) {
  // The board's outer corner on each edge and corner of the frame, upright
  // and turned a quarter, tilted towards the edge: its outer inner corners
  // lie within one square of the frame's edge.
  // Corners closer to the edge than the window's half side are refined with
  // a window that fits. (24 MP frames behave alike but take minutes here.)
  struct Frame {
    int width, height;
    double focal, square;  // pixels per square at the board
    int inset;             // of the board's outer corner, px
    double k1;
    // Turn the board first and tilt it after, as a hand holding it would,
    // and move it inwards until none of its squares leaves the frame: its
    // nearest side then lies `inset` from the frame's edge. Otherwise turn
    // and tilt form one rotation vector, whose axis the turn swings, and
    // only the named board corner is placed: in a frame corner the board's
    // sides then slant across the frame's edge (inner corners 8-25 px
    // from it, its outer squares cut).
    bool turnThenTilt;
  };
  for (const Frame f : {Frame{640, 480, 700, 40, 1, 0, false}, Frame{640, 480, 700, 40, 1, -0.08, true}}) {
    for (const double roll : {0.0, CV_PI / 2})
      for (int sx = -1; sx <= 1; ++sx)
        for (int sy = -1; sy <= 1; ++sy) {
          if (sx == 0 && sy == 0) continue;
          SCOPED_TRACE(testing::Message() << f.width << " x " << f.height << " k1 " << f.k1 << " roll " << roll
                                          << " at " << sx << ", " << sy);
          chart_render::Params p;
          p.width = f.width;
          p.height = f.height;
          p.focal = f.focal;
          p.k1 = f.k1;
          p.output = chart_render::Params::Output::kGamma8;
          p.noise = 1;
          p.supersample = 16;
          p.rvec = {0.15 * sy, -0.15 * sx, roll};
          if (f.turnThenTilt) {
            cv::Matx33d tilt, turn;
            cv::Rodrigues(cv::Vec3d(0.15 * sy, -0.15 * sx, 0), tilt);
            cv::Rodrigues(cv::Vec3d(0, 0, roll), turn);
            cv::Rodrigues(tilt * turn, p.rvec);
          }
          p.tvec = {0, 0, f.focal / f.square};
          // The board corner farthest towards the frame's side; the middle
          // of the board's side for an edge.
          const double along_x = std::cos(roll) * sx + std::sin(roll) * sy;
          const double along_y = -std::sin(roll) * sx + std::cos(roll) * sy;
          auto pick = [](double along, int count) {
            return along < -1e-9 ? -1.0 : along > 1e-9 ? count : (count - 1) * 0.5;
          };
          cv::Point2d target(sx < 0   ? f.inset
                             : sx > 0 ? f.width - 1 - f.inset
                                      : (f.width - 1) * 0.5,
                             sy < 0   ? f.inset
                             : sy > 0 ? f.height - 1 - f.inset
                                      : (f.height - 1) * 0.5);
          const cv::Point2d corner(pick(along_x, p.columns), pick(along_y, p.rows));
          ASSERT_TRUE(chart_render::anchor(p, corner, target));
          for (int step = 0; f.turnThenTilt && step < 20; ++step) {
            // Move the board's corner by as much as its nearest side is out
            // (or in) of its place.
            const cv::Point2d inset = BoardInset(p);
            const cv::Point2d out(sx * (f.inset - inset.x), sy * (f.inset - inset.y));
            if (cv::norm(out) <= 0.05) break;
            target -= out;
            ASSERT_TRUE(chart_render::anchor(p, corner, target));
          }
          if (f.turnThenTilt) {
            const cv::Point2d inset = BoardInset(p);
            EXPECT_NEAR(sx == 0 ? inset.y : inset.x, f.inset, 0.1);
            EXPECT_NEAR(sy == 0 ? inset.x : inset.y, f.inset, 0.1);
          }
          const chart_render::Render r = chart_render::render(p);
          const Corners c = detect(r.image, p, 2.2);
          ASSERT_TRUE(c.found);
          EXPECT_LE(errors(c.grey, r, 1).rms, 0.05);
          EXPECT_LE(errors(c.channel[1], r, 1).rms, 0.05);
          EXPECT_LE(worst(c.channel[1], r, 1), 0.1);
        }
  }
}

TEST(GridDetectorLight, LargeImagesGetTheSamePlaneAroundTheCorners) {
  // Beyond the search's size limit the light plane is made only around the
  // corners; there it must equal the whole image's.
  chart_render::Params p = tiltedView();
  p.output = chart_render::Params::Output::kGamma8;
  const chart_render::Render r = chart_render::render(p);
  cv::Mat large;
  cv::resize(r.image, large, cv::Size(), 3, 3, cv::INTER_LINEAR);
  Detector d(grid_detector_create());
  ASSERT_EQ(grid_detector_set_gamma(d.get(), 2.2), 1);
  ASSERT_EQ(grid_detector_detect(d.get(), large, p.columns, p.rows, 1, 3 * kBlock, 10, 21), 1);
  grid_detector_info info{};
  ASSERT_EQ(grid_detector_get_info(d.get(), &info), 1);
  ASSERT_EQ(info.found, 1);
  // Not the whole grid: the plain saddle fit, without the grid's checks.
  std::vector<cv::Point2f> points(static_cast<size_t>(p.columns * p.rows - 1)), patches(points.size());
  for (uint32_t i = 0; i < points.size(); ++i) ASSERT_EQ(grid_detector_corner_by_index(d.get(), i, &points[i]), 1);
  for (cv::Point2f& q : points) q += cv::Point2f(0.4f, -0.3f);
  ASSERT_EQ(
      grid_detector_refine_points(d.get(), 1, 21, points.data(), static_cast<uint32_t>(points.size()), patches.data()),
      1);
  cv::Mat plane, smoothed;
  ASSERT_TRUE(light_plane(large, 1, 2.2, plane));
  std::vector<cv::Point2f> whole(points);
  refine_saddle_points(plane, whole.data(), static_cast<int32_t>(whole.size()), 21, true);
  for (size_t k = 0; k < points.size(); ++k) EXPECT_LE(cv::norm(whole[k] - patches[k]), 1e-4) << k;
  // The smoothing folded into the fit is the one a smoothed plane has.
  cv::GaussianBlur(plane, smoothed, cv::Size(5, 5), 0, 0, cv::BORDER_REPLICATE);
  refine_saddle_points(smoothed, points.data(), static_cast<int32_t>(points.size()), 21);
  for (size_t k = 0; k < points.size(); ++k) EXPECT_LE(cv::norm(points[k] - patches[k]), 5e-4) << k;
}

TEST(LightPlane, FitThroughTheTableEqualsTheFitOnThePlane) {
  // The fit reads 8-bit images through a table instead of a float plane:
  // every channel choice must give bit for bit the corners of the plane,
  // also where the windows and the smoothing reach the image's edges.
  chart_render::Params p = tiltedView();
  p.output = chart_render::Params::Output::kGamma8;
  const chart_render::Render r = chart_render::render(p);
  cv::Mat grey, bgra;
  cv::cvtColor(r.image, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(r.image, bgra, cv::COLOR_BGR2BGRA);
  std::vector<cv::Point2f> starts;
  for (const auto& t : r.truth) starts.emplace_back(cv::Point2f(t[1]) + cv::Point2f(0.6f, -0.4f));
  // A corner whose windows' smoothing reaches past the image's top left corner.
  const cv::Point origin = cv::Point(r.truth[0][1]) - cv::Point(12, 12);
  const cv::Mat edge = r.image(cv::Rect(origin, cv::Point(r.image.cols, r.image.rows))).clone();
  const struct {
    const char* name;
    cv::Mat image;
    int channel;
    double gamma;
    cv::Point2f shift;  // of the starts into the image
  } cases[] = {
      {"one channel", grey, 0, 2.2, {}},
      {"grey mix", r.image, -1, 2.2, {}},
      {"red", r.image, 2, 1.8, {}},
      {"mix of a four-channel image", bgra, 4, 2.2, {}},
      {"grey mix at the image's edge", edge, -1, 2.2, -cv::Point2f(origin)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    light_table table;
    cv::Mat plane;
    ASSERT_TRUE(make_light_table(c.image, c.channel, c.gamma, table));
    ASSERT_TRUE(light_plane(c.image, c.channel, c.gamma, plane));
    std::vector<cv::Point2f> read(starts), converted(starts);
    for (size_t k = 0; k < starts.size(); ++k) read[k] = converted[k] = starts[k] + c.shift;
    const int n = static_cast<int>(starts.size());
    refine_saddle_points(c.image, read.data(), n, kWindow, true, &table);
    refine_saddle_points(plane, converted.data(), n, kWindow, true);
    check_grid_corners(c.image, read.data(), p.columns, p.rows, kWindow, true, &table);
    check_grid_corners(plane, converted.data(), p.columns, p.rows, kWindow, true);
    refit_bent_corners(c.image, read.data(), p.columns, p.rows, kWindow, true, &table);
    refit_bent_corners(plane, converted.data(), p.columns, p.rows, kWindow, true);
    EXPECT_NE(read[0], starts[0] + c.shift);
    for (size_t k = 0; k < starts.size(); ++k) EXPECT_EQ(read[k], converted[k]) << k;
    // The table keeps the levels its fits made; another image of the same
    // size read through it gets levels of its own.
    const cv::Mat other = cv::Scalar::all(255) - c.image;
    ASSERT_TRUE(light_plane(other, c.channel, c.gamma, plane));
    for (size_t k = 0; k < starts.size(); ++k) read[k] = converted[k] = starts[k] + c.shift;
    refine_saddle_points(other, read.data(), n, kWindow, true, &table);
    refine_saddle_points(plane, converted.data(), n, kWindow, true);
    EXPECT_EQ(read, converted);
  }

  // A table for another channel count, or for no 8-bit image, reads nothing.
  light_table table;
  ASSERT_TRUE(make_light_table(grey, 0, 2.2, table));
  std::vector<cv::Point2f> kept(starts);
  refine_saddle_points(r.image, kept.data(), static_cast<int>(kept.size()), kWindow, true, &table);
  cv::Mat floats;
  grey.convertTo(floats, CV_32F);
  refine_saddle_points(floats, kept.data(), static_cast<int>(kept.size()), kWindow, true, &table);
  EXPECT_EQ(kept, starts);
  EXPECT_FALSE(make_light_table(floats, 0, 2.2, table));
  EXPECT_FALSE(make_light_table(cv::Mat(4, 4, CV_8UC2, cv::Scalar::all(9)), 0, 2.2, table));
  for (double gamma : {0.0, 10.5, double(NAN)}) EXPECT_FALSE(make_light_table(grey, 0, gamma, table)) << gamma;
}

TEST(LightPlane, ValuesFollowTheResponse) {
  cv::Mat bgr(1, 3, CV_8UC3);
  bgr.at<cv::Vec3b>(0, 0) = {0, 128, 255};
  bgr.at<cv::Vec3b>(0, 1) = {255, 255, 255};
  bgr.at<cv::Vec3b>(0, 2) = {64, 32, 16};
  auto light = [](double v, double gamma) { return 255 * std::pow(v / 255, gamma); };
  auto grey = [&](const cv::Vec3b& p, double gamma) {
    return 0.114 * light(p[0], gamma) + 0.587 * light(p[1], gamma) + 0.299 * light(p[2], gamma);
  };
  cv::Mat floats;
  bgr.convertTo(floats, CV_32FC3, 1.0 / 255);
  floats.at<cv::Vec3f>(0, 2) = {-0.5f, NAN, 2.0f};  // below black, undefined, brighter than white

  struct Case {
    const char* name;
    cv::Mat image;
    int channel;
    double gamma;
    std::vector<double> expected;
  };
  const cv::Vec3b p0 = bgr.at<cv::Vec3b>(0, 0), p1 = bgr.at<cv::Vec3b>(0, 1), p2 = bgr.at<cv::Vec3b>(0, 2);
  const Case cases[] = {
      {"grey mix, encoded", bgr, -1, 2.2, {grey(p0, 2.2), grey(p1, 2.2), grey(p2, 2.2)}},
      {"grey mix for a channel beyond the image's", bgr, 3, 1.0, {grey(p0, 1), grey(p1, 1), grey(p2, 1)}},
      {"red, encoded", bgr, 2, 2.2, {light(255, 2.2), light(255, 2.2), light(16, 2.2)}},
      {"one-channel image ignores the channel",
       cv::Mat(1, 2, CV_8UC1, cv::Scalar(100)),
       2,
       2.0,
       {light(100, 2), light(100, 2)}},
      {"float green, clamped below", floats, 1, 2.2, {light(128, 2.2), 255, 0}},
      {"float red, brighter than white kept", floats, 2, 1.0, {255, 255, 510}},
      {"float blue, negative", floats, 0, 2.2, {0, 255, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat out;
    ASSERT_TRUE(light_plane(c.image, c.channel, c.gamma, out));
    ASSERT_EQ(out.type(), CV_32FC1);
    ASSERT_EQ(out.total(), c.expected.size());
    for (size_t k = 0; k < c.expected.size(); ++k)
      EXPECT_NEAR(out.at<float>(0, static_cast<int>(k)), c.expected[k], 1e-3 * (1 + c.expected[k])) << k;
  }

  cv::Mat out;
  EXPECT_FALSE(light_plane(cv::Mat(2, 2, CV_16UC1, cv::Scalar(9)), 0, 2.2, out));
  EXPECT_FALSE(light_plane(cv::Mat(2, 2, CV_8UC2, cv::Scalar::all(9)), 0, 2.2, out));
  for (double gamma : {0.0, -1.0, 10.5, double(NAN)}) EXPECT_FALSE(light_plane(bgr, 0, gamma, out)) << gamma;
  EXPECT_TRUE(out.empty());

  Detector d(grid_detector_create());
  EXPECT_EQ(grid_detector_set_gamma(nullptr, 2.2), 0);
  for (double gamma : {0.0, -2.2, 11.0, double(NAN), double(INFINITY)})
    EXPECT_EQ(grid_detector_set_gamma(d.get(), gamma), 0) << gamma;
  EXPECT_EQ(grid_detector_set_gamma(d.get(), 1.8), 1);
}

}  // namespace

// The counts light_plane takes on its way are value_counts of the plane it
// reads, and the levels those of the plane extracted first, on rows whose
// length four does not divide and in every channel count it reads one of.
TEST(LightPlane, CountsTakenOnTheWayAreThePlanesCounts) {
  cv::RNG rng(5);
  for (const int channels : {1, 3, 4}) {
    cv::Mat image(5, 37, CV_8UC(channels));
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    image(cv::Rect(0, 0, 20, 2)).setTo(cv::Scalar::all(255));  // runs of one value, the top one among them
    for (int channel = 0; channel < channels; ++channel) {
      SCOPED_TRACE(std::to_string(channels) + " channels, channel " + std::to_string(channel));
      cv::Mat plane, expected, out;
      cv::extractChannel(image, plane, channel);
      std::vector<double> counts, expectedCounts;
      ASSERT_TRUE(value_counts(plane, expectedCounts));
      ASSERT_TRUE(light_plane(plane, 0, 2.2, expected));
      ASSERT_TRUE(light_plane(image, channel, 2.2, out, &counts));
      EXPECT_EQ(counts, expectedCounts);
      ASSERT_EQ(out.size(), expected.size());
      EXPECT_EQ(cv::norm(out, expected, cv::NORM_INF), 0);
    }
  }
  // Counts are only of one channel of an 8-bit image.
  std::vector<double> counts;
  cv::Mat out;
  EXPECT_FALSE(light_plane(cv::Mat(2, 5, CV_8UC3, cv::Scalar::all(9)), -1, 2.2, out, &counts));
  EXPECT_FALSE(light_plane(cv::Mat(2, 5, CV_32FC1, cv::Scalar(0.5)), 0, 2.2, out, &counts));
  EXPECT_TRUE(counts.empty());
}

TEST(GridDetectorLight, FoldedSmoothingReplicatesTheBorder) {
  // A blurred, tilted corner whose window reaches the image's edge: the fit
  // that folds the smoothing in must read the edge as the smoothing does.
  cv::Mat raw(48, 48, CV_32FC1);
  const double cx = 12.3, cy = 11.6, angle = 0.3;
  for (int y = 0; y < raw.rows; ++y)
    for (int x = 0; x < raw.cols; ++x) {
      const double u = std::cos(angle) * (x - cx) + std::sin(angle) * (y - cy);
      const double v = -std::sin(angle) * (x - cx) + std::cos(angle) * (y - cy);
      raw.at<float>(y, x) = static_cast<float>(128 + 100 * std::tanh(u / 1.5) * std::tanh(v / 1.5));
    }
  cv::Mat smoothed;
  cv::GaussianBlur(raw, smoothed, cv::Size(5, 5), 0, 0, cv::BORDER_REPLICATE);
  for (const cv::Point2f start : {cv::Point2f(12.0f, 12.0f), cv::Point2f(11.5f, 11.0f)}) {
    cv::Point2f folded = start, explicitly = start;
    refine_saddle_points(raw, &folded, 1, 11, true);
    refine_saddle_points(smoothed, &explicitly, 1, 11);
    EXPECT_NE(folded, start);
    EXPECT_LE(cv::norm(folded - explicitly), 5e-4) << start;
  }
}

namespace {

// `image` (8-bit B, G, R) with blue's and red's differences from green
// shared by each 2 x 2 block, as a JPEG's 4:2:0 colour is decoded: each
// colour is green plus its block's mean difference, clipped at 255.
cv::Mat CodeColourInBlocks(const cv::Mat& image) {
  cv::Mat coded = image.clone();
  for (int y = 0; y + 1 < image.rows; y += 2)
    for (int x = 0; x + 1 < image.cols; x += 2)
      for (int c : {0, 2}) {
        int sum = 0;
        for (int k = 0; k < 4; ++k) {
          const cv::Vec3b& p = image.at<cv::Vec3b>(y + k / 2, x + k % 2);
          sum += p[c] - p[1];
        }
        for (int k = 0; k < 4; ++k)
          coded.at<cv::Vec3b>(y + k / 2, x + k % 2)[c] =
              cv::saturate_cast<uint8_t>(image.at<cv::Vec3b>(y + k / 2, x + k % 2)[1] + cvRound(sum / 4.0));
      }
  return coded;
}

}  // namespace

TEST(GridDetectorLight, ColoursClippedAtWhiteAreRefinedAsDecodedBeforeTheClip) {
  // Red's edges up to 1.5 px beyond green's on a white near 255: red's
  // coded difference overshoots white beside them, and clipped there its
  // corners lose part of their shift (measured: red's scale 6.9e-4 nearer 1
  // than rendered, a sixth of its lateral colour). Told the blocks, the
  // refinement also fits the corners whose windows clipped to the samples
  // as they were before the clip (3e-5: what the coding over blocks
  // keeps); the other corners, and the corners as read, stay as they were
  // (colours coded over blocks keep the saddle fit's corners).
  chart_render::Params p = tiltedView();
  p.output = chart_render::Params::Output::kGamma8;
  p.light = 250;
  p.supersample = 8;
  p.channel_scale = {0.9985, 1.0, 1.004};
  const chart_render::Render r = chart_render::render(p);
  const cv::Mat coded = CodeColourInBlocks(r.image);
  size_t whites = 0;
  for (auto it = coded.begin<cv::Vec3b>(); it != coded.end<cv::Vec3b>(); ++it) whites += (*it)[2] == 255;
  ASSERT_GT(whites, 100u);

  const Corners plain = detect(coded, p, 2.2, 2);
  ASSERT_TRUE(plain.found);
  Corners read = plain, restored = plain;
  Detector d(grid_detector_create());
  ASSERT_EQ(grid_detector_set_gamma(d.get(), 2.2), 1);
  ASSERT_EQ(grid_detector_set_colour_blocks(d.get(), 2, 2), 1);
  ASSERT_EQ(grid_detector_detect(d.get(), coded, p.columns, p.rows, 1, kBlock, 10, kWindow), 1);
  const auto count = static_cast<uint32_t>(plain.grey.size());
  for (int ch = 0; ch < 3; ++ch) {
    ASSERT_EQ(grid_detector_refine_points(d.get(), ch, kWindow, plain.grey.data(), count, read.channel[ch].data()), 1);
    // Green does not clip: nothing of it is fitted again.
    EXPECT_EQ(grid_detector_restored_points(d.get(), count, restored.channel[ch].data()), ch == 1 ? 0 : 1) << ch;
  }
  EXPECT_EQ(grid_detector_restored_points(d.get(), count - 1, restored.channel[2].data()), 0);
  EXPECT_GT(std::fabs(scaleError(plain, r, p, 2)), 3e-4);
  EXPECT_LT(std::fabs(scaleError(restored, r, p, 2)), 5e-5);
  size_t moved = 0;
  for (size_t k = 0; k < plain.grey.size(); ++k) {
    moved += restored.channel[2][k] != plain.channel[2][k] ? 1 : 0;
    // The corners as read are the plain refinement's.
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(read.channel[ch][k], plain.channel[ch][k]) << ch << " " << k;
  }
  EXPECT_GT(moved, 0u);
  EXPECT_LT(moved, plain.grey.size());
}

TEST(GridDetectorLight, ColourBlocksOutsideOneToFourAreRefused) {
  Detector d(grid_detector_create());
  for (const auto& [columns, rows] : {std::pair{0, 2}, std::pair{2, 0}, std::pair{5, 1}, std::pair{1, -1}})
    EXPECT_EQ(grid_detector_set_colour_blocks(d.get(), columns, rows), 0) << columns << " x " << rows;
  EXPECT_EQ(grid_detector_set_colour_blocks(d.get(), 2, 1), 1);
  EXPECT_EQ(grid_detector_set_colour_blocks(nullptr, 2, 2), 0);
}

namespace {

// An 800 x 600 view of box pixels, tilted, through a barrel lens.
chart_render::Params boxPixelView() {
  chart_render::Params p;
  p.width = 800, p.height = 600;
  p.focal = 900;
  p.k1 = -0.1;
  p.rvec = {0.3, -0.25, 0.1};
  p.tvec = {0, 0, 13};
  p.supersample = 16;
  return p;
}

TEST(GridDetectorLight, ColourCornersAreTakenFromTheirLines) {
  // A fall-off across the frame and noise, in 8-bit linear light and
  // encoded for display. The saddle fit's quadratic leans on the levels'
  // rounding where nothing dithers them (0.020 px RMS here without noise)
  // and its noise does not fall with the window (0.025 px at 2 levels);
  // from the lines the corners are 0.003 and 0.014 px off.
  struct Case {
    chart_render::Params::Output output;
    double gamma, noise, bound;
  };
  const Case cases[] = {{chart_render::Params::Output::kLinear8, 1.0, 0.0, 0.008},
                        {chart_render::Params::Output::kLinear8, 1.0, 2.0, 0.017},
                        {chart_render::Params::Output::kGamma8, 2.2, 2.0, 0.027}};
  for (const Case& c : cases) {
    chart_render::Params p = boxPixelView();
    p.falloff = {-0.4, 0, 0};
    p.noise = c.noise;
    p.output = c.output;
    const chart_render::Render r = chart_render::render(p);
    SCOPED_TRACE(testing::Message() << "gamma " << c.gamma << ", noise " << c.noise);
    const Corners found = detect(r.image, p, c.gamma);
    ASSERT_TRUE(found.found);
    for (int ch = 0; ch < 3; ++ch) EXPECT_LE(errors(found.channel[ch], r, ch).rms, c.bound) << "channel " << ch;
  }
}

}  // namespace

namespace {

TEST(GridDetectorLight, PointSampledPixelsArePlacedFromTheirLines) {
  // A pixel that samples 3 x 3 points of its area reads an edge in ninths
  // of the step: a line's crossings of the pixel rows are known to a third
  // of a pixel unless they fall at many places between the points, which
  // the line from its corner half-way to the next gives at any turn but a
  // small one. The saddle fit's window sees too few of those places: here
  // 0.08 and 0.021 px RMS off, red's and blue's scale up to 3.5e-5 and
  // 1.5e-5; from the lines 0.03 and 0.006 px, the scales within 3e-6.
  struct Case {
    double turn, bound, scale;
  };
  const Case cases[] = {{0.01, 0.04, 8e-6}, {0.09, 0.01, 6e-6}};
  for (const Case& c : cases) {
    chart_render::Params p;
    p.width = 800, p.height = 600;
    p.focal = 900;
    p.k1 = -0.08;
    p.rvec = {0.15, -0.1, c.turn};
    p.tvec = {0, 0, 11};
    p.supersample = 3;
    p.noise = 1.5;
    p.channel_scale = {0.9996, 1.0, 1.0004};
    p.output = chart_render::Params::Output::kLinear8;
    const chart_render::Render r = chart_render::render(p);
    SCOPED_TRACE(testing::Message() << "turned by " << c.turn);
    const Corners found = detect(r.image, p, 1.0);
    ASSERT_TRUE(found.found);
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_LE(errors(found.channel[ch], r, ch).rms, c.bound) << "channel " << ch;
    }
    for (const int ch : {0, 2}) {
      EXPECT_LE(std::fabs(scaleError(found, r, p, ch)), c.scale) << "channel " << ch;
    }
  }
}

}  // namespace

namespace {

// The corners of an image coded as a JPEG of `quality` (4:2:0 colour),
// decoded into `coded`; none found when the coding failed.
Corners detectJpeg(const cv::Mat& image, const chart_render::Params& p, int quality, cv::Mat& coded) {
  std::vector<uint8_t> file;
  if (!cv::imencode(".jpg", image, file, {cv::IMWRITE_JPEG_QUALITY, quality})) return {};
  coded = cv::imdecode(file, cv::IMREAD_COLOR);
  return coded.empty() ? Corners{} : detect(coded, p, 2.2, 2);
}

// Whether the detection's first corner is the truth's last.
bool reversedOrder(const std::vector<cv::Point2f>& grey, const chart_render::Render& r) {
  const size_t n = grey.size();
  return cv::norm(cv::Point2d(grey[0]) - r.truth[n - 1][1]) < cv::norm(cv::Point2d(grey[0]) - r.truth[0][1]);
}

// A detection of a JPEG's grid, as its colours' placing runs it; null
// when it failed.
Detector jpegDetector(const cv::Mat& coded, const chart_render::Params& p) {
  Detector d(grid_detector_create());
  if (grid_detector_set_gamma(d.get(), 2.2) != 1 || grid_detector_set_colour_blocks(d.get(), 2, 2) != 1 ||
      grid_detector_detect(d.get(), coded, p.columns, p.rows, 1, kBlock, 10, kWindow) != 1)
    d.reset();
  return d;
}

TEST(GridDetectorLight, JpegBrightnessIsPlacedFromItsLines) {
  // A JPEG codes its brightness mix at full resolution and its colour
  // differences at half: each colour's saddle fit keeps the differences'
  // coding at the edges, and so does their mix at the brightness shares.
  // The mix's own lines are free of it, read along half the side whatever
  // the pixels. Box pixels with little lateral colour: the colours' mix
  // 0.030 px RMS off the brightness's truth, the lines' 0.008 (0.020 from
  // the window's lines, 44 of 54 placed). 3 x 3-point pixels whose colours'
  // edges the lateral colour sets a pixel apart at the frame's edges, so
  // that the mix's ramp is wider than any colour's: 0.036 and 0.012, 53
  // placed (33 while the mix's own ramp told the outer ones blurred, 0.027).
  struct Case {
    int supersample;
    std::array<double, 3> scale;
    double placed, gain;
  };
  const Case cases[] = {{16, {0.9995, 1.0, 1.0008}, 0.9, 0.5}, {3, {0.998, 1.0, 1.0025}, 0.9, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "supersample " << c.supersample);
    chart_render::Params p = boxPixelView();
    p.supersample = c.supersample;
    p.noise = 1.5;
    p.channel_scale = c.scale;
    p.output = chart_render::Params::Output::kGamma8;
    const chart_render::Render r = chart_render::render(p);
    cv::Mat coded;
    const Corners found = detectJpeg(r.image, p, 90, coded);
    ASSERT_TRUE(found.found);
    const size_t n = found.grey.size();
    const bool reversed = reversedOrder(found.grey, r);
    // Blue, green, red, as the truth holds them.
    const auto brightness = [](const std::array<cv::Point2d, 3>& t) {
      return 0.114 * t[0] + 0.587 * t[1] + 0.299 * t[2];
    };
    const auto rms = [&](const std::vector<cv::Point2d>& at) {
      double squares = 0;
      for (size_t k = 0; k < n; ++k) {
        const cv::Point2d d = at[k] - brightness(r.truth[reversed ? n - 1 - k : k]);
        squares += d.dot(d);
      }
      return std::sqrt(squares / double(n));
    };
    std::vector<cv::Point2d> mix(n);
    for (size_t k = 0; k < n; ++k)
      mix[k] = brightness(
          {cv::Point2d(found.channel[0][k]), cv::Point2d(found.channel[1][k]), cv::Point2d(found.channel[2][k])});

    const Detector d = jpegDetector(coded, p);
    ASSERT_TRUE(d);
    std::vector<cv::Point2f> placed(n);
    std::vector<uint8_t> moved(n);
    const int32_t count =
        grid_detector_brightness_points(d.get(), kWindow, found.grey.data(), uint32_t(n), placed.data(), moved.data());
    EXPECT_GE(count, int32_t(c.placed * double(n)));
    // The corners the lines did not place keep the colours' mix.
    std::vector<cv::Point2d> lines(mix);
    for (size_t k = 0; k < n; ++k) {
      if (moved[k]) {
        lines[k] = cv::Point2d(placed[k]);
      } else {
        EXPECT_EQ(placed[k], found.grey[k]) << k;
      }
    }
    EXPECT_GT(rms(mix), 0.025);
    EXPECT_LT(rms(lines), c.gain * rms(mix));

    // Another grid than the detection's, or no colour, places nothing.
    std::vector<cv::Point2f> off(found.grey), out(n);
    off[0].x += 2 * kWindow;
    EXPECT_EQ(grid_detector_brightness_points(d.get(), kWindow, off.data(), uint32_t(n), out.data(), nullptr), 0);
    EXPECT_EQ(out, off);
    cv::Mat grey;
    cv::cvtColor(coded, grey, cv::COLOR_BGR2GRAY);
    Detector g(grid_detector_create());
    ASSERT_EQ(grid_detector_set_gamma(g.get(), 2.2), 1);
    ASSERT_EQ(grid_detector_detect(g.get(), grey, p.columns, p.rows, 1, kBlock, 10, kWindow), 1);
    EXPECT_EQ(grid_detector_brightness_points(g.get(), kWindow, found.grey.data(), uint32_t(n), out.data(), nullptr),
              0);
  }
}

}  // namespace

namespace {

// A lens's blur of 0.5 to 1 px spreads an edge past the band that reads a
// sharp one: its tails then sit in the levels' pixels, and a blurred line
// kept the saddle fit, whose window sees a small share of the side. Read
// over a band that holds the tails along half the side, a line's crossings
// keep the step's centre whatever the blur.
chart_render::Params blurredView(double blur, int scale) {
  chart_render::Params p = boxPixelView();
  p.width *= scale, p.height *= scale, p.focal *= scale;
  p.optical_blur = blur;
  p.noise = 1.5;
  p.channel_scale = {0.9995, 1.0, 1.0008};
  p.output = chart_render::Params::Output::kGamma8;
  return p;
}

// A render detected as its file is read: display-encoded, or in linear light.
Corners detectRender(const chart_render::Render& r, const chart_render::Params& p, bool linear) {
  cv::Mat image = r.image;
  if (linear) r.image.convertTo(image, CV_32F, 1 / 255.0);
  return detect(image, p, linear ? 1.0 : 2.2);
}

TEST(GridDetectorLight, BlurredColoursArePlacedFromTheirLines) {
  // Each colour's corners were 0.028 and 0.018 px RMS off (the saddle fit);
  // from the lines 0.010 and 0.007.
  struct Case {
    double blur;
    int scale;
    bool linear;
    double bound;
  };
  const Case cases[] = {{0.5, 1, false, 0.015}, {1.0, 2, true, 0.011}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "blur " << c.blur << ", frame x" << c.scale);
    chart_render::Params p = blurredView(c.blur, c.scale);
    if (c.linear) p.output = chart_render::Params::Output::kLinear8;
    const chart_render::Render r = chart_render::render(p);
    const Corners found = detectRender(r, p, c.linear);
    ASSERT_TRUE(found.found);
    for (int ch = 0; ch < 3; ++ch) EXPECT_LE(errors(found.channel[ch], r, ch).rms, c.bound) << "channel " << ch;
  }
}

TEST(GridDetectorLight, SmallBlurredSquaresKeepTheLeastNoisyPlacing) {
  // Squares of 24 and 28 px at a lens blur of sigma 1: the wide band's
  // crossings carry the noise of all its pixels, and along half of so short
  // a side too few are read for the lines to beat the saddle fit. Taken
  // whatever their count, the lines left the corners 0.045 and 0.039 px RMS
  // off (0.029 in linear light) where the window's own placing is 0.033 and
  // 0.035 (0.022).
  struct Case {
    double distance;
    bool linear;
    double bound;
  };
  const Case cases[] = {{38, false, 0.036}, {32, false, 0.037}, {38, true, 0.024}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "distance " << c.distance << (c.linear ? ", linear" : ""));
    double squares = 0, count = 0;
    for (unsigned seed = 1; seed <= 3; ++seed) {
      chart_render::Params p = blurredView(1.0, 1);
      p.tvec[2] = c.distance;
      p.noise = 2.0;
      p.seed = seed;
      if (c.linear) p.output = chart_render::Params::Output::kLinear8;
      const chart_render::Render r = chart_render::render(p);
      const Corners found = detectRender(r, p, c.linear);
      ASSERT_TRUE(found.found);
      for (int ch = 0; ch < 3; ++ch) {
        const double e = errors(found.channel[ch], r, ch).rms;
        squares += e * e * double(found.grey.size()), count += double(found.grey.size());
      }
    }
    EXPECT_LE(std::sqrt(squares / count), c.bound);
  }
}

TEST(GridDetectorLight, BlurredJpegBrightnessIsPlacedFromItsLines) {
  // No corner was placed from the brightness's lines: the colours' mix was
  // 0.044 px RMS off at both blurs, the lines 0.012.
  struct Case {
    double blur;
    int scale;
  };
  for (const Case& c : {Case{0.5, 1}, Case{1.0, 2}}) {
    SCOPED_TRACE(testing::Message() << "blur " << c.blur << ", frame x" << c.scale);
    const chart_render::Params p = blurredView(c.blur, c.scale);
    const chart_render::Render r = chart_render::render(p);
    cv::Mat coded;
    const Corners found = detectJpeg(r.image, p, 85, coded);
    ASSERT_TRUE(found.found);
    const size_t n = found.grey.size();
    const Detector d = jpegDetector(coded, p);
    ASSERT_TRUE(d);
    std::vector<cv::Point2f> placed(n);
    std::vector<uint8_t> moved(n);
    EXPECT_GE(
        grid_detector_brightness_points(d.get(), kWindow, found.grey.data(), uint32_t(n), placed.data(), moved.data()),
        int32_t(0.9 * double(n)));
    const bool reversed = reversedOrder(found.grey, r);
    double squares = 0;
    for (size_t k = 0; k < n; ++k) {
      if (!moved[k]) continue;
      const auto& t = r.truth[reversed ? n - 1 - k : k];
      const cv::Point2d d = cv::Point2d(placed[k]) - (0.114 * t[0] + 0.587 * t[1] + 0.299 * t[2]);
      squares += d.dot(d);
    }
    EXPECT_LE(std::sqrt(squares / double(n)), 0.02);
  }
}

}  // namespace
