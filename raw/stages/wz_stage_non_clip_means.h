// Per-tile means of the unclipped pixels of an image, measured in a render
// pipe: for a row-major grid of tiles, each plane's mean over the pixels
// whose planes all lie below a threshold, and the share of the tile they
// cover. The lateral chromatic-aberration study levels its planes with them.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_memory_block;

// The rows [fRow0, fRow1) and columns [fCol0, fCol1) of a row-major grid
// whose extents meet an area; empty when none do.
struct wz_grid_range {
  uint32 fRow0 = 0, fRow1 = 0;
  uint32 fCol0 = 0, fCol1 = 0;
};

// rect(i) gives entry i of a grid of rows x cols rectangles whose rows
// share their vertical extent and columns their horizontal one.
template <typename RectOf>
wz_grid_range FindGridRange(uint32 rows, uint32 cols, const dng_int_rect& area, RectOf rect) {
  wz_grid_range range;
  bool any = false;
  for (uint32 i = 0; i < rows; ++i) {
    const dng_int_rect r = rect(i * cols);
    if (r.b <= area.t || r.t >= area.b) continue;
    if (!any) range.fRow0 = i;
    range.fRow1 = i + 1;
    any = true;
  }
  if (!any) return {};
  any = false;
  for (uint32 j = 0; j < cols; ++j) {
    const dng_int_rect r = rect(j);
    if (r.r <= area.l || r.l >= area.r) continue;
    if (!any) range.fCol0 = j;
    range.fCol1 = j + 1;
    any = true;
  }
  if (!any) return {};
  return range;
}

wz_grid_range FindTileRange(const std::vector<dng_int_rect>& tiles, uint32 rows, uint32 cols, const dng_int_rect& area);

class wz_stage_non_clip_means : public wz_pipe_stage {
 public:
  // The threshold is in the encoded domain: 0..1 on 16-bit tiles, log2 units
  // on float ones. Float tiles only when isFloat, else unsigned 16-bit only.
  wz_stage_non_clip_means(uint32 planes, const std::vector<dng_int_rect>& tiles, uint32 tileRows, uint32 tileCols,
                          real64 threshold, bool isFloat);
  ~wz_stage_non_clip_means() override;
  // Per-thread floating sums, whose order the result depends on.
  bool KeepsTilesOnTheirThread() const override { return true; }

  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

  // After the run, in tile order: each plane's mean on a 0..1 scale (0 where
  // no pixel counted) and the share of the tile that counted.
  void GetResults(std::vector<dng_vector>& means, std::vector<real64>& coverage) const;

  real64 Threshold() const { return fThreshold; }
  uint16 Threshold16() const { return fThreshold16; }

 private:
  static constexpr uint32 kSlots = 8;

  template <typename T, typename Sum>
  void Accumulate(uint32 threadIndex, const dng_pixel_buffer& buffer, const dng_int_rect& area, T threshold);

  std::vector<dng_int_rect> fTiles;
  real64 fThreshold;
  uint32 fTileRows;
  uint32 fTileCols;
  uint16 fThreshold16;
  real32 fThreshold32;
  std::unique_ptr<dng_memory_block> fSums[kSlots][4];
  std::unique_ptr<dng_memory_block> fCounts[kSlots];
  bool fIs16 = false;
  uint32 fThreadCount = 1;
};
