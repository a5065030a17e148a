/*
 * Multiplies three-plane float tiles in place by a vignette gain computed at each pixel's source
 * position. Process_32 fills scratch planes with the tile's coordinates, maps them through the
 * transform if there is one, and lets one or two calculators turn them into gains. The append
 * function decides which calculators exist and initialises the transform before the stage takes
 * ownership of all of them.
 */
#include "raw/stages/wz_stage_warp_aware_vignette.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/stages/wz_stage_scratch.h"
#include "raw/stages/wz_tone_params.h"

namespace {
const char* const kWarpAwareScratch = "wz_stage_warp_aware_vignette";
}  // namespace

// The check reads the member, since the parameter is already empty after the move. The bounded
// output range matches the limit of 1 that Process_32 applies.
wz_stage_warp_aware_vignette::wz_stage_warp_aware_vignette(std::unique_ptr<wz_vignette_calculator> calculator,
                                                           std::unique_ptr<wz_vignette_calculator> second,
                                                           std::unique_ptr<wz_warp_transform> transform)
    : fCalculator(std::move(calculator)), fSecondCalculator(std::move(second)), fTransform(std::move(transform)) {
  if (!fCalculator) dng_throw_program_error("warp-aware vignette without a calculator");
  fSupports32 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;
}

void wz_stage_warp_aware_vignette::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize,
                                           const dng_int_rect&, dng_memory_allocator&, dng_abort_sniffer*) {
  // Planes 0 and 1 hold v and h, plane 2 the gain and plane 3 the second gain, so the fourth is
  // needed only with a second calculator. Process_32 uses the same numbering.
  fScratchPlanes = fSecondCalculator ? 4 : 3;
  fScratchBytes = ScratchPlanesBytes(tileSize, fScratchPlanes, ttFloat);
  pipe.ReserveScratch(fScratchBytes, kWarpAwareScratch);
}

void wz_stage_warp_aware_vignette::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                              const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  dng_pixel_buffer s = ScratchPlanes(pipe, threadIndex, area, fScratchPlanes, ttFloat, kWarpAwareScratch);
  real32* v = s.DirtyPixel_T<real32>(area.t, area.l, 0);
  real32* h = s.DirtyPixel_T<real32>(area.t, area.l, 1);
  real32* gain = s.DirtyPixel_T<real32>(area.t, area.l, 2);
  const uint32 rows = area.Height(), cols = area.Width();
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  // The coordinates start at the tile's own position in the picture, not at zero, so a pixel's
  // gain does not depend on how the picture is tiled. Without a transform they go to the
  // calculators unchanged.
  k.FillCoordinates32(v, h, rows, cols, s.fRowStep, area.t, area.l);
  if (fTransform) fTransform->MapBuffer(v, h, rows, cols, s.fRowStep, -1);
  fCalculator->Calculate(v, h, gain, rows, cols, s.fRowStep);
  if (fSecondCalculator) {
    real32* second = s.DirtyPixel_T<real32>(area.t, area.l, 3);
    fSecondCalculator->Calculate(v, h, second, rows, cols, s.fRowStep);
    // The loop below reads only the gain plane, so the product of both gains has to end up there.
    k.MultiplyArea32(second, s.fRowStep, gain, s.fRowStep, rows, cols, false);
  }
  dng_pixel_buffer& b = buffer.fBuffer;
  for (uint32 p = 0; p < 3; ++p)
    for (uint32 r = 0; r < rows; ++r) {
      // Only the upper end is limited: with a gain of 1.5, a value of 0.4 becomes 0.6, while 0.8
      // would become 1.2 and is held at 1.
      real32* x = b.DirtyPixel_T<real32>(area.t + int32(r), area.l, p);
      const real32* g = gain + ptrdiff_t(r) * s.fRowStep;
      for (uint32 c = 0; c < cols; ++c)
        x[ptrdiff_t(c) * b.fColStep] = std::min(g[c] * x[ptrdiff_t(c) * b.fColStep], 1.0f);
    }
}

bool AppendStage_WarpAwareVignette(dng_host& host, wz_pipe& pipe, const wz_negative& negative,
                                   const wz_params& settings, const dng_int_rect& bounds, const dng_int_rect& reference,
                                   std::unique_ptr<wz_warp_transform> transform) {
  std::unique_ptr<wz_vignette_calculator> manual;
  if (wz_setting_or_raw_default(settings.fAdjust, wz_adjust_param_index_of("VignetteAmount")) != 0.0)
    manual = std::make_unique<wz_manual_vignette_calculator>(host, negative, settings, reference);
  std::unique_ptr<wz_vignette_calculator> profile;
  if (wz_setting_or_raw_default(settings.fAdjust, wz_adjust_param_index_of("DiduRavaverEnable")) != 0.0)
    profile = MakeVignetteProfileCalculator(host, negative, settings, bounds);
  // A lone profile calculator moves into the first slot, which the stage requires to be filled.
  // The move leaves profile null, so its gain is not applied a second time.
  if (!manual) manual = std::move(profile);
  // With no gain to apply, the transform, taken by value, is discarded without being initialised.
  if (!manual) return false;
  if (transform)
    transform->Initialize(host, bounds, GrowByHalf(reference), bounds, bounds, reference, reference, false);
  pipe.AppendStage(new wz_stage_warp_aware_vignette(std::move(manual), std::move(profile), std::move(transform)), true);
  return true;
}
