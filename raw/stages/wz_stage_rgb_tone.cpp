/*
 * Applies one curve to three planes in place, from a 16-bit lookup table or from the float table
 * it is expanded from. SetCurve must run before any processing, because both paths only read the
 * tables it fills.
 */
#include "raw/stages/wz_stage_rgb_tone.h"

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_kernel_table.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

wz_stage_rgb_tone::wz_stage_rgb_tone() {
  fSupports16 = true;
  fSupports32 = true;
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;
}

void wz_stage_rgb_tone::SetCurve(dng_host& host, const dng_1d_function& curve, bool subSample) {
  fTable.Initialize(host.Allocator(), curve, subSample);
  // One entry for each 16-bit code, 131072 bytes. The expansion reads fTable, so the float table
  // has to be initialized first.
  fTable16 = host.Allocate(65536 * sizeof(uint16));
  fTable.Expand16(static_cast<uint16*>(fTable16->Buffer()));
}

void wz_stage_rgb_tone::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& area) {
  if (!buffer.IsSigned()) dng_throw_program_error("RGB tone stage given unsigned samples");
  dng_pixel_buffer& b = buffer.fBuffer;
  // One call covers the whole area, so the three planes must share the buffer's row step.
  gWZRawKernelTable.ApplyRGBToneS16(b.DirtyPixel_T<int16_t>(area.t, area.l, 0),
                                    b.DirtyPixel_T<int16_t>(area.t, area.l, 1),
                                    b.DirtyPixel_T<int16_t>(area.t, area.l, 2), area.Height(), area.Width(), b.fRowStep,
                                    static_cast<const uint16*>(fTable16->Buffer()));
}

void wz_stage_rgb_tone::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  dng_pixel_buffer& b = buffer.fBuffer;
  for (int32 r = area.t; r < area.b; ++r) {
    real32* p0 = b.DirtyPixel_T<real32>(r, area.l, 0);
    real32* p1 = b.DirtyPixel_T<real32>(r, area.l, 1);
    real32* p2 = b.DirtyPixel_T<real32>(r, area.l, 2);
    // The same pointers serve as source and destination; the float path goes row by row and uses
    // fTable directly.
    gDNGKernelTable.BaselineRGBTone(p0, p1, p2, p0, p1, p2, area.Width(), fTable);
  }
}

void AppendStage_RGBTone(dng_host& host, wz_pipe& pipe, const dng_1d_function& curve, bool subSample) {
  auto stage = std::make_unique<wz_stage_rgb_tone>();
  stage->SetCurve(host, curve, subSample);
  pipe.AppendStage(stage.release(), true);
}
