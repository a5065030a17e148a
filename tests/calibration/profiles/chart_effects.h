// Photographic trouble applied to a rendered chart after the fact: uneven
// light, shadows, exposure, contrast and compression. The corners do not move
// under any of these, so the renderer's truth still holds.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace chart_effects {

struct Effects {
  double gain = 1;      // exposure: linear factor on every level (saturates at 255)
  double offset = 0;    // added after the gain (haze, or a dark pedestal when negative)
  double contrast = 1;  // levels pulled toward mid grey: 128 + contrast (v - 128)
  // Linear illumination ramp: the factor runs from ramp_from at one image edge to
  // ramp_to at the opposite one, along the direction ramp_angle (radians).
  double ramp_from = 1, ramp_to = 1, ramp_angle = 0;
  // A shadow: everything on one side of the line through shadow_point with
  // direction shadow_angle is multiplied by shadow_factor; the edge is
  // softened over shadow_soft pixels (Gaussian sigma).
  double shadow_factor = 1, shadow_angle = 0, shadow_soft = 2;
  cv::Point2d shadow_point{0, 0};
  // A bright spot (flash or lamp): factor 1 + spot_gain exp(-r^2 / 2 spot_sigma^2).
  double spot_gain = 0, spot_sigma = 100;
  cv::Point2d spot_centre{0, 0};
  double noise = 0;      // Gaussian sigma in 8-bit levels, after the light
  int jpeg_quality = 0;  // 1..100: a JPEG round trip at the end
  unsigned seed = 1;
};

// Illumination factor at every pixel of a width x height image.
inline cv::Mat illumination(const Effects& e, int width, int height) {
  cv::Mat light(height, width, CV_32F);
  const double ca = std::cos(e.ramp_angle), sa = std::sin(e.ramp_angle);
  // Extent of the image along the ramp direction.
  double lo = 1e300, hi = -1e300;
  for (double x : {0.0, width - 1.0})
    for (double y : {0.0, height - 1.0}) {
      const double t = x * ca + y * sa;
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
  const double span = std::max(hi - lo, 1.0);
  const double na = -std::sin(e.shadow_angle), nb = std::cos(e.shadow_angle);  // shadow line normal
  for (int y = 0; y < height; ++y) {
    float* row = light.ptr<float>(y);
    for (int x = 0; x < width; ++x) {
      double f = e.ramp_from + (e.ramp_to - e.ramp_from) * ((x * ca + y * sa - lo) / span);
      if (e.shadow_factor != 1) {
        const double d = (x - e.shadow_point.x) * na + (y - e.shadow_point.y) * nb;
        // Smooth step across the edge: the error function of a Gaussian blur.
        const double s = e.shadow_soft > 0 ? 0.5 * (1 + std::erf(d / (std::sqrt(2.0) * e.shadow_soft))) : (d > 0);
        f *= 1 + (e.shadow_factor - 1) * s;
      }
      if (e.spot_gain != 0) {
        const double dx = x - e.spot_centre.x, dy = y - e.spot_centre.y;
        f *= 1 + e.spot_gain * std::exp(-(dx * dx + dy * dy) / (2 * e.spot_sigma * e.spot_sigma));
      }
      row[x] = static_cast<float>(f);
    }
  }
  return light;
}

// Applies the effects to an 8-bit BGR or grey image.
inline cv::Mat apply(const cv::Mat& image, const Effects& e) {
  const cv::Mat light = illumination(e, image.cols, image.rows);
  std::vector<cv::Mat> planes;
  cv::split(image, planes);
  cv::RNG rng(e.seed);
  for (cv::Mat& plane : planes) {
    cv::Mat f;
    plane.convertTo(f, CV_32F);
    f = 128 + e.contrast * (f - 128);
    f = f.mul(light) * e.gain + e.offset;
    if (e.noise > 0) {
      cv::Mat n(f.size(), CV_32F);
      rng.fill(n, cv::RNG::NORMAL, 0.0, e.noise);
      f += n;
    }
    f.convertTo(plane, CV_8U);  // rounds and saturates
  }
  cv::Mat out;
  cv::merge(planes, out);
  if (e.jpeg_quality > 0) {
    std::vector<uint8_t> bytes;
    cv::imencode(".jpg", out, bytes, {cv::IMWRITE_JPEG_QUALITY, e.jpeg_quality});
    out = cv::imdecode(bytes, image.channels() == 1 ? cv::IMREAD_GRAYSCALE : cv::IMREAD_COLOR);
  }
  return out;
}

}  // namespace chart_effects
