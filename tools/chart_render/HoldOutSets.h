// Rendered sets that stand in for a hold-out check of the calibration:
// several views of one camera each, with the truth to judge a fit by, and
// OpenCV's own calibration of the same images on its own corners as the
// reference. A fitted camera is judged by its distortion field: where it
// sends the true ray of every pixel, less the whole-image shift.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tools/chart_render/ChartRender.h"

namespace chart_render {

struct HoldOutSet {
  std::string name;
  Params camera;  // rvec and tvec are set per view, the seed counts up from camera.seed
  std::vector<cv::Vec3d> rvecs, tvecs;
};

// The sets of the hold-out-like check: barrel with an off-centre principal
// point (8-bit gamma-encoded), pincushion with tangential terms (16-bit
// linear), strong tangential terms, and a wide-angle fisheye; all with
// chromatic scale, linear-light fall-off and noise.
std::vector<HoldOutSet> holdout_sets();

// The views of a set, rendered.
std::vector<Render> render_set(const HoldOutSet& set);

// A camera's projection of a ray (x, y, 1) to a pixel; false when it has
// none.
using Projection = std::function<bool(double x, double y, cv::Point2d& pixel)>;

// The true projection of a set.
Projection true_projection(const Params& camera);

struct FieldError {
  double chart = NAN;  // RMS over the pixels some view's chart covers
  double frame = NAN;  // RMS over the whole frame
  // RMS and largest error over the pixels whose true ray lies within 80
  // degrees of the axis, where a fisheye profile is used.
  double cone = NAN, coneWorst = NAN;
};

// Distortion-field error of `projection` against the truth: at a grid of
// pixels, the true ray re-projected by the model, minus the pixel, with the
// mean over each region removed.
FieldError field_error(const Params& camera, const std::vector<Render>& views, const Projection& projection);

struct Reference {
  bool ok = false;
  int found = 0;
  double focal = NAN, cx = NAN, cy = NAN;
  FieldError field;
};

// OpenCV's chessboard finder with sub-pixel refinement on the views, then
// its calibration (the fisheye one for a fisheye set).
Reference opencv_reference(const Params& camera, const std::vector<Render>& views);

// The true linear-light fall-off at a pixel.
double true_falloff(const Params& camera, double x, double y);

}  // namespace chart_render
