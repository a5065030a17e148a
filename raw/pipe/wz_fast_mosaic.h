// Reduced-size demosaics: the mosaic shrunk by a whole block while it is
// demosaiced, each output sample the rounded integer mean of the same-colour
// samples of its block. Bayer mosaics give red, green and blue; four-plane
// ("square") mosaics keep their four cell positions apart: plane 0 (even
// row, even column), 1 (even, odd), 2 (odd, even), 3 (odd, odd). Colours
// follow absolute source coordinates, and the 2 x 2 pattern repeats beyond
// the image's edges.
#pragma once

#include "dng/foundation/dng_filter_task.h"

class dng_host;

class wz_fast_block_mean : public dng_filter_task {
 public:
  // planes 3: Bayer; 4: the four cell positions. A block side below 1, or a
  // tile of no pixels, is refused (program error) before anything runs.
  wz_fast_block_mean(const dng_image& src, dng_image& dst, uint32 plane, uint32 blockRows, uint32 blockCols,
                     uint32 planes, const dng_int_point& unitCell, const dng_int_point& maxTile);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;

 private:
  int32 fBlockRows;
  int32 fBlockCols;
  uint32 fOutPlanes;
};

class wz_fast_bayer_2by2 : public wz_fast_block_mean {
 public:
  wz_fast_bayer_2by2(const dng_image& src, dng_image& dst, uint32 plane);
};
class wz_fast_bayer_2by4 : public wz_fast_block_mean {
 public:
  wz_fast_bayer_2by4(const dng_image& src, dng_image& dst, uint32 plane);
};
class wz_fast_bayer_3by3 : public wz_fast_block_mean {
 public:
  wz_fast_bayer_3by3(const dng_image& src, dng_image& dst, uint32 plane);
};
class wz_fast_bayer_4by4 : public wz_fast_block_mean {
 public:
  wz_fast_bayer_4by4(const dng_image& src, dng_image& dst, uint32 plane);
};
class wz_fast_bayer_5by5 : public wz_fast_block_mean {
 public:
  wz_fast_bayer_5by5(const dng_image& src, dng_image& dst, uint32 plane);
};
// Any N of 2 to 256 (tiles of 256 / N pixels a side).
class wz_fast_bayer_NbyN : public wz_fast_block_mean {
 public:
  wz_fast_bayer_NbyN(const dng_image& src, dng_image& dst, uint32 plane, uint32 n);
};
class wz_fast_square_2by2 : public wz_fast_block_mean {
 public:
  wz_fast_square_2by2(const dng_image& src, dng_image& dst, uint32 plane);
};
class wz_square_square_3by3 : public wz_fast_block_mean {
 public:
  wz_square_square_3by3(const dng_image& src, dng_image& dst, uint32 plane);
};

// Each runs its task over the destination's bounds.
void InterpolateFastBayer2by2(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane);
void InterpolateFastBayer2by4(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane);
void InterpolateFastBayer3by3(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane);
void InterpolateFastBayer4by4(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane);
void InterpolateFastBayer5by5(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane);
void InterpolateFastBayerNbyN(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane, uint32 n);
void InterpolateFastSquare2by2(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane);
void InterpolateSquareSquare3by3(dng_host& host, const dng_image& src, dng_image& dst, uint32 plane);
