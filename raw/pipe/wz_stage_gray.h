// Grey to colour and back between working spaces: a weighted mix of three
// planes into one, and one plane repeated into three.
#pragma once

#include "dng/foundation/dng_matrix.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;

class wz_stage_rgb_gray : public wz_pipe_stage {
 public:
  // A 1 x 3 matrix; negative entries weigh nothing.
  explicit wz_stage_rgb_gray(const dng_matrix& matrix);

  const uint16* Weights() const { return fWeights; }

  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  uint16 fWeights[3] = {};
};

class wz_stage_gray_rgb : public wz_pipe_stage {
 public:
  wz_stage_gray_rgb();

  void Process_16_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) override;
  void Process_32_SrcDst(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) override;
};

void AppendStage_GrayToRGB(dng_host& host, wz_pipe& pipe);
