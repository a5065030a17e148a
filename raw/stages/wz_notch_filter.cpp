/*
 * Filters the image in two passes over strips of 32 rows that share one strip buffer. The first
 * pass correlates each row with a cosine and a sine of period 7 and stores both components and
 * their magnitude; a level is then picked from the sorted magnitudes. The second pass reads the
 * source again, scales each sample to 16 bits and subtracts the row's pattern, limited to that
 * level. The passes cannot be merged, because the level depends on all rows.
 */
#include "raw/stages/wz_notch_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_sniffer_task.h"

namespace {

constexpr int32 kMaxRows = 2456;
constexpr int32 kStripRows = 32;
constexpr int32 kPeriod = 7;
constexpr int32 kGroup = 2 * kPeriod;

// About -14218 cos and sin of 2 pi (k - 3) / 7, in 14-bit units; the
// asymmetric 12809 / 12810 pair is part of the calibrated table.
constexpr int32 kCosine[kPeriod] = {12809, 3164, -8864, -14218, -8864, 3164, 12810};
constexpr int32 kSine[kPeriod] = {6169, 13861, 11116, 0, -11116, -13861, -6169};

// Sum over one group of 14 of cos^2 (or sin^2) in the table's units, scaled
// so that the row's pattern comes out in sample units.
constexpr real64 kGroupNorm = 86365.54051584;

// Only describes memory owned by the caller. The area is the strip itself, so pixels are addressed
// by image coordinates, and the memory must hold 32 full rows.
dng_pixel_buffer StripBuffer(const dng_int_rect& strip, uint16* samples, int32 width) {
  dng_pixel_buffer b;
  b.fArea = strip;
  b.fPlane = 0;
  b.fPlanes = 1;
  b.fColStep = 1;
  b.fRowStep = width;
  b.fPlaneStep = width * kStripRows;
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  b.fData = samples;
  return b;
}

}  // namespace

int CompareFloatAscending(const void* a, const void* b) {
  const real32 x = *static_cast<const real32*>(a), y = *static_cast<const real32*>(b);
  return x > y ? 1 : (x < y ? -1 : 0);
}

bool NotchFilterA2(dng_host& host, const dng_image& source, dng_image& destination, uint32 whiteLevel) {
  wz_sniffer_task task(host.Sniffer(), "NotchFilterA2", 0.0);
  const dng_int_rect bounds = source.Bounds();
  const int32 rows = int32(bounds.Height()), width = int32(bounds.Width());
  // Row numbers index the per-row vectors directly, which is why the top must be 0.
  if (rows > kMaxRows || bounds.t != 0) return false;
  const int32 groups = width / kGroup;
  if (groups < 1 || whiteLevel == 0) return false;
  // Averages over the groups, so the strength does not depend on the image width. Only whole
  // groups count: a width of 100 gives 7 groups, and the last 2 columns are corrected but not
  // measured.
  const real64 norm = 1.0 / (groups * kGroupNorm);

  const size_t count = static_cast<size_t>(rows);
  std::vector<real32> re(count), im(count), mag(count);
  std::unique_ptr<dng_memory_block> block = host.Allocate(uint64(kStripRows) * uint64(width) * 2);
  uint16* samples = block->Buffer_T<uint16>();

  // Pattern phase and strength of every row.
  dng_tile_walker walker(dng_int_point(kStripRows, width), bounds);
  dng_int_rect strip;
  while (walker.NextTile(strip)) {
    dng_sniff_for_abort(host.Sniffer());
    dng_pixel_buffer buffer = StripBuffer(strip, samples, width);
    source.Get(buffer);
    for (int32 row = strip.t; row < strip.b; ++row) {
      const uint16* x = buffer.ConstPixel_T<uint16>(row, bounds.l);
      int64 c = 0, s = 0;
      for (int32 g = 0; g < groups; ++g, x += kGroup) {
        // 32 bits are enough for one group of 12-bit samples: the positive cosines of a period add
        // up to 31947, so a sum stays below 2 * 31947 * 4096, about 262 million. The row totals
        // need the 64-bit sums.
        int32 gc = 0, gs = 0;
        for (int32 i = 0; i < kGroup; ++i) {
          gc += kCosine[i % kPeriod] * int32(x[i]);
          gs += kSine[i % kPeriod] * int32(x[i]);
        }
        c += gc;
        s += gs;
      }
      re[size_t(row)] = real32(real64(c) * norm);
      im[size_t(row)] = real32(real64(s) * norm);
      mag[size_t(row)] =
          real32(std::sqrt(real64(re[size_t(row)]) * re[size_t(row)] + real64(im[size_t(row)]) * im[size_t(row)]));
    }
  }

  // The typical pattern level: rows stronger than it are taken for image
  // detail, not pattern, and corrected only up to it.
  std::vector<real32> sorted = mag;
  std::qsort(sorted.data(), sorted.size(), sizeof(real32), CompareFloatAscending);
  // The magnitude a third of the way up the sorted list: entry 800 of 2400 rows.
  const real32 reference = sorted[size_t(rows / 3)];
  // Leaving here also keeps t below from becoming 0 / 0 for a row of magnitude 0.
  if (reference == 0.0f) return false;

  const real64 gain = 65535.0 / whiteLevel;
  // The gain with 11 fractional bits, matched by the shift by 11 and its rounding term 1024 below.
  // White level 4095 gives a gain of about 16.0037 and q = 32776.
  const uint32 q = uint32(std::floor(gain * 2048.0 + 0.5));

  dng_tile_walker second(dng_int_point(kStripRows, width), bounds);
  while (second.NextTile(strip)) {
    dng_sniff_for_abort(host.Sniffer());
    dng_pixel_buffer buffer = StripBuffer(strip, samples, width);
    source.Get(buffer);
    for (int32 row = strip.t; row < strip.b; ++row) {
      const size_t r = size_t(row);
      // Rows up to the reference get t = 1. A row of magnitude 8 against a reference of 2 gets
      // 0.25, so a pattern of strength 2 is removed from it.
      const real64 t = reference / std::max(mag[r], reference);
      const real64 re1 = t * re[r], im1 = t * im[r];
      // One period of the pattern in output units: 1/16384 undoes the 14-bit table, and the gain
      // is included because the subtraction follows the scaling. Its phase counts from the left
      // edge, as in the first pass.
      int32 pattern[kPeriod];
      for (int32 k = 0; k < kPeriod; ++k)
        pattern[k] = int32(std::round(gain * (im1 * kSine[k] + re1 * kCosine[k]) * (1.0 / 16384.0)));
      uint16* x = buffer.DirtyPixel_T<uint16>(row, bounds.l);
      for (int32 i = 0; i < width; ++i) {
        const int64 y = int64((uint64(x[i]) * q + 1024u) >> 11) - pattern[i % kPeriod];
        // The clamp is needed even without a pattern: 4095 times 32776, rounded and shifted, is
        // 65536, which would wrap to 0.
        x[i] = uint16(std::clamp<int64>(y, 0, 65535));
      }
    }
    // Each strip is written as soon as it is done, so a cancel in this pass leaves the earlier
    // strips in the destination.
    destination.Put(buffer);
  }
  return true;
}
