// The full-size demosaic of the six-by-six layout: 20 greens, 8 reds and 8
// blues per 6 x 6 cell, each row and column holding all three colours. With
// ry = row mod 6 and cx = column mod 6 in the image's coordinates the cell
// reads (G green, R red, B blue):
//   G B G G R G
//   R G R B G B
//   G B G G R G
//   G R G G B G
//   B G B R G R
//   G R G G B G
// Patterns at another phase are seen through an offset view first.
#pragma once

#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class dng_image;
class dng_negative;

// Colour (0 red, 1 green, 2 blue) at a position; negative coordinates fold
// into the cell.
uint32 wz_six_by_six_color(int32 row, int32 col);

// One log2-unit mosaic plane into three: directional green estimates, colour
// differences along each direction, a choice of direction by how rough each
// estimate is (against the noise level), and a light smoothing of green along
// the chosen edge.
class wz_stage_fuji6x6 : public wz_pipe_stage {
 public:
  // A null negative, or one without a noise profile valid for it, gives the
  // noise level 0.01.
  explicit wz_stage_fuji6x6(const dng_negative* negative);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Prepare(wz_pipe& pipe, uint32 threadCount, uint32 bufferKind, const dng_int_point& tileSize,
               const dng_int_rect& area, dng_memory_allocator& allocator, dng_abort_sniffer* sniffer) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;

  real64 NoiseLevel() const { return fNoiseLevel; }

  static constexpr int32 kMargin = 11;

 private:
  uint32 fScratchBytes = 0;
  real64 fNoiseLevel = 0.01;
};

// Demosaics plane `plane` of a 16-bit or float mosaic into the three planes
// of dst over dst's bounds, then cleans the chroma in Lab (unless told not
// to). negative may be null (no noise profile).
void InterpolateFuji6x6(dng_host& host, const dng_negative* negative, const dng_image& src, dng_image& dst,
                        uint32 plane, bool cleanChroma = true);
