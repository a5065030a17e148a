// Doubling the rows (or columns) of a 16-bit image by cubic interpolation,
// for sensors whose photosites are twice as wide as they are high.
#pragma once

#include "dng/foundation/dng_filter_task.h"

class dng_host;
class wz_image;

// Destination rows 2d and 2d + 1 sit at source positions d + 0.25 and
// d + 0.75; each is limited to the range of source rows d and d + 1 so that
// edges do not ring.
class wz_double_height_task : public dng_filter_task {
 public:
  wz_double_height_task(const dng_image& srcImage, dng_image& dstImage);
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;
};

// The destination must have the source's planes and columns and twice its
// rows (bad format otherwise); both unsigned 16-bit.
void DoubleImageHeight(dng_host& host, const dng_image& srcImage, dng_image& dstImage);
// The same along rows: twice the columns.
void DoubleImageWidth(dng_host& host, const wz_image& srcImage, wz_image& dstImage);
