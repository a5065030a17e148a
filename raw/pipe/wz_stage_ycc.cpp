/*
 * Wraps two colour conversion kernels as in-place pipe stages over three planes of signed 16-bit
 * samples. The forward stage turns its scale into two fixed-point factors once, at construction,
 * and passes them with each area. The inverse stage is given no scale, so it does not undo the one
 * applied before it. Both refuse a buffer of unsigned samples.
 */
#include "raw/pipe/wz_stage_ycc.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

void SignedInPlace(wz_pipe_stage& stage) {
  stage.fSupports16 = true;
  stage.fSupportsSigned16 = true;
  stage.fSupportsUnsigned16 = false;
  stage.fRangeMode = wz_range_any_in_unbounded_out;
  stage.fInPlace = true;
  stage.fDstPlanes = 3;
}

// A factor far outside any sensible range would overflow the kernel's
// products; it is pinned so that the products stay within 32 bits.
int32 Coefficient(real64 v) {
  // This test must come first, because a NaN passes through std::clamp and has no defined integer
  // rounding.
  if (!std::isfinite(v)) dng_throw_bad_format("colour difference factor is not a number");
  return int32(std::lround(std::clamp(v, -32768.0, 32768.0)));
}

}  // namespace

// For x = 1 the factors are 2877 and 1024. fC1 is pinned from about x = 11.4 and fC2 from x = 32,
// so beyond 11.4 they lose their fixed ratio.
wz_stage_RGBtoYCC::wz_stage_RGBtoYCC(real64 x)
    : fC1(Coefficient(x * 0.7023319615912208 * 4096.0)), fC2(Coefficient(x * 0.25 * 4096.0)) {
  SignedInPlace(*this);
}

void wz_stage_RGBtoYCC::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  if (!buffer.IsSigned()) dng_throw_program_error("colour difference stage given unsigned samples");
  dng_pixel_buffer& b = buffer.fBuffer;
  gWZRawKernelTable.ConvertRGBtoYCCS16(
      b.DirtyPixel_T<int16_t>(area.t, area.l, 0), b.DirtyPixel_T<int16_t>(area.t, area.l, 1),
      b.DirtyPixel_T<int16_t>(area.t, area.l, 2), area.Height(), area.Width(), b.fRowStep, fC1, fC2);
}

wz_stage_YCCtoRGB::wz_stage_YCCtoRGB() { SignedInPlace(*this); }

void wz_stage_YCCtoRGB::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  if (!buffer.IsSigned()) dng_throw_program_error("colour difference stage given unsigned samples");
  dng_pixel_buffer& b = buffer.fBuffer;
  gWZRawKernelTable.ConvertYCCtoRGBS16(
      b.DirtyPixel_T<int16_t>(area.t, area.l, 0), b.DirtyPixel_T<int16_t>(area.t, area.l, 1),
      b.DirtyPixel_T<int16_t>(area.t, area.l, 2), area.Height(), area.Width(), b.fRowStep);
}

void AppendStage_RGBtoYCC(dng_host&, wz_pipe& pipe, real64 x) { pipe.AppendStage(new wz_stage_RGBtoYCC(x), true); }

void AppendStage_YCCtoRGB(dng_host&, wz_pipe& pipe) { pipe.AppendStage(new wz_stage_YCCtoRGB, true); }
