// Statistics of raw sensor areas for the maker readers: black levels from
// masked areas, row offsets, and the clipping level from the histogram's top.
// All take a 16-bit image and an area that is non-empty and inside the
// image (a program error otherwise); scratch memory comes from the host.
#pragma once

#include <array>
#include <vector>

#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;

// The lower median of plane 0; values above maxValue are not counted, and
// the result is maxValue when those below it do not reach half the area.
uint32 wz_area_median(const dng_int_rect& area, dng_host& host, const dng_image& image, uint32 maxValue);

// Means of the 2 × 2 phases by absolute position: even row even column, even
// row odd column, odd row even column, odd row odd column. A phase the area
// does not meet (a one-row or one-column area) gives 0.
std::array<double, 4> wz_area_phase_means(const dng_image& image, const dng_int_rect& area);

// The mean of plane 0 over each row of the area, from its top.
std::vector<double> wz_area_row_means(const dng_image& image, const dng_int_rect& area);

// Row means of values clamped to the median ± halfRange (within
// 0..maxValue); their spread about its mean is then multiplied by scale.
std::vector<double> wz_area_clamped_row_means(dng_host& host, const dng_image& image, const dng_int_rect& area,
                                              uint32 maxValue, uint32 halfRange, double scale);

// A clipping level: the first level from maxValue down whose running count
// exceeds fraction of the area, or that lies gap below the highest non-empty
// level; minLevel when the histogram's top is not above it.
uint32 wz_area_white_level(dng_host& host, const dng_image& image, const dng_int_rect& area, uint32 maxValue,
                           uint32 minLevel, double fraction, uint32 gap);
