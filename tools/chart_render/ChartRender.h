// Renders a photograph of a printed checkerboard through a known camera, with
// the true position of every inner corner in each colour channel.
//
// The camera is OpenCV's own projection model (pinhole, radial k1..k3 and
// tangential p1, p2 distortion, or its fisheye model) so that the ground
// truth does not depend on the project's camera models. Lateral chromatic aberration scales each
// channel's image about the principal point. The chart lies in the plane
// Z = 0 in units of one square, centred on the board; its top-left square is
// dark and a one-square white margin surrounds it. Pixel centres lie at
// integer coordinates.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace chart_render {

struct Params {
  int width = 640;
  int height = 480;
  int columns = 9;          // inner corners per row
  int rows = 6;             // inner corner rows
  double focal = 700;       // pixels
  double cx = -1, cy = -1;  // principal point; negative: the image centre
  double k1 = 0, k2 = 0, p1 = 0, p2 = 0, k3 = 0;
  cv::Vec3d rvec{0, 0, 0};                       // chart-to-camera rotation (Rodrigues, radians)
  cv::Vec3d tvec{0, 0, 15};                      // chart centre in the camera frame, square units
  std::array<double, 3> channel_scale{1, 1, 1};  // B, G, R image scale about the principal point
  double vignette = 0;                           // relative fall-off at the image corners: 1 - a (r / r_corner)^2
  // Fall-off in linear light, 1 + f[0] r^2 + f[1] r^4 + f[2] r^6 with r the
  // distance from the principal point in focal lengths (a profile's form).
  std::array<double, 3> falloff{0, 0, 0};
  // OpenCV's fisheye model (theta_d = theta (1 + k1 theta^2 + ... + k4
  // theta^8)) with fisheye_k in place of the pinhole distortion.
  bool fisheye = false;
  std::array<double, 4> fisheye_k{0, 0, 0, 0};
  // The levels below are linear light on a 0..255 scale; the image is
  // written as they are (8-bit linear), gamma 2.2-encoded in 8 bits, or
  // linear in 16 bits (levels times 257). Noise is in output levels of 8
  // bits (times 257 for 16).
  enum class Output { kLinear8, kGamma8, kLinear16 };
  Output output = Output::kLinear8;
  double blur = 0;  // Gaussian sigma in pixels over the pixels' values, applied before noise
  // A lens's blur: Gaussian sigma in pixels over the image before each pixel
  // takes its mean (blur above then acts on the pixels).
  double optical_blur = 0;
  double noise = 0;  // Gaussian sigma in 8-bit levels
  unsigned seed = 1;
  int supersample = 8;                              // samples per pixel side on square edges
  double dark = 25, light = 230, background = 120;  // 8-bit levels
  std::vector<cv::Rect> occluders;                  // filled with the background level after rendering
};

struct Render {
  cv::Mat image;  // BGR, 8-bit or (Output::kLinear16) 16-bit
  // Per inner corner, row-major: true position in the B, G and R channels.
  std::vector<std::array<cv::Point2d, 3>> truth;
};

Render render(const Params& params);

// Moves the chart sideways (tvec's x and y; its depth and the rotation stay)
// so that the chart point at inner-corner column `corner.x`, row `corner.y`
// lands on `pixel`. Fractional and outside indices name other chart points:
// (-1, -1) is the board's outer corner before the first inner corner. False
// when the pixel has no ray in front of the camera. Only that point is
// placed: the rest of a tilted or distorted board may come nearer the
// frame's edge, or cross it. (rvec is one rotation vector: a turn about the
// view axis and a tilt written into the same vector do not make a turned
// board tilted about the frame's axes.)
bool anchor(Params& params, const cv::Point2d& corner, const cv::Point2d& pixel);

// Text form of the truth: a header of '#' lines, then one line per corner:
// row column blue_x blue_y green_x green_y red_x red_y.
bool write_truth(const std::string& path, const Params& params, const Render& render, const std::string& command);

// Reads a truth file back; false when it cannot be read or is malformed.
bool read_truth(const std::string& path, int& columns, int& rows, std::vector<std::array<cv::Point2d, 3>>& truth);

}  // namespace chart_render
