/*
 * Computes a channel over an area from the painted and gradient lists, either as one number when
 * the masks are constant there or as a plane of pixels. Both routes skip the excluded and the
 * neutral corrections, then add or screen the rest in list order. The class at the end binds
 * lists, context and range source together and sends pixel rendering through the context's channel
 * cache when there is one.
 */
#include "raw/local/wz_local_correction_channels.h"

#include "dng/foundation/dng_abort_sniffer.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/local/wz_render_channel_cache.h"
#include "raw/local/wz_temp_pixel_buffer.h"

namespace {

// A screen moves the running value towards the sign of each contribution
// and keeps it within -1..1.
real32 ScreenStep(real32 value, real32 e) {
  // The result depends on the order of the contributions: from 0, a step of 0.5 and then -0.5
  // gives -0.5 + 0.5 * 0.5 = -0.25, while the reverse order gives 0.25.
  if (e > 0.0f) return e + value * (1.0f - e);
  if (e < 0.0f) return e + value * (1.0f + e);
  return value;
}

}  // namespace

bool ConstantChannelOver(const wz_local_render_context& context, const dng_int_rect& area, uint32 index,
                         const wz_local_correction_lists& lists, real32& value) {
  const bool screen = wz_local_channel_screens(index);
  real32 v = 0.0f;
  for (int32 kind = 0; kind < 2; ++kind) {
    const wz_local_correction_list& list = lists.ListByKind(kind);
    const int32 excluded = lists.ExcludedIn(kind);
    for (size_t i = 0; i < list.size(); ++i) {
      const wz_local_correction_record& c = list[i];
      // Skipped before its masks are looked at, so a correction without effect cannot make the
      // channel count as varying.
      if (int32(i) == excluded || c.IsNeutralFor(index)) continue;
      real32 m = 0.0f;
      // One varying mask list settles the answer, and the caller's value is left unwritten.
      if (!MaskListConstantOver(context, c.Masks(), area, m)) return false;
      const real32 e = c.EffectiveValue(index) * m;
      // For a summed channel, effective values 0.5 and -0.2 under constant masks of 1 and 0.5 give
      // 0.5 - 0.1 = 0.4.
      v = screen ? ScreenStep(v, e) : v + e;
    }
  }
  value = v;
  return true;
}

bool RenderChannel(uint32 index, const dng_int_rect& area, dng_pixel_buffer& buffer,
                   const wz_local_render_context& context, const wz_local_correction_lists& lists,
                   const wz_color_range_source* rangeSource, dng_memory_allocator& allocator) {
  buffer.SetZero(area, buffer.fPlane, buffer.fPlanes);
  const bool screen = wz_local_channel_screens(index);
  real32* dst = buffer.DirtyPixel_T<real32>(area.t, area.l, buffer.fPlane);
  wz_range_buffer range;
  bool any = false;
  for (int32 kind = 0; kind < 2; ++kind) {
    const wz_local_correction_list& list = lists.ListByKind(kind);
    const int32 excluded = lists.ExcludedIn(kind);
    // Allocated at the first correction that needs it, with plane 0 for the finished mask. Buffer
    // and flag start anew for each list, since the flag describes this buffer's contents only.
    std::unique_ptr<wz_temp_pixel_buffer> masks;
    // Whether plane 0 of the masks is known to be 0 over the area.
    bool clean = false;
    for (size_t i = 0; i < list.size(); ++i) {
      const wz_local_correction_record& c = list[i];
      if (int32(i) == excluded || c.IsNeutralFor(index)) continue;
      if (!masks) masks = std::make_unique<wz_temp_pixel_buffer>(allocator, buffer, 2);
      const bool drew =
          RenderMaskList(c.Masks(), area, *masks, 0, *masks, 1, context, rangeSource, range, allocator, clean);
      // A list that drew leaves its mask in plane 0, so the next correction must not take the
      // plane for zero.
      clean = !drew;
      if (!drew) continue;
      any = true;
      const real32* src = masks->ConstPixel_T<real32>(area.t, area.l, 0);
      if (screen)
        gWZRawKernelTable.CombineMask32(src, masks->fRowStep, dst, buffer.fRowStep, c.EffectiveValue(index),
                                        area.Height(), area.Width());
      else
        gWZRawKernelTable.AccumulateScaledPlane32(c.EffectiveValue(index), src, masks->fRowStep, dst, buffer.fRowStep,
                                                  area.Height(), area.Width());
    }
  }
  // False means that no correction touched the plane and it still holds the zeros set at the
  // start.
  return any;
}

// The allocator is held by reference and must outlive this object. The context is dereferenced
// without a test and so must not be null, while the range source may be.
wz_local_correction_channels::wz_local_correction_channels(wz_local_correction_lists lists,
                                                           std::shared_ptr<const wz_local_render_context> context,
                                                           std::shared_ptr<const wz_color_range_source> rangeSource,
                                                           dng_memory_allocator& allocator)
    : fLists(std::move(lists)),
      fContext(std::move(context)),
      fRangeSource(std::move(rangeSource)),
      fAllocator(allocator) {}

bool wz_local_correction_channels::IsUniform(uint32 channel, const dng_int_rect& area, real32& amount) const {
  return ConstantChannelOver(*fContext, area, channel, fLists, amount);
}

bool wz_local_correction_channels::RenderMask(uint32 channel, const dng_int_rect& area, dng_pixel_buffer& plane,
                                              dng_abort_sniffer* sniffer) const {
  // Polled once, before any rendering, so an abort raised here leaves the plane untouched.
  if (sniffer) sniffer->Sniff();
  if (wz_render_channel_cache* cache = fContext->ChannelCache())
    return cache->RenderChannel(fLists, channel, area, plane, *fContext, fRangeSource.get(), fAllocator);
  return RenderChannel(channel, area, plane, *fContext, fLists, fRangeSource.get(), fAllocator);
}
