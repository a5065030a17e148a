/*
 * Paints the selected correction's masks over the image as a colour overlay. AppendRolloverMask
 * checks the selection and hands the stage its own list of mask references. Prepare reserves
 * scratch for the largest tile, and Process_32 renders the masks into it, through the channel
 * cache when the context has one. The mask is then inverted if asked, reshaped, scaled by opacity
 * and blended into the three planes in place.
 */
#include "raw/local/wz_stage_rollover_mask.h"

#include <cstdint>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/local/wz_render_channel_cache.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

namespace {

// Reserving and acquiring the scratch both pass this name, so the two calls must keep using the
// same one.
constexpr const char* kScratchName = "wz_stage_rollover_mask";

// Rounds up to a multiple of 4 and adds 4 more: widths 5 and 8 both give 12.
uint32 RowSamples(uint32 width) { return ((width + 3) & ~3u) + 4; }

// p x (1 - c) + (c - f) x (p x L) + f x L: the input, the input tinted by
// the colour and the colour itself.
inline real32 Overlay(real32 p, real32 c, real32 f, real32 color) {
  // With p 0.5, c 0.4, f 0.1 and a colour of 1 the three terms are 0.3, 0.15 and 0.1, together
  // 0.55. When c and f are 0 the input comes back unchanged.
  return p * (1.0f - c) + (c - f) * (p * color) + f * color;
}

}  // namespace

wz_stage_rollover_mask::wz_stage_rollover_mask(std::shared_ptr<const wz_local_render_context> context,
                                               std::vector<wz_mask_ref> masks, const wz_rollover_display& display,
                                               std::shared_ptr<const wz_color_range_source> rangeSource)
    : fContext(std::move(context)), fMasks(std::move(masks)), fDisplay(display), fRangeSource(std::move(rangeSource)) {
  if (!fContext) dng_throw_program_error("rollover mask without a render context");
  fSupports32 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = 3;
}

wz_stage_rollover_mask::~wz_stage_rollover_mask() = default;

void wz_stage_rollover_mask::Prepare(wz_pipe& pipe, uint32, uint32, const dng_int_point& tileSize, const dng_int_rect&,
                                     dng_memory_allocator& allocator, dng_abort_sniffer*) {
  fAllocator = &allocator;
  // Two planes of 4-byte floats, plus 64 bytes that leave room for the phase shift in Process_32.
  // A 256 x 256 tile takes 260 x 256 x 8 + 64 = 532544 bytes.
  const uint64 bytes = uint64(RowSamples(uint32(tileSize.h))) * uint32(tileSize.v) * 2 * 4 + 64;
  // Tested while the size is still 64-bit, before it is narrowed for the reservation.
  if (bytes > 0x7FFFFFFF) dng_throw_memory_full();
  fScratchBytes = pipe.ReserveScratch(uint32(bytes), kScratchName);
}

void wz_stage_rollover_mask::Process_32(wz_pipe& pipe, uint32 threadIndex, wz_pipe_buffer_32& buffer,
                                        const dng_int_rect& area) {
  if (area.IsEmpty()) return;
  dng_pixel_buffer& b = buffer.fBuffer;
  // Two float planes over the area, with the pipe buffer's 16-byte phase.
  const uint32 row = RowSamples(area.Width());
  const uint64 needed = uint64(row) * area.Height() * 2 * 4 + 64;
  if (needed > fScratchBytes) dng_throw_program_error("rollover tile beyond its scratch");
  auto* at = static_cast<uint8*>(pipe.AcquireScratch(threadIndex, uint32(needed), kScratchName));
  // Bits 2 and 3 of the address give its place within 16 bytes in steps of 4, so the loop below
  // moves at most 12 bytes, which the spare 64 cover.
  const uintptr_t phase = reinterpret_cast<uintptr_t>(b.fData) & 12;
  while ((reinterpret_cast<uintptr_t>(at) & 12) != phase) at += 4;
  dng_pixel_buffer scratch;
  scratch.fArea = area;
  scratch.fPlanes = 2;
  scratch.fColStep = 1;
  scratch.fRowStep = int32(row);
  scratch.fPlaneStep = int32(row * area.Height());
  scratch.fPixelType = ttFloat;
  scratch.fPixelSize = 4;
  scratch.fData = at;

  dng_memory_allocator& allocator = fAllocator ? *fAllocator : gDefaultDNGAllocator;
  wz_range_buffer range;
  bool drew;
  if (wz_render_channel_cache* cache = fContext->ChannelCache())
    drew = cache->RenderMasks(fMasks, area, scratch, 0, scratch, 1, *fContext, fRangeSource.get(), range, allocator,
                              false);
  else
    drew = RenderMaskList(fMasks, area, scratch, 0, scratch, 1, *fContext, fRangeSource.get(), range, allocator, false);
  const wz_rollover_display& d = fDisplay;
  // An empty mask paints nothing unless inverted; inverted, it covers the whole area.
  if (!drew && !d.fInvert) return;
  for (int32 r = area.t; r < area.b; ++r) {
    const real32* m = scratch.ConstPixel_T<real32>(r, area.l, 0);
    real32* p[3] = {b.DirtyPixel_T<real32>(r, area.l, 0), b.DirtyPixel_T<real32>(r, area.l, 1),
                    b.DirtyPixel_T<real32>(r, area.l, 2)};
    for (uint32 x = 0; x < area.Width(); ++x) {
      real32 c;
      if (drew) {
        c = d.fInvert ? 1.0f - m[x] : m[x];
        // Lifts the middle of the mask and keeps its ends: 0.5 becomes 0.75, while 0 and 1 stay.
        c = c * (2.0f - c);
        // Written as a negation so that a NaN weight is skipped too.
        if (!(c > 0.0f)) continue;
        c = d.fOpacity * c;
      } else {
        // The inverted empty mask is 1 everywhere.
        c = d.fOpacity;
      }
      // The mix is the share of the weight painted as plain colour: 0 only tints the input, 1
      // replaces it by the colour to the extent of c.
      const real32 f = d.fMix * c;
      for (int k = 0; k < 3; ++k) p[k][x] = Overlay(p[k][x], c, f, d.fColor[k]);
    }
  }
}

bool AppendRolloverMask(wz_pipe& pipe, const wz_local_correction_lists& lists, const wz_rollover_display& display,
                        std::shared_ptr<const wz_local_render_context> context,
                        std::shared_ptr<const wz_color_range_source> rangeSource) {
  const wz_local_selection& s = lists.Selection();
  // Kind is checked before it picks a list, and the index before it is used in that list.
  if (s.fMode != 1 || s.fKind < 0 || s.fKind > 2) return false;
  const wz_local_correction_list& list = lists.ListByKind(s.fKind);
  if (s.fIndex < 0 || size_t(s.fIndex) >= list.size()) return false;
  const std::vector<wz_mask_ref>& masks = list[size_t(s.fIndex)].Masks();
  pipe.AppendStage(new wz_stage_rollover_mask(std::move(context), masks, display, std::move(rangeSource)), true);
  return true;
}
