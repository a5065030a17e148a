/*
 * Mixes three 16-bit planes into one with fixed-point weights, and repeats one plane into three.
 * The mix works in place and leaves its result in plane 0, while the repeat reads one buffer and
 * writes another, so it implements the source-and-destination methods instead.
 */
#include "raw/pipe/wz_stage_gray.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_kernel_table.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_stage_matrix.h"

wz_stage_rgb_gray::wz_stage_rgb_gray(const dng_matrix& matrix) {
  if (matrix.Rows() != 1 || matrix.Cols() != 3) dng_throw_matrix_math_error();
  fSupports16 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = 1;
  const dng_matrix q = wz_safe_round(matrix, 16384.0);
  for (uint32 i = 0; i < 3; ++i) {
    // 1.0 is 16384, so 0.25 becomes 4096. Weights of 4.0 and above stop at 65535, the most a
    // uint16 holds.
    const real64 w = std::floor(q[0][i] * 16384.0 + 0.5);
    fWeights[i] = uint16(w <= 0.0 ? 0.0 : std::min(w, 65535.0));
  }
}

void wz_stage_rgb_gray::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  // Plane 0 is both the first source and the destination. The pointers are signed for either
  // coding; the last argument tells the kernel when the samples are really unsigned.
  gWZRawKernelTable.MixThreePlanesS16(b.DirtyPixel_T<int16_t>(area.t, area.l, 0),
                                      b.ConstPixel_T<int16_t>(area.t, area.l, 1),
                                      b.ConstPixel_T<int16_t>(area.t, area.l, 2), area.Height(), area.Width(),
                                      b.fRowStep, fWeights, !buffer.IsSigned());
}

wz_stage_gray_rgb::wz_stage_gray_rgb() {
  fSupports16 = true;
  fSupports32 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = true;
  fRangeMode = wz_range_passes_through;
  fInPlace = false;
  fDstPlanes = 3;
}

namespace {

// The source's one plane into each of the destination's three; the copy
// kernels move bits, so either 16-bit coding and float pass alike.
template <typename T, typename Copy>
void RepeatPlane(const wz_pipe_buffer_cpu& src, wz_pipe_buffer_cpu& dst, Copy copy) {
  // The destination's area decides what is copied, so the source must cover it.
  const dng_int_rect area = dst.Area();
  const dng_pixel_buffer& s = src.fBuffer;
  dng_pixel_buffer& d = dst.fBuffer;
  for (uint32 p = 0; p < 3; ++p)
    copy(s.ConstPixel_T<T>(area.t, area.l, 0), d.DirtyPixel_T<T>(area.t, area.l, p), area.Height(), area.Width(), 1,
         s.fRowStep, s.fColStep, s.fPlaneStep, d.fRowStep, d.fColStep, d.fPlaneStep);
}

}  // namespace

void wz_stage_gray_rgb::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  // The copy moves bits unchanged, and the same bits stand for different levels in the two
  // codings, so mixing them would change the picture.
  if (src.IsSigned() != dst.IsSigned()) dng_throw_program_error("grey to colour stage given mixed codings");
  RepeatPlane<uint16>(src, dst, gDNGKernelTable.CopyArea16);
}

void wz_stage_gray_rgb::Process_32_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) {
  // Floats are copied as 32-bit words, so no value is altered on the way.
  RepeatPlane<uint32>(src, dst, gDNGKernelTable.CopyArea32);
}

void AppendStage_GrayToRGB(dng_host&, wz_pipe& pipe) { pipe.AppendStage(new wz_stage_gray_rgb, true); }
