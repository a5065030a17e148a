/*
 * Gathers, for each tile of a grid, the sum and number of pixels below a threshold, and turns them
 * into means and coverage. Prepare clears one set of sums and counts per thread, Process_16 or
 * Process_32 adds to the set of its own thread through Accumulate, and GetResults merges the sets
 * after the run. The pixels themselves are read and not changed. Because no two thread indices
 * share a set, the accumulation takes no lock.
 */
#include "raw/stages/wz_stage_non_clip_means.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "raw/pipe/wz_pipe_buffer.h"

wz_grid_range FindTileRange(const std::vector<dng_int_rect>& tiles, uint32 rows, uint32 cols,
                            const dng_int_rect& area) {
  // FindGridRange indexes the list without a bounds check, so a short list has to be stopped here.
  if (tiles.size() < size_t(rows) * cols) dng_throw_program_error("tile list shorter than its grid");
  return FindGridRange(rows, cols, area, [&tiles](uint32 i) { return tiles[i]; });
}

// The 16-bit threshold is rounded and clamped to the sample range: 0.5 becomes 32768. The later
// comparison is strict, so even a threshold of 1.0 leaves out samples of 65535.
wz_stage_non_clip_means::wz_stage_non_clip_means(uint32 planes, const std::vector<dng_int_rect>& tiles, uint32 tileRows,
                                                 uint32 tileCols, real64 threshold, bool isFloat)
    : fTiles(tiles),
      fThreshold(threshold),
      fTileRows(tileRows),
      fTileCols(tileCols),
      fThreshold16(uint16(std::clamp(std::round(threshold * 65535.0), 0.0, 65535.0))),
      fThreshold32(real32(threshold)) {
  if (planes < 1 || planes > 4) dng_throw_program_error("the non-clip means stage takes one to four planes");
  fDstPlanes = planes;
  fInPlace = true;
  if (isFloat) {
    fSupports32 = true;
    fRangeMode = wz_range_any_in_unbounded_out;
  } else {
    fSupports16 = true;
    fSupportsSigned16 = false;
    fSupportsUnsigned16 = true;
    fRangeMode = wz_range_pinned_in_bounded_out;
  }
}

wz_stage_non_clip_means::~wz_stage_non_clip_means() = default;

void wz_stage_non_clip_means::Prepare(wz_pipe&, uint32 threadCount, uint32 bufferKind, const dng_int_point&,
                                      const dng_int_rect&, dng_memory_allocator& allocator, dng_abort_sniffer*) {
  fIs16 = bufferKind == wz_buffer_16;
  fThreadCount = std::clamp<uint32>(threadCount, 1, kSlots);
  const uint64 tiles = fTiles.size();
  // Clears all slots, not just those about to be used, so that a second run with fewer threads
  // keeps nothing of the first.
  for (uint32 t = 0; t < kSlots; ++t) {
    for (uint32 p = 0; p < 4; ++p) fSums[t][p].reset();
    fCounts[t].reset();
  }
  for (uint32 t = 0; t < fThreadCount; ++t) {
    for (uint32 p = 0; p < fDstPlanes; ++p) {
      // Eight bytes hold the uint64 sums of 16-bit tiles, four the real32 sums of float tiles.
      // This choice must agree with the Sum types in Process_16 and Process_32 and with the reads
      // in GetResults. The lower bound keeps the request above zero for an empty tile list.
      const uint64 bytes = std::max<uint64>(tiles * (fIs16 ? 8 : 4), 8);
      fSums[t][p] = allocator.Allocate(bytes);
      std::memset(fSums[t][p]->Buffer(), 0, bytes);
    }
    const uint64 bytes = std::max<uint64>(tiles * 4, 4);
    fCounts[t] = allocator.Allocate(bytes);
    std::memset(fCounts[t]->Buffer(), 0, bytes);
  }
}

template <typename T, typename Sum>
void wz_stage_non_clip_means::Accumulate(uint32 threadIndex, const dng_pixel_buffer& b, const dng_int_rect& area,
                                         T threshold) {
  const uint32 planes = fDstPlanes;
  if (planes == 2) return;
  // Prepare caps the slots at kSlots, so a higher thread index has no buffers to write to.
  if (threadIndex >= fThreadCount || !fCounts[threadIndex]) {
    dng_throw_program_error("the non-clip means stage ran on a thread it was not prepared for");
  }
  Sum* sums[4] = {};
  for (uint32 p = 0; p < planes; ++p) sums[p] = fSums[threadIndex][p]->Buffer_T<Sum>();
  uint32* counts = fCounts[threadIndex]->Buffer_T<uint32>();
  const wz_grid_range range = FindTileRange(fTiles, fTileRows, fTileCols, area);
  for (uint32 i = range.fRow0; i < range.fRow1; ++i)
    for (uint32 j = range.fCol0; j < range.fCol1; ++j) {
      const uint32 tile = i * fTileCols + j;
      // The area may cover just part of a tile; the rest is added by other calls, perhaps into
      // another thread's set.
      const dng_int_rect rect = dng_int_rect_intersection(fTiles[tile], area);
      if (rect.IsEmpty()) continue;
      Sum tileSums[4] = {};
      uint32 count = 0;
      for (int32 r = rect.t; r < rect.b; ++r) {
        const T* rows[4] = {};
        for (uint32 p = 0; p < planes; ++p) rows[p] = b.ConstPixel_T<T>(r, rect.l, p);
        for (uint32 c = 0; c < rect.Width(); ++c) {
          // One plane at or above the threshold drops the pixel from all planes, so that their
          // means describe the same pixels. With a threshold of 0.9, (0.2, 0.95, 0.3) adds
          // nothing. A NaN sample fails the comparison and is dropped too.
          bool below = true;
          for (uint32 p = 0; p < planes; ++p) below = below && rows[p][c] < threshold;
          if (!below) continue;
          for (uint32 p = 0; p < planes; ++p) tileSums[p] += Sum(rows[p][c]);
          ++count;
        }
      }
      for (uint32 p = 0; p < planes; ++p) sums[p][tile] += tileSums[p];
      counts[tile] += count;
    }
}

void wz_stage_non_clip_means::Process_16(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                         const dng_int_rect& area) {
  Accumulate<uint16, uint64>(threadIndex, buffer.fBuffer, area, fThreshold16);
}

void wz_stage_non_clip_means::Process_32(wz_pipe&, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                         const dng_int_rect& area) {
  Accumulate<real32, real32>(threadIndex, buffer.fBuffer, area, fThreshold32);
}

void wz_stage_non_clip_means::GetResults(std::vector<dng_vector>& means, std::vector<real64>& coverage) const {
  const uint32 planes = fDstPlanes;
  means.assign(fTiles.size(), dng_vector(planes));
  coverage.assign(fTiles.size(), 0.0);
  for (size_t tile = 0; tile < fTiles.size(); ++tile) {
    uint64 count = 0;
    for (uint32 t = 0; t < fThreadCount; ++t)
      if (fCounts[t]) count += fCounts[t]->Buffer_T<uint32>()[tile];
    dng_vector& mean = means[tile];
    for (uint32 p = 0; p < planes; ++p) {
      real64 sum = 0.0;
      for (uint32 t = 0; t < fThreadCount; ++t) {
        if (!fSums[t][p]) continue;
        sum += fIs16 ? real64(fSums[t][p]->Buffer_T<uint64>()[tile]) : real64(fSums[t][p]->Buffer_T<real32>()[tile]);
      }
      // The tiny divisor stands in for a count of zero; the sum is then zero as well, and so is
      // the mean.
      mean[p] = sum / std::max(real64(count), 1e-8);
      // Integer sums are brought to 0..1 here: 131070 over 4 pixels is 32767.5, hence 0.5. Float
      // means stay in the units of their samples.
      if (fIs16) mean[p] *= 1.0 / 65535.0;
    }
    const real64 pixels = real64(fTiles[tile].Width()) * real64(fTiles[tile].Height());
    // A 10 by 10 tile with 25 counted pixels gives 0.25. A tile without area gives 0 instead of a
    // division by zero.
    coverage[tile] = pixels > 0.0 ? std::min(real64(count) / pixels, 1.0) : 0.0;
  }
}
