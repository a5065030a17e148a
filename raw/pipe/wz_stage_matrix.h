// Colour conversion between working spaces: a 3 x 3 matrix stage (16-bit
// fixed point when the matrix fits, else float) and the chain of curve and
// matrix stages between two colour spaces.
#pragma once

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_matrix.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;

// Each row rounded to multiples of 1 / factor, each entry's rounding error
// carried into the next entry of the row, so that row sums stay close.
dng_matrix wz_safe_round(const dng_matrix& m, real64 factor);

class wz_stage_matrix3by3 : public wz_pipe_stage {
 public:
  explicit wz_stage_matrix3by3(const dng_matrix& matrix);

  uint32 Shift() const { return fShift; }
  const int32* Coefficients() const { return fCoefficients; }
  const dng_matrix& Matrix() const { return fMatrix; }

  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  dng_matrix fMatrix;
  real32 fMatrix32[9] = {};
  uint32 fShift = 0;
  int32 fCoefficients[9] = {};
};

// Appends what carries data from one space to the other: the source curve
// undone, the matrix, the destination curve; nothing when nothing changes.
void AppendStage_ConvertColorSpace(dng_host& host, wz_pipe& pipe, const dng_color_space& src,
                                   const dng_color_space& dst, bool srcEncoded, bool dstEncoded);
