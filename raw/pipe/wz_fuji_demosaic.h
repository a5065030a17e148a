// Demosaics of the two-by-four staggered layout, whose rows read red, green,
// blue, green and blue, green, red, green from the image's origin, the reds
// and blues half a row below the greens. The reductions take each output
// colour as the rounded mean of the nearest samples of that colour, so a
// flat field of any colour comes out exactly; the full-size demosaic
// doubles the height so that every sample has its own place.
#pragma once

#include "dng/foundation/dng_filter_task.h"
#include "raw/pipe/wz_square_demosaic.h"

class dng_host;

// The checks and settings both reductions share: one 16-bit source plane of
// the repeating 2 x 4 pattern into three 16-bit planes.
class wz_fast_fuji_task : public dng_filter_task {
 protected:
  wz_fast_fuji_task(const dng_image& src, dng_image& dst, uint32 plane, const dng_int_point& unitCell);
};

// Halves the columns: every source row gives a destination row, each pair of
// destination columns reading four source columns and the row below.
class wz_fast_fuji_1by2 : public wz_fast_fuji_task {
 public:
  wz_fast_fuji_1by2(const dng_image& src, dng_image& dst, uint32 plane);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;
};

// One destination pixel per 2 x 4 block of the pattern.
class wz_fast_fuji_2by4 : public wz_fast_fuji_task {
 public:
  wz_fast_fuji_2by4(const dng_image& src, dng_image& dst, uint32 plane);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;
};

// The full-size demosaic: source row i becomes destination rows 2i (the
// greens' row) and 2i + 1 (the reds' and blues'). Each thread streams its
// tile, log-encoded, through a ring of 15 rows; row kernels at growing
// delays clean hot and dead samples, estimate green along the diagonals,
// interpolate the colour differences, decode, fill the positions between the
// samples and sharpen green lightly (when the source plane is 0).
class wz_fuji_interpolator : public wz_ring_demosaic_task {
 public:
  wz_fuji_interpolator(const dng_image& src, dng_image& dst, uint32 plane);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;
};

// Over the destination's bounds (twice the source's height) with bottom and
// right raised to multiples of 4.
void InterpolateFuji(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane);
// Over the destination's bounds, bottom and right raised to even values.
void InterpolateFastFuji1by2(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane);
// Over the destination's bounds.
void InterpolateFastFuji2by4(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane);
