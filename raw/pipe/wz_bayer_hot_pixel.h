// Hot and dead photosites of a Bayer mosaic replaced before demosaicing, on
// unsigned 16-bit (in the Bayer pipe, log-encoded) samples.
#pragma once

#include "raw/pipe/wz_pipe_stage.h"

// Single outliers, row by row through the defect kernel.
class wz_stage_bayer_hot_pixel : public wz_pipe_stage {
 public:
  wz_stage_bayer_hot_pixel();
  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
};
