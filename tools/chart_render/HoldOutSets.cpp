/*
 * Builds cameras with known parameters, renders several views of each, and scores any ray-to-pixel
 * model against the known camera. The scoring inverts the true camera on a grid of pixels, sends
 * the resulting rays through the model under test and measures how far they land from where they
 * started. OpenCV's own calibration of the same renders goes through that same scoring, so its
 * figures compare directly with those of another fit.
 */
#include "tools/chart_render/HoldOutSets.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace chart_render {

namespace {

// Pixel centres lie at integers, so the centre of 640 columns is 319.5, not 320. A coordinate of
// exactly 0 counts as given.
double centre_x(const Params& p) { return p.cx < 0 ? (p.width - 1) * 0.5 : p.cx; }
double centre_y(const Params& p) { return p.cy < 0 ? (p.height - 1) * 0.5 : p.cy; }

// OpenCV expects this order, with k3 after the two tangential terms.
cv::Mat distortion_coefficients(const Params& p) { return (cv::Mat_<double>(1, 5) << p.k1, p.k2, p.p1, p.p2, p.k3); }

cv::Matx33d camera_matrix(const Params& p) {
  return cv::Matx33d(p.focal, 0, centre_x(p), 0, p.focal, centre_y(p), 0, 0, 1);
}

// Views that keep the whole board and some margin in the frame, pushed
// towards each corner, one turned by most of a quarter turn; `depth` in
// squares.
void add_views(HoldOutSet& set, double depth, double sx, double sy) {
  // Rotations and shifts pair up by index, and render_set takes its count from rvecs alone, so
  // both lists must stay the same length. The last view is centred and turned by 1.3 radians,
  // about 74 degrees.
  set.rvecs = {{0.3, 0.25, 0.05}, {-0.3, 0.25, -0.1}, {0.25, -0.3, 0.1}, {-0.25, -0.3, -0.05}, {0.1, 0.1, 1.3}};
  set.tvecs = {{-sx, -sy, depth}, {sx, -sy, depth}, {-sx, sy, depth}, {sx, sy, depth}, {0, 0, depth}};
}

// About 37 pixels to a square.
void add_views(HoldOutSet& set) { add_views(set, set.camera.focal / 37, 2.6, 1.8); }

}  // namespace

std::vector<HoldOutSet> holdout_sets() {
  std::vector<HoldOutSet> sets;
  Params base;
  base.width = 640;
  base.height = 480;
  base.columns = 9;
  base.rows = 6;
  // Coarser sampling shifts nearly axis-parallel edges coherently by a few
  // hundredths of a pixel, as much as the corner errors under test.
  base.supersample = 16;
  base.noise = 1;
  // The radius is in focal lengths: at r = 0.5 the factor is 1 - 0.25 * 0.25 + 0.05 * 0.0625,
  // about 0.941. A shorter focal length therefore darkens the same pixel more.
  base.falloff = {-0.25, 0.05, 0};
  // Green stays at 1 and so shows the unscaled camera. At 300 pixels from the principal point blue
  // lies 0.15 pixels further in and red 0.12 further out.
  base.channel_scale = {0.9995, 1.0, 1.0004};

  HoldOutSet barrel{"barrel-offcentre-gamma8", base, {}, {}};
  barrel.camera.focal = 560;
  barrel.camera.cx = 334;
  barrel.camera.cy = 231;
  barrel.camera.k1 = -0.2;
  barrel.camera.k2 = 0.07;
  barrel.camera.output = Params::Output::kGamma8;
  // The depth comes from the focal length, which must be set before this call: 560 / 37 puts the
  // board about 15.1 squares away.
  add_views(barrel);
  sets.push_back(barrel);

  HoldOutSet pincushion{"pincushion-tangential-linear16", base, {}, {}};
  pincushion.camera.focal = 620;
  pincushion.camera.cx = 314;
  pincushion.camera.cy = 246;
  pincushion.camera.k1 = 0.12;
  pincushion.camera.p1 = 4e-4;
  pincushion.camera.p2 = -3e-4;
  pincushion.camera.output = Params::Output::kLinear16;
  add_views(pincushion);
  sets.push_back(pincushion);

  HoldOutSet tangential{"tangential-1e-3-gamma8", base, {}, {}};
  // The principal point keeps its negative default here and so resolves to the image centre,
  // (319.5, 239.5).
  tangential.camera.focal = 580;
  tangential.camera.k1 = -0.1;
  tangential.camera.k2 = 0.02;
  tangential.camera.p1 = 1e-3;
  tangential.camera.p2 = -8e-4;
  tangential.camera.output = Params::Output::kGamma8;
  add_views(tangential);
  sets.push_back(tangential);

  HoldOutSet fisheye{"fisheye-gamma8", base, {}, {}};
  fisheye.camera.focal = 300;
  fisheye.camera.cx = 324;
  fisheye.camera.cy = 236;
  fisheye.camera.fisheye = true;
  fisheye.camera.fisheye_k = {0.02, -0.005, 0, 0};
  fisheye.camera.falloff = {-0.12, 0.01, 0};
  fisheye.camera.output = Params::Output::kGamma8;
  // The 37-pixel rule would give a depth of 8.1 squares; at 6.5 a square facing the camera near
  // the axis spans about 300 / 6.5 = 46 pixels.
  add_views(fisheye, 6.5, 1.4, 0.9);
  sets.push_back(fisheye);
  return sets;
}

std::vector<Render> render_set(const HoldOutSet& set) {
  std::vector<Render> views;
  for (size_t v = 0; v < set.rvecs.size(); ++v) {
    Params p = set.camera;
    p.rvec = set.rvecs[v];
    p.tvec = set.tvecs[v];
    // A seed per view keeps the noise from repeating across the set, while the same set still
    // renders the same way again.
    p.seed = set.camera.seed + static_cast<unsigned>(v);
    views.push_back(render(p));
  }
  return views;
}

Projection true_projection(const Params& camera) {
  // The camera is captured by value, so the returned function stays valid after the caller's
  // Params is gone.
  return [camera](double x, double y, cv::Point2d& pixel) {
    // The ray is already in the camera frame, hence the zero rotation and translation below.
    std::vector<cv::Point3d> ray{{x, y, 1}};
    std::vector<cv::Point2d> out;
    if (camera.fisheye)
      cv::fisheye::projectPoints(ray, out, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), camera_matrix(camera),
                                 cv::Vec4d(camera.fisheye_k.data()));
    else
      cv::projectPoints(ray, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), camera_matrix(camera),
                        distortion_coefficients(camera), out);
    pixel = out[0];
    return std::isfinite(pixel.x) && std::isfinite(pixel.y);
  };
}

FieldError field_error(const Params& camera, const std::vector<Render>& views, const Projection& projection) {
  // Mask of the pixels inside the hull of the inner corners in at least one view, taken from the
  // green truth. The board's outer ring of squares is not part of it.
  cv::Mat covered(camera.height, camera.width, CV_8U, cv::Scalar(0));
  for (const Render& r : views) {
    std::vector<cv::Point> corners;
    for (const auto& t : r.truth) corners.emplace_back(cvRound(t[1].x), cvRound(t[1].y));
    std::vector<cv::Point> hull;
    cv::convexHull(corners, hull);
    cv::fillConvexPoly(covered, hull, cv::Scalar(255));
  }
  std::vector<cv::Point2d> pixels;
  const int step = 8;
  // Samples start half a step in: a 640 x 480 frame gives 80 x 60 = 4800 of them, the first at (4,
  // 4).
  for (int y = step / 2; y < camera.height; y += step)
    for (int x = step / 2; x < camera.width; x += step) pixels.emplace_back(x, y);
  std::vector<cv::Point2d> rays;
  // The inversion is iterative and whatever error it leaves would be charged to the projection
  // under test, so the tolerance is far below the errors of interest.
  const auto criteria = cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-13);
  if (camera.fisheye)
    cv::fisheye::undistortPoints(pixels, rays, camera_matrix(camera), cv::Vec4d(camera.fisheye_k.data()), cv::noArray(),
                                 cv::noArray(), criteria);
  else
    cv::undistortPoints(pixels, rays, camera_matrix(camera), distortion_coefficients(camera), cv::noArray(),
                        cv::noArray(), criteria);
  std::vector<cv::Point2d> errors[3];  // chart, frame, cone
  const double coneTangent = std::tan(80.0 * CV_PI / 180.0);
  for (size_t k = 0; k < pixels.size(); ++k) {
    cv::Point2d p;
    // A ray the model cannot project counts as a huge miss instead of being dropped. One such ray
    // among 4800 alone lifts the frame RMS to about 20000 pixels.
    if (!projection(rays[k].x, rays[k].y, p)) p = cv::Point2d(1e6, 1e6);
    const cv::Point2d e = p - pixels[k];
    errors[1].push_back(e);
    if (covered.at<uint8_t>(cvRound(pixels[k].y), cvRound(pixels[k].x))) errors[0].push_back(e);
    // For a ray (x, y, 1) the length of (x, y) is the tangent of its angle to the axis, so the
    // limit is tan 80 degrees, about 5.67.
    if (std::hypot(rays[k].x, rays[k].y) <= coneTangent) errors[2].push_back(e);
  }
  // A region without samples keeps NAN, which cannot be mistaken for a perfect 0; with no views
  // the chart figure stays NAN.
  double rms[3] = {NAN, NAN, NAN}, worst = NAN;
  for (int region = 0; region < 3; ++region) {
    if (errors[region].empty()) continue;
    // Taking out the mean forgives a uniform shift, such as a displaced principal point: if every
    // error is (0.5, 0), the RMS is 0.
    cv::Point2d mean(0, 0);
    for (const auto& e : errors[region]) mean += e;
    mean *= 1.0 / static_cast<double>(errors[region].size());
    double squares = 0;
    for (const auto& e : errors[region]) squares += (e - mean).dot(e - mean);
    rms[region] = std::sqrt(squares / static_cast<double>(errors[region].size()));
    if (region == 2) {
      worst = 0;
      for (const auto& e : errors[region]) worst = std::max(worst, std::hypot(e.x - mean.x, e.y - mean.y));
    }
  }
  return {rms[0], rms[1], rms[2], worst};
}

Reference opencv_reference(const Params& camera, const std::vector<Render>& views) {
  Reference ref;
  std::vector<std::vector<cv::Point3d>> object;
  std::vector<std::vector<cv::Point2d>> image;
  std::vector<cv::Point3d> board;
  // Row by row, in the order the corner finder lists its corners. Using one square as the unit
  // affects only the fitted translations, not the focal length or distortion.
  for (int r = 0; r < camera.rows; ++r)
    for (int c = 0; c < camera.columns; ++c) board.emplace_back(c, r, 0);
  for (const Render& v : views) {
    cv::Mat grey;
    cv::Mat eight;
    // 65535 / 257 = 255, so this undoes the 16-bit scaling exactly at full scale.
    if (v.image.depth() == CV_16U)
      v.image.convertTo(eight, CV_8U, 1.0 / 257);
    else
      eight = v.image;
    cv::cvtColor(eight, grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point2f> corners;
    // A view whose board is not found is skipped before either list grows, which keeps object and
    // image points paired.
    if (!cv::findChessboardCorners(grey, cv::Size(camera.columns, camera.rows), corners,
                                   cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
      continue;
    // The half-size of 5 makes an 11 x 11 pixel window around each corner, small against squares
    // of about 37 pixels.
    cv::cornerSubPix(grey, corners, cv::Size(5, 5), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS | cv::TermCriteria::COUNT, 100, 1e-4));
    object.push_back(board);
    image.emplace_back(corners.begin(), corners.end());
  }
  ref.found = static_cast<int>(image.size());
  // With fewer than three usable views nothing is fitted: found is reported, ok stays false and
  // the figures stay NAN.
  if (image.size() < 3) return ref;
  try {
    cv::Mat K, dist;
    std::vector<cv::Mat> rvecs, tvecs;
    if (camera.fisheye) {
      cv::fisheye::calibrate(object, image, cv::Size(camera.width, camera.height), K, dist, rvecs, tvecs,
                             cv::fisheye::CALIB_RECOMPUTE_EXTRINSIC | cv::fisheye::CALIB_FIX_SKEW);
    } else {
      // cv::calibrateCamera takes single-precision points, unlike the fisheye call, which gets the
      // double ones directly.
      std::vector<std::vector<cv::Point3f>> object32;
      std::vector<std::vector<cv::Point2f>> image32;
      for (size_t i = 0; i < object.size(); ++i) {
        object32.emplace_back(object[i].begin(), object[i].end());
        image32.emplace_back(image[i].begin(), image[i].end());
      }
      cv::calibrateCamera(object32, image32, cv::Size(camera.width, camera.height), K, dist, rvecs, tvecs);
    }
    ref.focal = K.at<double>(0, 0);
    ref.cx = K.at<double>(0, 2);
    ref.cy = K.at<double>(1, 2);
    const bool fisheye = camera.fisheye;
    ref.field = field_error(camera, views, [&](double x, double y, cv::Point2d& pixel) {
      std::vector<cv::Point3d> ray{{x, y, 1}};
      std::vector<cv::Point2d> out;
      if (fisheye)
        cv::fisheye::projectPoints(ray, out, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, dist);
      else
        cv::projectPoints(ray, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, dist, out);
      pixel = out[0];
      return std::isfinite(pixel.x) && std::isfinite(pixel.y);
    });
    // Set last, so an OpenCV exception in the fit or in the scoring leaves it false. Callers
    // should test ok before reading the other results.
    ref.ok = true;
  } catch (const cv::Exception&) {
  }
  return ref;
}

double true_falloff(const Params& camera, double x, double y) {
  const double dx = x - centre_x(camera), dy = y - centre_y(camera);
  const double r2 = (dx * dx + dy * dy) / (camera.focal * camera.focal);
  // Nested form of the polynomial in r squared; it gives exactly 1 at the principal point.
  return 1 + r2 * (camera.falloff[0] + r2 * (camera.falloff[1] + r2 * camera.falloff[2]));
}

}  // namespace chart_render
