// The grid detector against OpenCV's classic chessboard detector on renders
// made hard the way photographs are: dark, bright, flat, blurred, steeply
// tilted, unevenly lit and partly shadowed. Every board the classic detector
// finds must be found here too, with corners close to the rendered truth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "calibration/profiles/cvcalibinit2/grid_detector.h"
#include "chart_effects.h"
#include "tools/chart_render/ChartRender.h"

namespace grid_detector_robustness_test {

namespace {

// The calibration command's defaults.
constexpr int32_t kBlock = 21;
constexpr int32_t kOffset = 10;
constexpr int32_t kWindow = 11;

// Lets unique_ptr release the handle through the C interface, so the early return in detectOurs
// frees it as well.
struct DetectorDeleter {
  void operator()(grid_detector* d) const { grid_detector_destroy(d); }
};

// The grey corners and, refined from them, the green channel's.
bool detectOurs(const cv::Mat& image, int columns, int rows, std::vector<cv::Point2f>& corners,
                std::vector<cv::Point2f>& green) {
  // A handle per call keeps one scene's detection from influencing the next.
  std::unique_ptr<grid_detector, DetectorDeleter> d(grid_detector_create());
  // The return value is not looked at; info.found decides below. The square size of 1 is a
  // placeholder, as only pixel positions are read here.
  grid_detector_detect(d.get(), image, columns, rows, 1, kBlock, kOffset, kWindow);
  grid_detector_info info{};
  grid_detector_get_info(d.get(), &info);
  // Sized before the found check, so after a miss both vectors hold columns * rows points at (0,
  // 0) rather than being empty. Callers must go by the return value.
  corners.assign(static_cast<size_t>(columns) * rows, cv::Point2f());
  green = corners;
  if (!info.found) return false;
  for (uint32_t i = 0; i < corners.size(); ++i) grid_detector_corner_by_index(d.get(), i, &corners[i]);
  // Channel 1 is green in OpenCV's BGR order. A refinement that fails makes the whole call return
  // false, so a board counts as found only when both the grey and the green corners are there.
  return grid_detector_refine_points(d.get(), 1, kWindow, corners.data(), static_cast<uint32_t>(corners.size()),
                                     green.data()) == 1;
}

// Needs a three-channel BGR image. OpenCV may leave a partial set in corners when it returns
// false, so they mean something only after true.
bool detectClassic(const cv::Mat& image, int columns, int rows, std::vector<cv::Point2f>& corners) {
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  if (!cv::findChessboardCorners(grey, cv::Size(columns, rows), corners,
                                 cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
    return false;
  // The size is a half window: 5 gives an 11 x 11 pixel search area. (-1, -1) means no dead zone
  // in the middle, and each corner stops after 30 rounds or once it moves less than 0.01 px.
  cv::cornerSubPix(grey, corners, cv::Size(5, 5), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01));
  return true;
}

// Largest distance of a corner from the nearest true (green) corner, and
// whether every true corner was matched exactly once.
double worstError(const std::vector<cv::Point2f>& corners, const chart_render::Render& r, bool& one_to_one) {
  // Matching goes by nearest distance, not by index, so a detector may number the board from
  // either end. With no corners the result is 0, but one_to_one is false as long as there is any
  // truth.
  std::vector<int> used(r.truth.size(), 0);
  double worst = 0;
  for (const cv::Point2f& c : corners) {
    size_t best = 0;
    double best_d = 1e300;
    for (size_t k = 0; k < r.truth.size(); ++k) {
      // Index 1 picks the green position out of the B, G, R triple.
      const double d = cv::norm(cv::Point2d(c) - r.truth[k][1]);
      if (d < best_d) best_d = d, best = k;
    }
    ++used[best];
    worst = std::max(worst, best_d);
  }
  // With 54 corners for 54 true ones, two corners landing on the same truth leave counts of 2 and
  // 0, and either one fails the test. This catches a doubled corner whose distance alone would
  // look fine.
  one_to_one = std::all_of(used.begin(), used.end(), [](int u) { return u == 1; });
  return worst;
}

// One scene of the table. The scene callback edits the parameters before rendering, while the
// effects work on the finished image.
struct Case {
  const char* name;
  std::function<void(chart_render::Params&)> scene;
  chart_effects::Effects effects;
  double tolerance;  // worst corner error allowed, px
};

// The noise and JPEG defaults go in before the callback runs, so a case can override them: "noisy"
// raises noise to 8 and lowers quality to 75. Even "plain" therefore carries noise of 1.5.
chart_effects::Effects fx(const std::function<void(chart_effects::Effects&)>& set) {
  chart_effects::Effects e;
  e.noise = 1.5;
  e.jpeg_quality = 90;
  set(e);
  return e;
}

// For cases that keep the pose, focal length and blur set in renderCase.
void none(chart_render::Params&) {}

// Tolerances grow with the difficulty of the scene, from 0.2 px for "plain" to 1.0 px for "shadow
// and blur". Tilts are in radians: 0.96 is about 55 degrees and 1.13 about 65, as the names say.
std::vector<Case> cases() {
  using E = chart_effects::Effects;
  // clang-format off
  return {
      {"plain", none, fx([](E&) {}), 0.2},
      {"dark", none, fx([](E& e) { e.gain = 0.2; }), 0.3},
      {"very dark", none, fx([](E& e) { e.gain = 0.1; e.noise = 1; }), 0.5},
      {"overexposed", none, fx([](E& e) { e.gain = 1.6; }), 0.3},
      {"hazy", none, fx([](E& e) { e.contrast = 0.25; e.offset = 40; }), 0.3},
      {"flat dark", none, fx([](E& e) { e.contrast = 0.15; e.gain = 0.5; }), 0.5},
      {"low contrast", none, fx([](E& e) { e.contrast = 0.12; }), 0.5},
      {"blur 1.5", [](chart_render::Params& p) { p.blur = 1.5; }, fx([](E&) {}), 0.2},
      {"blur 2.5", [](chart_render::Params& p) { p.blur = 2.5; }, fx([](E&) {}), 0.3},
      {"blur 3.5", [](chart_render::Params& p) { p.blur = 3.5; }, fx([](E&) {}), 0.4},
      {"tilted 55", [](chart_render::Params& p) { p.rvec = {0.0, 0.96, 0.1}; p.tvec = {-0.8, 0, 16}; }, fx([](E&) {}), 0.3},
      {"tilted 65", [](chart_render::Params& p) { p.rvec = {0.0, 1.13, 0.1}; p.tvec = {-1.0, 0, 15}; }, fx([](E&) {}), 0.4},
      {"tilted 60 down", [](chart_render::Params& p) { p.rvec = {1.05, 0.0, 0.2}; p.tvec = {0, -0.6, 17}; }, fx([](E&) {}), 0.4},
      {"tilted both", [](chart_render::Params& p) { p.rvec = {0.7, 0.7, 0.3}; p.tvec = {-0.5, -0.5, 16}; }, fx([](E&) {}), 0.4},
      {"small far", [](chart_render::Params& p) { p.tvec = {0, 0, 32}; }, fx([](E&) {}), 0.3},
      {"large near", [](chart_render::Params& p) { p.tvec = {0, 0, 8}; p.focal = 520; }, fx([](E&) {}), 0.3},
      {"ramp", none, fx([](E& e) { e.ramp_from = 0.25; e.ramp_to = 1.2; e.ramp_angle = 0.3; }), 0.3},
      {"steep ramp", none, fx([](E& e) { e.ramp_from = 0.1; e.ramp_to = 1.3; e.ramp_angle = 2.0; }), 0.4},
      {"spot light", none, fx([](E& e) { e.gain = 0.5; e.spot_gain = 2.5; e.spot_sigma = 90; e.spot_centre = {260, 200}; }), 0.3},
      {"soft shadow", none, fx([](E& e) { e.shadow_factor = 0.35; e.shadow_angle = 1.2; e.shadow_point = {330, 240}; e.shadow_soft = 6; }), 0.4},
      {"hard shadow", none, fx([](E& e) { e.shadow_factor = 0.3; e.shadow_angle = 0.4; e.shadow_point = {320, 250}; e.shadow_soft = 1; }), 0.4},
      {"dark hard shadow", none, fx([](E& e) { e.shadow_factor = 0.15; e.shadow_angle = -0.7; e.shadow_point = {300, 230}; e.shadow_soft = 1.5; }), 0.6},
      {"shadow and blur", [](chart_render::Params& p) { p.blur = 2; }, fx([](E& e) { e.shadow_factor = 0.3; e.shadow_angle = 1.0; e.shadow_point = {320, 240}; e.shadow_soft = 3; }), 1.0},
      {"tilted dark blurred", [](chart_render::Params& p) { p.rvec = {0.2, 0.85, 0.1}; p.tvec = {-0.6, 0, 16}; p.blur = 1.8; }, fx([](E& e) { e.gain = 0.3; }), 0.4},
      {"tilted ramp", [](chart_render::Params& p) { p.rvec = {0.5, -0.8, 0.1}; p.tvec = {0.6, -0.4, 16}; }, fx([](E& e) { e.ramp_from = 0.2; e.ramp_to = 1.1; e.ramp_angle = 0.8; }), 0.4},
      {"low contrast blurred", [](chart_render::Params& p) { p.blur = 2; }, fx([](E& e) { e.contrast = 0.2; }), 0.5},
      {"faint in uneven light", none, fx([](E& e) { e.contrast = 0.1; e.ramp_from = 0.3; e.ramp_to = 1.4; e.ramp_angle = 0.5; e.noise = 1; }), 0.6},
      {"faint and blurred", [](chart_render::Params& p) { p.blur = 2.5; }, fx([](E& e) { e.contrast = 0.08; e.spot_gain = 1.5; e.spot_sigma = 60; e.spot_centre = {560, 80}; e.noise = 1; }), 0.6},
      {"blur 5", [](chart_render::Params& p) { p.blur = 5; }, fx([](E&) {}), 0.6},
      {"noisy", none, fx([](E& e) { e.noise = 8; e.jpeg_quality = 75; }), 0.4},
      {"distorted vignetted", [](chart_render::Params& p) { p.k1 = -0.3; p.k2 = 0.1; p.vignette = 0.6; p.tvec = {0, 0, 11}; p.focal = 560; }, fx([](E&) {}), 0.3},
  };
  // clang-format on
}

chart_render::Render renderCase(const Case& c) {
  chart_render::Params p;
  p.focal = 700;
  p.rvec = {0.15, -0.2, 0.05};
  p.tvec = {0.2, 0.1, 14};
  p.blur = 0.7;
  p.supersample = 4;
  // Must come after the defaults, since a scene sets only what it changes: "blur 5" keeps the pose
  // and focal length above, while "large near" replaces the distance of 14 by 8 and the focal
  // length of 700 by 520.
  c.scene(p);
  chart_render::Render r = chart_render::render(p);
  // Only the image is replaced; r.truth stays as rendered. An effect that shifted pixels would
  // therefore show up as corner error.
  r.image = chart_effects::apply(r.image, c.effects);
  return r;
}

// The comparison runs one way: a board neither detector finds passes, and a board found only here
// must still meet its tolerance.
TEST(GridDetectorRobustness, FindsEveryBoardTheClassicDetectorFinds) {
  // Being set is enough; the value is not read.
  const bool verbose = std::getenv("KESTRIN_DETECTOR_TABLE") != nullptr;
  int classic_found = 0, ours_found = 0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // The name must match exactly, as in "blur 2.5". Other cases are skipped before the costly
    // render.
    if (const char* only = std::getenv("KESTRIN_DETECTOR_CASE"); only && std::string(only) != c.name) continue;
    const chart_render::Render r = renderCase(c);
    // Written before detection, so the picture is there for failing cases too. imwrite does not
    // create the directory.
    if (const char* dump = std::getenv("KESTRIN_DETECTOR_DUMP"))
      cv::imwrite(std::string(dump) + "/" + c.name + ".png", r.image);
    std::vector<cv::Point2f> ours, green, classic;
    const bool found_classic = detectClassic(r.image, 9, 6, classic);
    const bool found_ours = detectOurs(r.image, 9, 6, ours, green);
    classic_found += found_classic;
    ours_found += found_ours;
    // An error of -1 marks a miss in the printed table. The classic detector's error is only
    // printed, not checked.
    bool ours_unique = false, classic_unique = false;
    const double ours_err = found_ours ? worstError(ours, r, ours_unique) : -1;
    const double classic_err = found_classic ? worstError(classic, r, classic_unique) : -1;
    if (verbose) {
      bool unused = false;
      std::printf("%-22s classic %d (worst %.3f px)  ours %d (worst %.3f px, green %.3f px)\n", c.name, found_classic,
                  classic_err, found_ours, ours_err, found_ours ? worstError(green, r, unused) : -1.0);
    }
    // Lists the grey corners more than half a pixel from their nearest true corner, to show where
    // on the board a detection went wrong.
    if (verbose && found_ours)
      for (size_t k = 0; k < ours.size(); ++k) {
        double best = 1e9;
        cv::Point2d t;
        for (const auto& tr : r.truth)
          if (cv::norm(cv::Point2d(ours[k]) - tr[1]) < best) best = cv::norm(cv::Point2d(ours[k]) - tr[1]), t = tr[1];
        if (best > 0.5)
          std::printf("   corner %zu at (%.2f, %.2f), truth (%.2f, %.2f)\n", k, ours[k].x, ours[k].y, t.x, t.y);
      }
    // EXPECT rather than ASSERT, so one failing scene does not hide the results of those after it.
    if (found_classic) {
      EXPECT_TRUE(found_ours) << "the classic detector finds this board";
    }
    if (found_ours) {
      EXPECT_TRUE(ours_unique);
      EXPECT_LE(ours_err, c.tolerance);
      // worstError hands the flag back by reference, so the green check needs a variable of its
      // own. Green corners are held to the same tolerance as the grey ones.
      bool green_unique = false;
      EXPECT_LE(worstError(green, r, green_unique), c.tolerance) << "green channel";
      EXPECT_TRUE(green_unique);
    }
  }
  // Counts cover only the scenes that ran, so a run limited to one case prints at most 1 for each
  // detector.
  if (verbose) std::printf("found: classic %d, ours %d\n", classic_found, ours_found);
}

}  // namespace

}  // namespace grid_detector_robustness_test
