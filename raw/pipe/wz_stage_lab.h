// The pieces of the Lab path that need no camera data: the Lab lightness
// curve scaled for flat XYZ, XYZ (lightness-encoded, signed 16-bit) to Lab
// and back, and a luminance grey from RGB.
#pragma once

#include "dng/foundation/dng_1d_function.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;
class wz_pipe;

// Lightness / 100 of a flat-XYZ value, itself in flat-XYZ scale
// (65535 / 32768 is the white), and its inverse.
class wz_encode_lab_gamma : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;
};

class wz_decode_lab_gamma : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;
};

// L = 2 Y + 32768, a* and b* from the differences X - Y and Y - Z.
class wz_stage_xyz_lab : public wz_pipe_stage {
 public:
  wz_stage_xyz_lab();
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
};

class wz_stage_lab_xyz : public wz_pipe_stage {
 public:
  wz_stage_lab_xyz();
  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
};

// max(0.3 R + 0.59 G + 0.11 B, 0) into one plane.
class wz_stage_RGBToGray : public wz_pipe_stage {
 public:
  wz_stage_RGBToGray();
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;
};

// Linear ProPhoto RGB to encoded Lab (matrix to flat XYZ, lightness curve,
// Lab), and back.
void AppendStage_ToLab(dng_host& host, wz_pipe& pipe);
void AppendStage_FromLab(dng_host& host, wz_pipe& pipe);
