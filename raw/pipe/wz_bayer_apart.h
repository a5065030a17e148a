// A full-size demosaic of a three-colour 2 x 2 Bayer mosaic that fills each
// colour from that colour's own samples only (the mean of its two or four
// nearest samples), so that no colour takes another's edges. Measures of
// where each colour's light falls (lateral chromatic aberration) read it;
// a demosaic guided by green pulls red and blue edges towards green's. Red
// sits at (even, even), blue at (odd, odd), green where row + column is odd,
// in image coordinates; the pattern repeats beyond the image's edges.
#pragma once

#include "dng/foundation/dng_filter_task.h"

class dng_host;

class wz_bayer_apart_task : public dng_filter_task {
 public:
  // 16-bit images only (program error otherwise); dst takes three planes.
  wz_bayer_apart_task(const dng_image& src, dng_image& dst, uint32 plane);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;
};

void InterpolateBayerApart(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane);
