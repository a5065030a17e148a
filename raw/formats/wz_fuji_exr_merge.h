// The high-resolution frames of the EXR sensors: two half-resolution
// three-channel images, one from each interleaved half of the sensor, put
// on a checkerboard of twice the size, the empty sites filled from their
// neighbours and the result smoothed twice.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class dng_image;

// What the Fujifilm merges' stages share: unsigned 16-bit tiles, in place or
// source to destination, reading `margin` pixels beyond the destination on
// every side.
class wz_fuji_stage_16 : public wz_pipe_stage {
 public:
  wz_fuji_stage_16(bool inPlace, uint32 planes, int32 margin = 0);
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  void AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) override;

 private:
  int32 fMargin;
};

// Six planes in (A's three, then B's) to three out at twice the size: odd
// rows hold A at odd columns, even rows B at even columns, 0 elsewhere.
class wz_stage_fuji_exr_hr_merge : public wz_fuji_stage_16 {
 public:
  wz_stage_fuji_exr_hr_merge();
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_rect DstArea(const dng_int_rect& srcArea) override;
  dng_int_point SrcTileSize(const dng_int_point& tileSize, const dng_int_rect& dstArea) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
};

// In place: each site with y + x odd becomes (4 D + 4 - K) >> 3 within
// 0..65535, D the sum of its four direct neighbours and K of the eight
// sites a knight's move away.
class wz_stage_fuji_exr_hr_fill : public wz_fuji_stage_16 {
 public:
  wz_stage_fuji_exr_hr_fill();
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
};

// The 3 x 3 binomial smoothing of three planes.
class wz_stage_fuji_exr_hr_comb : public wz_fuji_stage_16 {
 public:
  wz_stage_fuji_exr_hr_comb();
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
};

// (NW + NE + SW + SE + 2 (N + S + W + E) + 4 c + 8) >> 4 of `count` samples
// of the row `here`, with the rows above and below; `step` between samples.
void wz_fuji_binomial_row(const uint16* above, const uint16* here, const uint16* below, uint16* out, uint32 count,
                          int32 step, int32 outStep);

// The merged image (bounds twice A's, A's planes and pixel type), made by
// the host; A and B are three-plane 16-bit images of the same bounds from
// (0, 0), left to the caller. Program error for images of another shape.
std::unique_ptr<dng_image> wz_fuji_merge_exr_hr(dng_host& host, const dng_image& a, const dng_image& b);
