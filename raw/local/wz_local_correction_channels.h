// Local parameter channels rendered straight from the corrections: per
// pixel the sum (or, for the screen channels, the screen combination) of
// every correction's effective value times its masks, the selected
// correction left out. wz_local_correction_channels serves them to the
// render's local stages.
#pragma once

#include <memory>

#include "raw/local/wz_local_correction_lists.h"
#include "raw/local/wz_local_render_context.h"
#include "raw/local/wz_mask_render.h"
#include "raw/pipe/wz_local_white_balance.h"

// True with the value when the channel is one value over the area.
bool ConstantChannelOver(const wz_local_render_context& context, const dng_int_rect& area, uint32 index,
                         const wz_local_correction_lists& lists, real32& value);

// Sets every plane of the buffer's area to 0 and renders the channel into
// the buffer's first plane; true when any correction drew.
bool RenderChannel(uint32 index, const dng_int_rect& area, dng_pixel_buffer& buffer,
                   const wz_local_render_context& context, const wz_local_correction_lists& lists,
                   const wz_color_range_source* rangeSource, dng_memory_allocator& allocator);

class wz_local_correction_channels : public wz_local_correction_object {
 public:
  wz_local_correction_channels(wz_local_correction_lists lists, std::shared_ptr<const wz_local_render_context> context,
                               std::shared_ptr<const wz_color_range_source> rangeSource = nullptr,
                               dng_memory_allocator& allocator = gDefaultDNGAllocator);

  bool IsUniform(uint32 channel, const dng_int_rect& area, real32& amount) const override;
  bool RenderMask(uint32 channel, const dng_int_rect& area, dng_pixel_buffer& plane,
                  dng_abort_sniffer* sniffer) const override;

 private:
  wz_local_correction_lists fLists;
  std::shared_ptr<const wz_local_render_context> fContext;
  std::shared_ptr<const wz_color_range_source> fRangeSource;
  dng_memory_allocator& fAllocator;
};
