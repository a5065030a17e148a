// RGB to a luma and two scaled colour differences and back, on signed 16-bit
// tiles; the differences scaled by x let a stage between the pair work on
// colour alone (x = 0 leaves grey).
#pragma once

#include "raw/pipe/wz_pipe_stage.h"

class dng_host;

class wz_stage_RGBtoYCC : public wz_pipe_stage {
 public:
  explicit wz_stage_RGBtoYCC(real64 x);

  int32 C1() const { return fC1; }
  int32 C2() const { return fC2; }

  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  int32 fC1 = 0;
  int32 fC2 = 0;
};

class wz_stage_YCCtoRGB : public wz_pipe_stage {
 public:
  wz_stage_YCCtoRGB();

  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
};

void AppendStage_RGBtoYCC(dng_host& host, wz_pipe& pipe, real64 x);
void AppendStage_YCCtoRGB(dng_host& host, wz_pipe& pipe);
