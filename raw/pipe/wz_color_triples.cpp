/*
 * Holds two per-pixel operations that change three values in place, and a histogram pass that
 * compares a sliding window's sum with the share expected from the mean bin.
 */
#include "raw/pipe/wz_color_triples.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dng/foundation/dng_1d_table.h"

void ScaleTripleThroughTable(real32& red, real32& green, real32& blue, const dng_1d_table& table, real32 floor) {
  // For (0.2, 0.4, 0.6) the mean is 0.4. A table value of 0.6 there gives the factor 1.5 and (0.3,
  // 0.6, 0.9). The floor keeps black from dividing by zero.
  const real32 mean = (red + 2.0f * green + blue) * 0.25f;
  const real32 factor = table.Interpolate(mean) / std::max(mean, floor);
  red *= factor;
  green *= factor;
  blue *= factor;
}

void ClipTripleKeepingHue(real32& low, real32& middle, real32& high, real32 floor) {
  // Must be taken before the clipping changes the ends: (0.5, 1.25, 2.0) has t = 0.5 and becomes
  // (0.5, 0.75, 1.0).
  const real32 t = (middle - low) / std::max(high - low, floor);
  low = std::min(low, 1.0f);
  high = std::min(high, 1.0f);
  middle = low + (high - low) * t;
}

void FlattenHistogramPeaks(const uint32* src, uint32* dst, uint32 bins, uint32 radius) {
  if (bins == 0) return;
  uint64 total = 0;
  for (uint32 i = 0; i < bins; ++i) total += src[i];
  const real64 mean = real64(total) / bins;
  // The window's sum runs along with it: the bin entering on the right is
  // added, the one leaving on the left taken off.
  uint64 window = 0;
  const uint32 first = std::min(bins, radius + 1);
  for (uint32 k = 0; k < first; ++k) window += src[k];
  for (uint32 l = 0; l < bins; ++l) {
    if (l > 0) {
      if (uint64(l) + radius < bins) window += src[l + radius];
      // Reads a bin whose result is already written, so dst must not be the same array as src.
      if (l > radius) window -= src[l - radius - 1];
    }
    const uint32 lo = l > radius ? l - radius : 0;
    const uint32 hi = uint32(std::min<uint64>(bins, uint64(l) + radius + 1));
    const real64 expected = mean * real64(hi - lo);
    if (real64(window) > expected && bins > 1) {
      // The sine is 0 at both ends, so f is 1 there, and f is 0 in the middle. At bin 0, a window
      // of 200 against an expected 100 turns 50 into 25.
      const real64 f = 1.0 - std::sin(std::numbers::pi * real64(l) / real64(bins - 1));
      const real64 f2 = f * f;
      dst[l] = uint32((f2 * expected / real64(window) + 1.0 - f2) * real64(src[l]) + 0.5);
    } else {
      dst[l] = src[l];
    }
  }
}
