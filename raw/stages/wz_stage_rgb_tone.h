// One tone curve over three planes that keeps each pixel's hue: the largest
// and smallest channels go through the curve, the middle one keeps its
// relative place between them.
#pragma once

#include <memory>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_memory.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;

class wz_stage_rgb_tone : public wz_pipe_stage {
 public:
  wz_stage_rgb_tone();
  // The float table of the curve (sampled more finely on request) and the
  // 16-bit table expanded from it.
  void SetCurve(dng_host& host, const dng_1d_function& curve, bool subSample);

  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  dng_1d_table fTable;
  std::unique_ptr<dng_memory_block> fTable16;
};

void AppendStage_RGBTone(dng_host& host, wz_pipe& pipe, const dng_1d_function& curve, bool subSample);
