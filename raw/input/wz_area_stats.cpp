#include "raw/input/wz_area_stats.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_image_histogram.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

void CheckArea(const dng_image& image, const dng_int_rect& area) {
  const dng_int_rect& bounds = image.Bounds();
  if (image.PixelType() != ttShort || area.IsEmpty() || area.t < bounds.t || area.l < bounds.l || area.b > bounds.b ||
      area.r > bounds.r) {
    dng_throw_program_error("raw area statistics need a non-empty area inside a 16-bit image");
  }
}

// fn (row, column, first sample, column step, count) for each run of plane 0
// within one tile row.
template <typename Fn>
void ForEachRun(const dng_image& image, const dng_int_rect& area, Fn&& fn) {
  dng_tile_walker walker(image, area);
  dng_int_rect tile;
  while (walker.NextTile(tile)) {
    dng_const_tile_buffer buffer(image, tile);
    for (int32 row = tile.t; row < tile.b; ++row) {
      fn(row, tile.l, buffer.ConstPixel_T<uint16>(row, tile.l, 0), buffer.fColStep, tile.Width());
    }
  }
}

uint64 PixelCount(const dng_int_rect& area) { return uint64(area.Width()) * area.Height(); }

// The histogram of plane 0 in a host block of maxValue + 1 bins.
std::unique_ptr<dng_memory_block> AreaHistogram(dng_host& host, const dng_image& image, const dng_int_rect& area,
                                                uint32 maxValue) {
  if (maxValue > 65535) dng_throw_program_error("raw area statistics: maxValue above 65535");
  auto block = host.Allocate(4 * uint64(maxValue) + 4);
  dng_image_histogram(image, area, block->Buffer_T<uint32>(), maxValue, 0);
  return block;
}

std::vector<double> RowMeans(const dng_image& image, const dng_int_rect& area, uint32 lo, uint32 hi) {
  std::vector<uint64> sums(area.Height(), 0);
  ForEachRun(image, area, [&](int32 row, int32, const uint16* sample, int32 step, uint32 count) {
    uint64 sum = 0;
    for (uint32 i = 0; i < count; ++i, sample += step) sum += std::clamp<uint32>(*sample, lo, hi);
    sums[std::size_t(row - area.t)] += sum;
  });
  const double scale = 1.0 / area.Width();
  std::vector<double> means(sums.size());
  for (std::size_t i = 0; i < sums.size(); ++i) means[i] = double(sums[i]) * scale;
  return means;
}

}  // namespace

uint32 wz_area_median(const dng_int_rect& area, dng_host& host, const dng_image& image, uint32 maxValue) {
  CheckArea(image, area);
  if (maxValue == 0) return 0;
  const auto block = AreaHistogram(host, image, area, maxValue);
  const uint32* counts = block->Buffer_T<uint32>();
  const uint64 target = (PixelCount(area) + 1) / 2;
  uint64 sum = 0;
  for (uint32 level = 0; level < maxValue; ++level) {
    sum += counts[level];
    if (sum >= target) return level;
  }
  return maxValue;
}

std::array<double, 4> wz_area_phase_means(const dng_image& image, const dng_int_rect& area) {
  CheckArea(image, area);
  uint64 sums[4] = {};
  uint64 counts[4] = {};
  ForEachRun(image, area, [&](int32 row, int32 col, const uint16* sample, int32 step, uint32 count) {
    const uint32 rowPhase = uint32(row & 1) * 2;
    for (uint32 i = 0; i < count; ++i, sample += step) {
      const uint32 phase = rowPhase + (uint32(col + int32(i)) & 1);
      sums[phase] += *sample;
      ++counts[phase];
    }
  });
  std::array<double, 4> means{};
  for (std::size_t k = 0; k < 4; ++k) means[k] = counts[k] ? double(sums[k]) / double(counts[k]) : 0.0;
  return means;
}

std::vector<double> wz_area_row_means(const dng_image& image, const dng_int_rect& area) {
  CheckArea(image, area);
  return RowMeans(image, area, 0, 65535);
}

std::vector<double> wz_area_clamped_row_means(dng_host& host, const dng_image& image, const dng_int_rect& area,
                                              uint32 maxValue, uint32 halfRange, double scale) {
  const int64 median = wz_area_median(area, host, image, maxValue);
  const uint32 lo = uint32(std::max<int64>(0, median - int64(halfRange)));
  const uint32 hi = uint32(std::min<int64>(maxValue, median + int64(halfRange)));
  std::vector<double> means = RowMeans(image, area, lo, hi);
  if (scale != 1.0) {
    double mean = 0;
    for (double m : means) mean += m;
    mean /= double(means.size());
    for (double& m : means) m = mean + scale * (m - mean);
  }
  return means;
}

uint32 wz_area_white_level(dng_host& host, const dng_image& image, const dng_int_rect& area, uint32 maxValue,
                           uint32 minLevel, double fraction, uint32 gap) {
  CheckArea(image, area);
  const auto block = AreaHistogram(host, image, area, maxValue);
  const uint32* counts = block->Buffer_T<uint32>();
  uint32 top = maxValue;
  while (top >= 1 && counts[top] == 0) --top;
  if (top == 0 || top <= minLevel) return minLevel;
  // Compared as a double so that a fraction that is not finite stops nothing.
  const double limit = std::trunc(fraction * double(PixelCount(area)) + 0.5);
  const int64 stop = int64(top) - int64(gap);
  uint64 sum = 0;
  for (uint32 level = maxValue; level > minLevel; --level) {
    sum += counts[level];
    if (double(sum) > limit || int64(level) == stop) return level;
  }
  return minLevel;
}
