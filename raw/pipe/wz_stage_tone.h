// Stages that map samples through functions: a one-dimensional table over
// one or all planes, separate red, green and blue curves, log2 and back, and
// a constant exposure; with the small numeric functions they share.
#pragma once

#include <memory>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "raw/pipe/wz_pipe_stage.h"

class dng_host;

class wz_stage_1d_table : public wz_pipe_stage {
 public:
  wz_stage_1d_table();
  // plane -1 maps planes 0 .. planes - 1; otherwise only that plane, of planes.
  void Initialize(dng_host& host, const dng_1d_function& function, uint32 planes, int32 plane = -1);

  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  dng_1d_table fTable;
  std::unique_ptr<dng_memory_block> fTable16;
  int32 fPlane = -1;
};

// Unsigned 16-bit, three planes: red, green and blue each through its own curve.
class wz_stage_rgb_curve : public wz_pipe_stage {
 public:
  wz_stage_rgb_curve();
  void Initialize(dng_host& host, const dng_1d_function& red, const dng_1d_function& green, const dng_1d_function& blue,
                  bool subSample);

  void Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) override;

 private:
  std::unique_ptr<dng_memory_block> fTables[3];
};

// x -> log2(min(max(x, 0), 2^120) + offset).
class wz_stage_LinearToLog2 : public wz_pipe_stage {
 public:
  wz_stage_LinearToLog2(uint32 planes, real64 offset);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  real32 fOffset;
};

// x -> max(2^(min(max(x, -120), 120)) - offset, 0), pinned to 0..1 on request.
class wz_stage_Log2ToLinear : public wz_pipe_stage {
 public:
  wz_stage_Log2ToLinear(uint32 planes, real64 offset, bool pin);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  real32 fOffset;
  bool fPin;
};

class wz_stage_simple_exposure : public wz_pipe_stage {
 public:
  wz_stage_simple_exposure(uint32 planes, real64 stops);
  void Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) override;

 private:
  real64 fFactor;
};

// Nothing is appended for a function that is the identity.
void AppendStage_1dTable(dng_host& host, wz_pipe& pipe, const dng_1d_function& function, uint32 planes);
void AppendStage_1dTableInverse(dng_host& host, wz_pipe& pipe, const dng_1d_function& function, uint32 planes);
void AppendStage_RGBCurveTables(dng_host& host, wz_pipe& pipe, const dng_1d_function& red, const dng_1d_function& green,
                                const dng_1d_function& blue, bool subSample);
void AppendStage_LinearToLog2(wz_pipe& pipe, uint32 planes, real64 offset);
void AppendStage_Log2ToLinear(wz_pipe& pipe, uint32 planes, real64 offset, bool pin);
void AppendStage_SimpleExposure(wz_pipe& pipe, uint32 planes, real64 stops);

// A cubic fit of 2^x on each unit step, exact at whole numbers.
real32 fast_exp2(real32 x);
real32 signed_one_minus_exp2(real32 x);
inline real32 signed_one_minus_exp2_half(real32 x) { return 0.5f * signed_one_minus_exp2(x) + 0.5f; }
inline real32 wz_bilinear(real32 a, real32 b, real32 c, real32 d, real32 s, real32 t) {
  const real32 top = a + (b - a) * s;
  const real32 bottom = c + (d - c) * s;
  return top + (bottom - top) * t;
}
inline int32 wz_pin_int16(int32 x) { return x < -32768 ? -32768 : (x > 32767 ? 32767 : x); }
inline real32 wz_clamp_float(real32 low, real32 x, real32 high) { return x < low ? low : (x > high ? high : x); }
inline real64 wz_clamp_double(real64 low, real64 x, real64 high) { return x < low ? low : (x > high ? high : x); }
