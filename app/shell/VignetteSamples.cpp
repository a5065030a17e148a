#include "app/shell/VignetteSamples.h"

#include <algorithm>
#include <cmath>

#include "calibration/profiles/CalibrationHost.h"

namespace kst {

void SampleVignetteValues(int32_t slot, const Vignetting::ImageRecord& image, const cv::Mat& pixels,
                          const std::vector<std::array<double, 2>>& points, Vignetting::SampleGroups& lists) {
  if (pixels.empty() || points.empty() || pixels.type() != CV_8UC3) return;
  if (lists.empty()) lists.resize(points.size());
  for (size_t k = 0; k < points.size() && k < lists.size(); ++k) {
    const double x = points[k][0], y = points[k][1];
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    // Points near the frame's edge are wanted; only those whose four
    // neighbours leave the image are dropped.
    if (fx0 < 0 || fy0 < 0 || fx0 + 1 >= pixels.cols || fy0 + 1 >= pixels.rows) continue;
    const int ix = int(fx0), iy = int(fy0);
    const double fx = x - fx0, fy = y - fy0;
    const int byte = 2 - int(k % 3);  // red, green, blue of a blue-green-red pixel
    const uint8_t* r0 = pixels.ptr<uint8_t>(iy);
    const uint8_t* r1 = pixels.ptr<uint8_t>(iy + 1);
    const double p00 = r0[3 * ix + byte], p10 = r0[3 * (ix + 1) + byte];
    const double p01 = r1[3 * ix + byte], p11 = r1[3 * (ix + 1) + byte];
    const double v = (1 - fy) * ((1 - fx) * p00 + fx * p10) + fy * ((1 - fx) * p01 + fx * p11);
    lists[k].push_back({slot, image.position, float(x), float(y), float(v / 255.0)});
  }
}

void CollectVignetteSamples(int32_t slot, const Vignetting::ImageRecord& image, const cv::Mat& pixels,
                            const PointList& positions, Vignetting::SampleGroups& lists) {
  std::vector<std::array<double, 2>> points;
  points.reserve(positions.size());
  for (const HomogeneousPoint& p : positions) points.push_back({p.x / p.w, p.y / p.w});
  SampleVignetteValues(slot, image, pixels, points, lists);
}

void NormalizeVignetteSamples(const Vignetting::ImageRecords& images, double cx, double cy, double fx, double fy,
                              Vignetting::SampleGroups& lists) {
  if (images.empty() || lists.empty()) return;
  const double M = std::max(images[0].width, images[0].height);
  const double Fx = M * fx, Fy = M * fy;
  std::vector<std::array<double, 3>> frames;  // offset x, offset y, scale per image
  for (const Vignetting::ImageRecord& im : images) {
    const double w = im.width, h = im.height;
    const double dx = w * std::max(cx, 1 - cx) / Fx, dy = h * std::max(cy, 1 - cy) / Fy;
    frames.push_back({-w * cx, -h * cy, 1 / std::sqrt(dx * dx + dy * dy)});
  }
  for (Vignetting::SampleGroup& list : lists) {
    for (Vignetting::VignetteSample& s : list) {
      if (s.image < 0 || size_t(s.image) >= frames.size()) continue;
      const auto& f = frames[size_t(s.image)];
      s.x = float((s.x + f[0]) / Fx * f[2]);
      s.y = float((s.y + f[1]) / Fy * f[2]);
    }
  }
}

void SplitSamplesAtRandom(const Vignetting::SampleGroups& lists, float fraction, Vignetting::SampleGroups& first,
                          Vignetting::SampleGroups& second) {
  first.clear();
  second.clear();
  for (const Vignetting::SampleGroup& list : lists) {
    const double u = random_unit_real64();
    (double(fraction) >= u ? second : first).push_back(list);
  }
}

}  // namespace kst
