#include "raw/formats/wz_stats_level.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_utils.h"
#include "raw/input/wz_negative.h"

uint32 wz_stats_level_from_areas(const dng_int_rect* areas, uint32 count) {
  uint32 level = 0;
  for (; level < count; ++level) {
    const dng_int_rect& a = areas[level];
    // In 64 bits: a hostile rectangle's sides may not fit in 32.
    const int64 width = std::max<int64>(int64(a.r) - a.l, 0);
    const int64 height = std::max<int64>(int64(a.b) - a.t, 0);
    if (std::max(width, height) < 128) break;
  }
  return level;
}

uint32 StatsPyramidLevel(const wz_negative& negative) {
  // Levels count by their bounds, made or not: were only the made ones to
  // count, the figures would hang on which render came first.
  if (negative.ForbidsReducedLevels()) return 0;
  dng_int_rect areas[kWZPyramidLevels];
  uint32 count = 0;
  for (; count + 1 < kWZPyramidLevels; ++count) {
    areas[count] = negative.CropAreaForLevel(count + 1);
    if (areas[count].IsEmpty()) break;
  }
  return wz_stats_level_from_areas(areas, count);
}

real64 MiddleGreyKey(real64 a, real64 b, real64 c) {
  constexpr real64 kGrey = 0.18;
  if (!(a < c)) return kGrey;
  const real64 p = (2.0 * b - a - c) / (c - a);
  return dng_pin_real64(kGrey / 16.0, kGrey * std::pow(4.0, p), kGrey * 16.0);
}
