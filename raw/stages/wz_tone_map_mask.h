// The tone-map mask's source and last steps: the grey log image of a
// pyramid level, how far the edge-preserving filter
// moved each log2 luminance sample, limited to four stops above, and the
// statistics of the filtered image brought back to the original's
// perceptual mean.
#pragma once

#include <memory>

#include "raw/pipe/wz_pipe_stage.h"
#include "raw/pipe/wz_pyramid.h"
#include "raw/stages/wz_image_stats.h"

class dng_host;
class dng_image;
class wz_adjust_params;
class wz_negative;

// The level of the negative as a one-plane float image of log2 luminance
// over the negative's black floor, rendered with its default settings under
// a D50 white and only the noise-reduction settings of `settings`. Program
// error when the level has no image.
std::unique_ptr<dng_image> MakeGrayLogImage(const wz_adjust_params& settings, dng_host& host, wz_negative& negative,
                                            uint32 level);

// Plane 0 (the log image) becomes min((d + plane 1) - plane 0, 4) with d the
// perceptual mean of the log image's statistics less that of the filtered
// image's; plane 1 holds the filtered image.
class wz_stage_BuildDeltaMask : public wz_pipe_stage {
 public:
  wz_stage_BuildDeltaMask(const wz_image_stats& logStats, const wz_image_stats& filteredStats);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  wz_image_stats fLogStats, fFilteredStats;
};

// The mask from a filtered image and the grey log image it came from, shaped
// like the filtered image. Program error when the two differ in bounds or
// are not one-plane images.
std::unique_ptr<dng_image> BuildDeltaMaskImage(const dng_image& filtered, const dng_image& grayLog, dng_host& host,
                                               const wz_image_stats& logStats, const wz_image_stats& filteredStats);

// Moves the filtered image's means and seventeen percentiles by the
// difference of the perceptual means, so that they read on the log image's
// scale; the spread and moments stay.
void ShiftToneMapStats(const wz_image_stats& logStats, wz_image_stats& filteredStats);
// Moves the means and the seventeen percentiles by stops.
void ShiftStatsLevels(wz_image_stats& stats, real64 stops);

// The edge-preserving filter's settings for the mask: detail kept, large
// steps flattened beyond an edge level that follows the picture's range.
struct wz_tone_map_mask_params : wz_laplacian_filter_params {
  // offset: the negative's black floor.
  explicit wz_tone_map_mask_params(real64 offset);
  // The edge level from the log image's statistics: log2 of (a level that
  // rises from 1.4 stops for ranges up to 2 stops to 2.5 for 6.5 to 12,
  // falling to 2.0 from 14) plus the offset.
  void Update(const wz_image_stats& stats);

  real64 fLogOffset;
};

// The mask made at a pyramid level: the grey log image, filtered, turned
// into a delta mask; logStats and filteredStats receive the statistics of
// the log and (moved onto the log image's scale) the filtered image. The
// mask-scale pair answers (0, 0): nothing reads it.
std::unique_ptr<dng_image> BuildToneMapMask(dng_host& host, wz_negative& negative, const wz_adjust_params& settings,
                                            uint32 level, wz_image_stats& logStats, wz_image_stats& filteredStats,
                                            real32& maskScaleA, real32& maskScaleB);
