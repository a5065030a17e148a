/*
 * Brightens three-plane tiles by a gain looked up, pixel by pixel, from a grey mask. The smoothing
 * functions run a bilateral filter over a grey image; the stages take a finished mask, turn its
 * samples into signed 16-bit whatever its own type, and use them as indices into a gain table
 * built in their constructors. Prepare has to run before the Process calls, because it reserves
 * the scratch that they acquire under the same names. AppendStage_FillLight chooses between the
 * fixed-point and the float stage by whether local exposure is set.
 */
#include "raw/stages/wz_stage_fill_light.h"

#include <algorithm>
#include <cmath>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_params.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_bilateral.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

constexpr real64 kFillLightRangeWidth = 0.2;

// A null mask passes, because the float stage may run without one; the 16-bit stage tests for null
// itself. ReadMask16 relies on this check: it reads whatever is not float as unsigned 16-bit.
void CheckMask(const std::shared_ptr<const dng_image>& mask) {
  if (mask && (mask->Planes() != 1 || (mask->PixelType() != ttShort && mask->PixelType() != ttFloat)))
    dng_throw_bad_format("fill-light mask is not one plane of 16-bit or float samples");
}

uint32 TileSamples(const dng_int_point& tileSize) { return uint32(tileSize.v) * uint32(tileSize.h); }

// Scratch for reading the mask over a tile: its samples as signed 16-bit,
// and a staging area of the mask's own type.
// The pipe may ask for a margin around the render for the stages after this
// one; the mask's edges are repeated there.
void ReserveMaskScratch(wz_pipe& pipe, const dng_int_point& tileSize, const dng_image& mask, const dng_int_rect& area) {
  // A mask that only partly overlaps the area is accepted, since the read repeats its edges. With
  // no overlap at all the tile would hold nothing but repeated edge samples, so that is refused.
  // An empty area passes.
  if (mask.Bounds().IsEmpty() || (dng_int_rect_intersection(area, mask.Bounds()).IsEmpty() && !area.IsEmpty()))
    dng_throw_bad_format("fill-light mask does not cover the render");
  // Sizes are in bytes: 2 for each signed sample, and 4 for staging, which fits a float mask and
  // also the 2-byte kind. The names must match those in ReadMask16.
  pipe.ReserveScratch(TileSamples(tileSize) * 2, "fill-light mask");
  pipe.ReserveScratch(TileSamples(tileSize) * 4, "fill-light staging");
}

// Returns the mask over the area as packed rows, area.Width() samples apart, starting at area.t.
// The memory is the thread's scratch, so the caller must not free it.
int16* ReadMask16(wz_pipe& pipe, uint32 threadIndex, const dng_image& mask, const dng_int_rect& area) {
  const uint32 n = area.Width() * area.Height();
  int16* out = static_cast<int16*>(pipe.AcquireScratch(threadIndex, n * 2, "fill-light mask"));
  const bool isFloat = mask.PixelType() == ttFloat;
  dng_pixel_buffer b;
  b.fArea = area;
  b.fPlanes = 1;
  b.fColStep = 1;
  b.fRowStep = int32(area.Width());
  b.fPlaneStep = int32(n);
  b.fPixelType = mask.PixelType();
  b.fPixelSize = isFloat ? 4 : 2;
  b.fData = pipe.AcquireScratch(threadIndex, n * b.fPixelSize, "fill-light staging");
  // Edge repetition fills the parts of the area that lie outside the mask, such as a margin asked
  // for by later stages.
  mask.Get(b, dng_edge_repeat);
  if (isFloat) {
    const real32* s = static_cast<const real32*>(b.fData);
    for (uint32 i = 0; i < n; ++i) {
      // NaN is caught first, because clamp would let it through and lround has no defined result
      // for it.
      const real32 v = std::isnan(s[i]) ? 0.0f : std::clamp(s[i], 0.0f, 1.0f);
      // Maps 0..1 onto the full signed range: 0 gives -32768, 0.5 rounds 32767.5 up to 32768 and
      // gives 0, and 1 gives 32767.
      out[i] = int16(int32(std::lround(v * 65535.0f)) - 32768);
    }
  } else {
    const uint16* s = static_cast<const uint16*>(b.fData);
    // The same offset as for float masks, so both kinds index the gain tables alike: 0 becomes
    // -32768 and 65535 becomes 32767.
    for (uint32 i = 0; i < n; ++i) out[i] = int16(int32(s[i]) - 32768);
  }
  return out;
}

}  // namespace

// A 6000 by 4000 image gives a width of 120.
real64 FillLightSmoothWidth(const dng_int_rect& bounds) { return 0.02 * std::max(bounds.Width(), bounds.Height()); }

// The width comes from the bounds of the whole image, not from the area, so it stays the same
// however the image is divided. The bounds must be those of the grey image later given to
// FillLightSmoothImage, or the two widths differ.
dng_int_rect FillLightSmoothArea(const dng_int_rect& area, const dng_int_rect& bounds) {
  return BilateralSourceArea(area, bounds, FillLightSmoothWidth(bounds));
}

void FillLightSmoothImage(dng_host& host, const dng_image& grey, dng_image& destination, const dng_int_rect& area) {
  BilateralFilter(host, grey, destination, area, FillLightSmoothWidth(grey.Bounds()), kFillLightRangeWidth);
}

wz_stage_fill_light::wz_stage_fill_light(std::shared_ptr<const dng_image> mask, const dng_1d_function& gain)
    : fMask(std::move(mask)), fGains(MakeFillLightGains16(gain)) {
  if (!fMask) dng_throw_program_error("the 16-bit fill light needs a mask");
  CheckMask(fMask);
  fSupports16 = true;
  // Only signed samples are announced; Process_16 throws on unsigned ones.
  fSupportsSigned16 = true;
  fSupportsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

void wz_stage_fill_light::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize,
                                  const dng_int_rect& area, dng_memory_allocator&, dng_abort_sniffer*) {
  ReserveMaskScratch(pipe, tileSize, *fMask, area);
}

void wz_stage_fill_light::Process_16(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_16& buffer,
                                     const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  if (!buffer.IsSigned()) dng_throw_program_error("the fill light works on signed samples");
  const int16* mask = ReadMask16(pipe, threadIndex, *fMask, area);
  dng_pixel_buffer& b = buffer.fBuffer;
  // Holds the gains of one row and is refilled for the next.
  std::vector<uint16> gains(area.Width());
  for (int32 row = area.t; row < area.b; ++row) {
    const int16* m = mask + size_t(row - area.t) * area.Width();
    // Adding 32768 undoes the offset of ReadMask16: -32768 reads entry 0 and 32767 reads entry
    // 65535, so the table needs 65536 entries.
    for (uint32 c = 0; c < area.Width(); ++c) gains[c] = fGains.fTable[uint32(int32(m[c]) + 32768)];
    // The three planes of a pixel get the same gain. They are reached from plane 0 through the
    // plane step, and the shift belongs to the fixed-point scale of the table.
    ApplyFillLightGains16(b.DirtyPixel_T<int16>(row, area.l, 0), area.Width(), fDstPlanes, b.fPlaneStep, gains.data(),
                          fGains.fShift);
  }
}

// Unlike the 16-bit stage this one accepts a null mask; Prepare and Process_32 then skip the mask
// scratch and the mask read.
wz_stage_fill_light_32::wz_stage_fill_light_32(std::shared_ptr<const dng_image> mask, const dng_1d_function& gain,
                                               std::optional<wz_local_correction_masks> masks)
    : fMask(std::move(mask)), fGains(MakeFillLightGains32(gain)), fMasks(std::move(masks)) {
  CheckMask(fMask);
  fSupports32 = true;
  fRangeMode = wz_range_pinned_in_bounded_out;
  fInPlace = true;
  fDstPlanes = 3;
}

void wz_stage_fill_light_32::AddDirtyAreas(std::vector<dng_int_rect>& areas, const wz_stage_change_record* change) {
  // Only the local corrections add changed areas here; without them the list is left as it was.
  if (fMasks) wz_add_changed_local_areas(areas, change);
}

void wz_stage_fill_light_32::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize,
                                     const dng_int_rect& area, dng_memory_allocator&, dng_abort_sniffer*) {
  if (fMask) ReserveMaskScratch(pipe, tileSize, *fMask, area);
  if (fMasks) pipe.ReserveScratch(wz_mask_scratch::Bytes(tileSize, 1), "fill-light local");
  pipe.ReserveScratch(TileSamples(tileSize) * 4, "fill-light gains");
}

void wz_stage_fill_light_32::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                        const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  // A null pointer stands for no mask, and is handed on to the kernel row by row.
  const int16* mask = fMask ? ReadMask16(pipe, threadIndex, *fMask, area) : nullptr;
  real32* gain = static_cast<real32*>(pipe.AcquireScratch(threadIndex, area.Width() * 4, "fill-light gains"));
  // The local exposure over the tile; none where it is 0 throughout.
  const real32* local = nullptr;
  // Distance between rows of the local plane in samples. It comes from the scratch buffer and need
  // not equal the tile width, unlike the packed rows of the mask.
  int32 localStep = 0;
  if (fMasks) {
    wz_mask_scratch scratch(pipe, threadIndex, area, 1, "fill-light local");
    local = scratch.Plane(fMasks->MaskPlane(scratch.buffer, 0, area, kLocalKind, pipe.ThreadSniffer(threadIndex)), 0);
    localStep = scratch.buffer.fRowStep;
  }
  if (!mask && !local) return;  // every gain is 1
  const wz_raw_kernel_table& k = gWZRawKernelTable;
  dng_pixel_buffer& b = buffer.fBuffer;
  // Works row by row because the gain buffer is filled and used for one row at a time. The first
  // kernel combines mask and local exposure into gains, either of which may be null, and the
  // second multiplies the three planes by them.
  for (int32 row = area.t; row < area.b; ++row) {
    k.FillLightLocal32(mask ? mask + size_t(row - area.t) * area.Width() : nullptr,
                       local ? local + std::ptrdiff_t(row - area.t) * localStep : nullptr, gain, area.Width(),
                       fGains.data());
    k.MultiplyPlanesByGain32(b.DirtyPixel_T<real32>(row, area.l, 0), b.DirtyPixel_T<real32>(row, area.l, 1),
                             b.DirtyPixel_T<real32>(row, area.l, 2), b.fRowStep, gain, 0, 1, area.Width());
  }
}

bool AppendStage_FillLight(dng_host&, wz_pipe& pipe, const wz_params& params, real64 exposure, real64 recovery,
                           std::shared_ptr<const dng_image> mask, const wz_local_correction_masks* masks) {
  if (!WantsFillLight(params, exposure, recovery)) return false;
  // The setting is a percentage, so 50 becomes 0.5.
  const real64 amount = params.fAdjust.Get(wz_adjust_param_index_of("FillLight")) * 0.01;
  const wz_fill_light_function gain(amount, exposure, recovery);
  // Tested before the mask, because the float stage can work from local exposure alone while the
  // 16-bit constructor throws on a null mask. The corrections are copied into the stage, so the
  // caller's object need not outlive this call.
  if (masks && masks->Sets(wz_stage_fill_light_32::kLocalKind)) {
    pipe.AppendStage(new wz_stage_fill_light_32(std::move(mask), gain, *masks), true);
    return true;
  }
  // Local exposure the render cannot place (no masks) adds nothing.
  if (!mask) return false;
  pipe.AppendStage(std::make_unique<wz_stage_fill_light>(std::move(mask), gain).release(), true);
  return true;
}
