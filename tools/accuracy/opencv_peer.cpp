// opencv_peer: OpenCV's own calibration pipeline on chart photographs, the
// peer the accuracy sweep holds the calibration program to. Each image is
// searched with findChessboardCorners, refined with cornerSubPix and the
// boards found fitted with calibrateCamera (five terms) or, with --fisheye,
// fisheye::calibrate (four). Prints one JSON line: boards found, the camera
// in pixels and the fit's RMS.
//
//   opencv_peer --board COLUMNSxROWS [--fisheye] [--bayer RGGB|GRBG|GBRG|BGGR --black N] IMAGE...
//
// COLUMNSxROWS counts inner corners. Images are read by OpenCV (8- or
// 16-bit, grey or colour); with --bayer each is a one-plane mosaic of that
// 2 x 2 layout whose samples start at --black, turned grey by OpenCV's
// demosaicing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "opencv_peer: %s\n", message.c_str());
  std::exit(2);
}

// OpenCV names a layout by the second row's second and third samples.
int BayerCode(const std::string& layout) {
  if (layout == "RGGB") return cv::COLOR_BayerBG2GRAY;
  if (layout == "GRBG") return cv::COLOR_BayerGB2GRAY;
  if (layout == "GBRG") return cv::COLOR_BayerGR2GRAY;
  if (layout == "BGGR") return cv::COLOR_BayerRG2GRAY;
  Fail("bad --bayer " + layout);
}

// The image as 8-bit grey, stretched to its own range so that linear and
// raw samples search as a display image does.
cv::Mat Grey(const std::string& path, const std::string& layout, double black) {
  cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED | cv::IMREAD_ANYDEPTH);
  if (image.empty()) Fail("cannot read " + path);
  cv::Mat grey;
  if (!layout.empty()) {
    if (image.channels() != 1 || image.depth() != CV_16U) Fail(path + " is not a 16-bit mosaic");
    cv::Mat lifted;
    image.convertTo(lifted, CV_16U, 1.0, -black);
    cv::cvtColor(lifted, grey, BayerCode(layout));
  } else if (image.channels() == 1) {
    grey = image;
  } else {
    cv::cvtColor(image, grey, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  }
  double lo = 0, hi = 0;
  cv::minMaxLoc(grey, &lo, &hi);
  cv::Mat out;
  grey.convertTo(out, CV_8U, hi > lo ? 255.0 / (hi - lo) : 1.0, hi > lo ? -lo * 255.0 / (hi - lo) : 0.0);
  return out;
}

// The corners of one board, or none. Large frames are searched at about
// 2000 pixels across and refined at full size, as one runs OpenCV on
// photographs of many megapixels.
std::vector<cv::Point2f> Corners(const cv::Mat& grey, cv::Size board) {
  const double shrink = std::min(1.0, 2000.0 / std::max(grey.cols, grey.rows));
  cv::Mat search = grey;
  if (shrink < 1) cv::resize(grey, search, cv::Size(), shrink, shrink, cv::INTER_AREA);
  std::vector<cv::Point2f> corners;
  if (!cv::findChessboardCorners(search, board, corners, cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
    return {};
  for (auto& c : corners) c = (c + cv::Point2f(0.5f, 0.5f)) * float(1 / shrink) - cv::Point2f(0.5f, 0.5f);
  // A window of about a third of a square, within OpenCV's usual 11 x 11.
  double side = 1e9;
  for (int r = 0; r < board.height; ++r)
    for (int c = 0; c + 1 < board.width; ++c)
      side = std::min(
          side, double(cv::norm(corners[size_t(r * board.width + c + 1)] - corners[size_t(r * board.width + c)])));
  const int half = std::clamp(int(side / 3), 2, 11);
  cv::cornerSubPix(grey, corners, cv::Size(half, half), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 100, 1e-4));
  return corners;
}

}  // namespace

int main(int argc, char** argv) {
  cv::Size board;
  bool fisheye = false;
  std::string layout;
  double black = 0;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--board" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &board.width, &board.height) != 2) Fail("bad --board");
    } else if (arg == "--fisheye") {
      fisheye = true;
    } else if (arg == "--bayer" && more) {
      layout = argv[++i];
      BayerCode(layout);
    } else if (arg == "--black" && more) {
      black = std::atof(argv[++i]);
    } else if (arg.rfind("--", 0) == 0) {
      Fail("unknown option " + arg);
    } else {
      files.push_back(arg);
    }
  }
  if (board.width < 2 || board.height < 2 || files.empty())
    Fail("usage: opencv_peer --board CxR [--fisheye] [--bayer LAYOUT --black N] IMAGE...");
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  cv::Size size;
  for (const auto& path : files) {
    const cv::Mat grey = Grey(path, layout, black);
    if (size.width == 0) size = grey.size();
    if (grey.size() != size) Fail(path + " differs in size from the first image");
    std::vector<cv::Point2f> corners = Corners(grey, board);
    if (corners.empty()) continue;
    std::vector<cv::Point3f> points;
    for (int r = 0; r < board.height; ++r)
      for (int c = 0; c < board.width; ++c) points.emplace_back(float(c), float(r), 0.f);
    object.push_back(points);
    image.push_back(corners);
  }
  const size_t found = image.size();
  if (found < 3) {
    std::printf("{\"found\": %zu, \"fisheye\": %s}\n", found, fisheye ? "true" : "false");
    return 0;
  }
  cv::Mat K, dist;
  std::vector<cv::Mat> rvecs, tvecs;
  double rms = NAN;
  try {
    if (fisheye) {
      std::vector<std::vector<cv::Point3d>> object64(found);
      std::vector<std::vector<cv::Point2d>> image64(found);
      for (size_t v = 0; v < found; ++v) {
        for (const auto& p : object[v]) object64[v].emplace_back(p);
        for (const auto& p : image[v]) image64[v].emplace_back(p);
      }
      rms = cv::fisheye::calibrate(object64, image64, size, K, dist, rvecs, tvecs,
                                   cv::fisheye::CALIB_RECOMPUTE_EXTRINSIC | cv::fisheye::CALIB_FIX_SKEW);
    } else {
      rms = cv::calibrateCamera(object, image, size, K, dist, rvecs, tvecs);
    }
  } catch (const cv::Exception&) {
    std::printf("{\"found\": %zu, \"fisheye\": %s, \"error\": \"calibration failed\"}\n", found,
                fisheye ? "true" : "false");
    return 0;
  }
  K.convertTo(K, CV_64F);
  dist.convertTo(dist, CV_64F);
  std::string terms;
  for (int i = 0; i < int(dist.total()); ++i) {
    char term[32];
    std::snprintf(term, sizeof term, "%s%.10g", i ? ", " : "", dist.at<double>(i));
    terms += term;
  }
  std::printf(
      "{\"found\": %zu, \"fisheye\": %s, \"rms_px\": %.6f, \"width\": %d, \"height\": %d, \"fx\": %.6f, \"fy\": %.6f, "
      "\"cx\": %.6f, \"cy\": %.6f, \"dist\": [%s]}\n",
      found, fisheye ? "true" : "false", rms, size.width, size.height, K.at<double>(0, 0), K.at<double>(1, 1),
      K.at<double>(0, 2), K.at<double>(1, 2), terms.c_str());
  return 0;
}
