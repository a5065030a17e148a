#include "app/shell/VignetteSamples.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "calibration/profiles/CalibrationHost.h"

namespace kst {

namespace {

// The pixel corner at or left above a point, when the point's four
// neighbours all lie inside a width x height image.
bool SampleCorner(const std::array<double, 2>& point, int width, int height, int& ix, int& iy) {
  const double x = point[0], y = point[1];
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  const double fx0 = std::floor(x), fy0 = std::floor(y);
  // Points near the frame's edge are wanted; only those whose four
  // neighbours leave the image are dropped.
  if (fx0 < 0 || fy0 < 0 || fx0 + 1 >= width || fy0 + 1 >= height) return false;
  ix = int(fx0);
  iy = int(fy0);
  return true;
}

// Point k's bilinear value between rows r0 (at iy) and r1 (at iy + 1).
Vignetting::VignetteSample SampleBetween(int32_t slot, const Vignetting::ImageRecord& image, size_t k,
                                         const std::array<double, 2>& point, int ix, int iy, const uint8_t* r0,
                                         const uint8_t* r1) {
  const double x = point[0], y = point[1];
  const double fx = x - ix, fy = y - iy;
  const int byte = 2 - int(k % 3);  // red, green, blue of a blue-green-red pixel
  const double p00 = r0[3 * ix + byte], p10 = r0[3 * (ix + 1) + byte];
  const double p01 = r1[3 * ix + byte], p11 = r1[3 * (ix + 1) + byte];
  const double v = (1 - fy) * ((1 - fx) * p00 + fx * p10) + fy * ((1 - fx) * p01 + fx * p11);
  return {slot, image.position, float(x), float(y), float(v / 255.0)};
}

std::vector<std::array<double, 2>> PointsOf(const PointList& positions) {
  std::vector<std::array<double, 2>> points;
  points.reserve(positions.size());
  for (const HomogeneousPoint& p : positions) points.push_back({p.x / p.w, p.y / p.w});
  return points;
}

}  // namespace

void SampleVignetteValues(int32_t slot, const Vignetting::ImageRecord& image, const cv::Mat& pixels,
                          const std::vector<std::array<double, 2>>& points, size_t count, PointSamples& out) {
  out.points = 0;
  out.samples.clear();
  if (pixels.empty() || points.empty() || pixels.type() != CV_8UC3) return;
  count = std::min(count, points.size());
  out.points = points.size();
  out.samples.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    int ix = 0, iy = 0;
    if (!SampleCorner(points[k], pixels.cols, pixels.rows, ix, iy)) continue;
    out.samples.emplace_back(
        k, SampleBetween(slot, image, k, points[k], ix, iy, pixels.ptr<uint8_t>(iy), pixels.ptr<uint8_t>(iy + 1)));
  }
}

bool SampleVignetteRows(int32_t slot, const Vignetting::ImageRecord& image, const ImageRows& rows,
                        const std::vector<std::array<double, 2>>& points, size_t count, PointSamples& out,
                        size_t bandBytes) {
  out.points = 0;
  out.samples.clear();
  if (rows.width <= 0 || rows.height <= 0 || !rows.read || points.empty()) return true;
  count = std::min(count, points.size());
  // The points by the row above them, in point order within a row (a
  // counting sort); each band of rows serves those whose two rows it holds.
  struct Corner {
    int iy, ix;
    size_t k;
    // The point's place among those sampled, in point order.
    size_t at;
  };
  std::vector<Corner> inOrder;
  inOrder.reserve(count);
  std::vector<size_t> first(size_t(rows.height) + 1, 0);
  // Of an image kept in part, a point whose neighbours were not kept
  // cannot be sampled from these rows.
  const auto held = [&](int ix, int iy) {
    if (rows.held.empty()) return true;
    if (rows.held.size() != size_t(rows.height)) return false;
    for (int y = iy; y <= iy + 1; ++y)
      if (ix < rows.held[size_t(y)][0] || ix + 2 > rows.held[size_t(y)][1]) return false;
    return true;
  };
  for (size_t k = 0; k < count; ++k) {
    int ix = 0, iy = 0;
    if (!SampleCorner(points[k], rows.width, rows.height, ix, iy)) continue;
    if (!held(ix, iy)) return false;
    inOrder.push_back({iy, ix, k, inOrder.size()});
    ++first[size_t(iy) + 1];
  }
  for (size_t y = 1; y < first.size(); ++y) first[y] += first[y - 1];
  std::vector<Corner> corners(inOrder.size());
  for (const Corner& c : inOrder) corners[first[size_t(c.iy)]++] = c;
  std::vector<Corner>().swap(inOrder);
  const size_t rowBytes = size_t(rows.width) * 3;
  const int bandRows = int(std::clamp<size_t>(bandBytes / rowBytes, 2, size_t(rows.height)));
  // Only the rows read are looked at, so the band is not cleared first.
  const std::unique_ptr<uint8_t[]> band(new uint8_t[rowBytes * size_t(bandRows)]);
  // Each sample goes straight to its place in point order.
  out.samples.resize(corners.size());
  std::vector<char> needed(size_t(bandRows), 0);
  for (size_t c = 0; c < corners.size();) {
    const int top = corners[c].iy;
    // Rows of the band that some point needs, read in runs.
    std::fill(needed.begin(), needed.end(), 0);
    size_t end = c;
    for (; end < corners.size() && corners[end].iy + 1 < top + bandRows; ++end)
      needed[size_t(corners[end].iy - top)] = needed[size_t(corners[end].iy - top + 1)] = 1;
    for (int y = 0; y < bandRows;) {
      if (!needed[size_t(y)]) {
        ++y;
        continue;
      }
      int run = y;
      while (run < bandRows && needed[size_t(run)]) ++run;
      if (!rows.read(top + y, run - y, band.get() + rowBytes * size_t(y))) {
        out.samples.clear();
        return false;
      }
      y = run;
    }
    for (; c < end; ++c) {
      const Corner& p = corners[c];
      const uint8_t* r0 = band.get() + rowBytes * size_t(p.iy - top);
      out.samples[p.at] = {p.k, SampleBetween(slot, image, p.k, points[p.k], p.ix, p.iy, r0, r0 + rowBytes)};
    }
  }
  out.points = points.size();
  return true;
}

namespace {

// Appends each of `taken`'s samples to the list of its point, the lists
// made, one per point, when there are none yet.
void AppendToLists(const PointSamples& taken, Vignetting::SampleGroups& lists) {
  if (taken.points == 0) return;
  if (lists.empty()) lists.resize(taken.points);
  for (const auto& [k, sample] : taken.samples) lists[k].push_back(sample);
}

size_t ListCount(const std::vector<std::array<double, 2>>& points, const Vignetting::SampleGroups& lists) {
  return lists.empty() ? points.size() : std::min(points.size(), lists.size());
}

}  // namespace

void SampleVignetteValues(int32_t slot, const Vignetting::ImageRecord& image, const cv::Mat& pixels,
                          const std::vector<std::array<double, 2>>& points, Vignetting::SampleGroups& lists) {
  PointSamples taken;
  SampleVignetteValues(slot, image, pixels, points, ListCount(points, lists), taken);
  AppendToLists(taken, lists);
}

bool SampleVignetteRows(int32_t slot, const Vignetting::ImageRecord& image, const ImageRows& rows,
                        const std::vector<std::array<double, 2>>& points, Vignetting::SampleGroups& lists,
                        size_t bandBytes) {
  PointSamples taken;
  if (!SampleVignetteRows(slot, image, rows, points, ListCount(points, lists), taken, bandBytes)) return false;
  AppendToLists(taken, lists);
  return true;
}

void CollectVignetteSamples(int32_t slot, const Vignetting::ImageRecord& image, const cv::Mat& pixels,
                            const PointList& positions, Vignetting::SampleGroups& lists) {
  SampleVignetteValues(slot, image, pixels, PointsOf(positions), lists);
}

bool CollectVignetteSamples(int32_t slot, const Vignetting::ImageRecord& image, const ImageRows& rows,
                            const PointList& positions, Vignetting::SampleGroups& lists) {
  return SampleVignetteRows(slot, image, rows, PointsOf(positions), lists);
}

void CollectVignetteSamples(int32_t slot, const Vignetting::ImageRecord& image, const cv::Mat& pixels,
                            const PointList& positions, PointSamples& out) {
  SampleVignetteValues(slot, image, pixels, PointsOf(positions), positions.size(), out);
}

bool CollectVignetteSamples(int32_t slot, const Vignetting::ImageRecord& image, const ImageRows& rows,
                            const PointList& positions, PointSamples& out) {
  return SampleVignetteRows(slot, image, rows, PointsOf(positions), positions.size(), out);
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
