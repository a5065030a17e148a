// The 2012 local tone map: Highlights2012, Shadows2012 and positive
// Clarity2012 (and their local corrections) applied by one stage on float
// RGB tiles, guided by a low-resolution mask of the whole picture that each
// tile brings to full resolution with an edge-aware upsampling.
#pragma once

#include <functional>
#include <memory>

#include "dng/foundation/dng_image.h"
#include "raw/kernels/wz_tone_map_kernels.h"
#include "raw/pipe/wz_local_white_balance.h"
#include "raw/pipe/wz_pipe_stage.h"
#include "raw/stages/wz_image_stats.h"

class wz_adjust_params;

// The amounts of the settings: s = Shadows2012 / 100, h = Highlights2012 /
// 100, clarity = Clarity2012 / 100.
struct wz_tone_map_amounts {
  real32 shadows = 0.0f;
  real32 highlights = 0.0f;
  real32 clarity = 0.0f;
};

// The kernels' arguments from the mask's statistics (log image first, then
// filtered), moved down by a positive exposure offset, and the amounts; the
// masked form carries the plain clarity and the unscaled global amount, which
// the kernel forms per pixel.
wz_tone_map_kernel_args MakeToneMapKernelArgs(wz_image_stats logStats, wz_image_stats filteredStats,
                                              real64 exposureOffset, const wz_tone_map_amounts& amounts, real64 epsilon,
                                              real64 flareEpsilon, bool masked);

// What the negative answers for a mask request: the mask image (none when it
// has none), the pyramid level it was made at and its statistics.
struct wz_tone_map_mask {
  std::unique_ptr<dng_image> image;
  uint32 level = 0;
  wz_image_stats logStats, filteredStats;
};

// Local-correction kinds the stage reads.
inline constexpr uint32 kWZLocalHighlights2012 = 10;
inline constexpr uint32 kWZLocalShadows2012 = 11;
inline constexpr uint32 kWZLocalClarity2012 = 12;

class wz_stage_tone_map : public wz_pipe_stage {
 public:
  // mask: over maskLevelBounds at a level `factor` times coarser than the
  // rendered level (factor a power of two, 1 for the same level), whose
  // bounds start at levelOrigin. masks may be null.
  wz_stage_tone_map(std::unique_ptr<dng_image> mask, const dng_int_rect& maskLevelBounds,
                    const dng_int_point& levelOrigin, uint32 factor, const wz_tone_map_kernel_args& plain,
                    const wz_tone_map_kernel_args& masked, std::shared_ptr<const wz_local_correction_masks> masks);

  // The mask-grid rectangle whose 4 x 4 neighbourhoods cover the area.
  dng_int_rect MaskFootprint(const dng_int_rect& area) const;

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  // The areas where a local correction changed.
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  real64 ToMaskRow(real64 row) const;
  real64 ToMaskCol(real64 col) const;
  void MaskAtFullSize(wz_pipe& pipe, uint32 threadIndex, const dng_pixel_buffer& tile, const dng_int_rect& area,
                      dng_pixel_buffer& out) const;

  std::unique_ptr<dng_image> fMaskImage;
  dng_int_rect fMaskLevelBounds;
  dng_int_point fLevelOrigin;
  uint32 fFactor;
  wz_tone_map_kernel_args fPlain, fMasked;
  std::shared_ptr<const wz_local_correction_masks> fMasks;
  uint32 fLocalPlane[3] = {};  // shadows, highlights, clarity; 0 when absent
  uint32 fBufPlanes1 = 1;
  real32 fPhaseWeights[32 * 4] = {};
};

// Appends the stage when the settings need it (a non-zero Shadows2012 or
// Highlights2012, a positive Clarity2012 or a local correction of those
// kinds) and the mask request gives a mask; returns whether it did, with the
// mask's statistics. A mask finer than the rendered level is a program error
// ("Unexpected tone map mask pyramid level.").
bool AppendStage_ToneMap(wz_pipe& pipe, const wz_adjust_params& settings, real64 exposureOffset, real64 epsilon,
                         real64 flareEpsilon, bool toneMapOnly, uint32 level, const dng_int_rect& levelBounds,
                         const std::function<wz_tone_map_mask(uint32 level)>& requestMask,
                         std::shared_ptr<const wz_local_correction_masks> masks, wz_image_stats& logStats,
                         wz_image_stats& filteredStats);
