// Edge-aware smoothing of one pyramid level's luminance: pixels are sorted
// by the contrast around them into a scale map (how far they lie from
// structure) and a direction map, smoothed along the local edge, filled in
// flat areas from a range-weighted window (coarsest level) or the expanded
// coarser level, and blended back with the unfiltered plane.
#pragma once

#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_rect.h"

// One level's coefficients. Thresholds and range coefficients are in 16-bit
// units for either kind of data.
struct wz_denoise_level_params {
  real32 edgeHigh = 0.0f;
  real32 edgeLow = 0.0f;
  real32 directionalRange = 0.0f;  // negative
  real32 windowRange = 0.0f;       // negative at the coarsest level, else 0
  real32 smoothFactor = 1.0f;      // 0 (untouched) .. 1 (fully filtered)
  bool simpleEdges = false;        // the short variant: classes are the scale
};

// How far beyond the area the source plane must hold samples, and the maps
// buffer must reach.
inline constexpr int32 kWZDenoiseLevelSourceMargin(bool simpleEdges) { return simpleEdges ? 4 : 15; }
inline constexpr int32 kWZDenoiseLevelMapMargin(bool simpleEdges) { return simpleEdges ? 1 : 12; }

// Filters src's plane over area into dst's plane. src and dst are both
// signed 16-bit (offset form) or both float in [0, 1]; maps is a signed
// 16-bit buffer of three planes whose contents on entry do not matter;
// coarser (optional) holds the expanded coarser level in the kind of dst;
// localMask (optional) a float plane of per-pixel strength changes in stops
// over the area. A smooth factor outside [0, 1] is a program error.
void DenoiseLevelFilter(const dng_pixel_buffer& src, uint32 srcPlane, dng_pixel_buffer& maps, dng_pixel_buffer& dst,
                        uint32 dstPlane, const dng_int_rect& area, const wz_denoise_level_params& params,
                        const dng_pixel_buffer* coarser = nullptr, uint32 coarserPlane = 0,
                        const dng_pixel_buffer* localMask = nullptr);
