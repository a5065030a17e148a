// A negative's store of rendered local-correction channels, and the user's
// tuning file that chooses it. Callers with a cache go through it; without
// one they render directly, which every cache must equal.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_pixel_buffer.h"
#include "raw/local/wz_local_correction_lists.h"
#include "raw/local/wz_local_render_context.h"
#include "raw/local/wz_mask_render.h"

class dng_memory_allocator;
class dng_stream;

enum wz_channel_cache_mode : uint32 {
  wz_channel_cache_direct = 0,   // nothing cached
  wz_channel_cache_channel = 1,  // whole-level channel images, two per channel
  wz_channel_cache_tree = 2,     // composite trees over a budgeted node store
};

struct wz_cache_tuning {
  uint32 fMode = wz_channel_cache_tree;
  uint32 fBudget = 60000000;  // pixels; 0 asks for the node store's own default
  bool fLogging = false;
  bool fCompare = false;
  bool operator==(const wz_cache_tuning&) const = default;
};

// The tuning from the file's bytes: up to 16 white-space separated tokens,
// each cut to 63 bytes, ASCII letters compared without case. A budget token
// is an integer (decimal, 0x hex or 0 octal) in 0..2147483647; others are
// ignored. Read errors end the tokens.
wz_cache_tuning ParseCacheTuning(dng_stream& stream);
// "local_corrections_cache_params.txt" in the user's application-data
// folder under "Kelbo/Brenvar"; the defaults when it is missing or unreadable.
wz_cache_tuning ReadCacheTuning();

class wz_render_channel_cache {
 public:
  virtual ~wz_render_channel_cache() = default;
  wz_render_channel_cache() = default;
  wz_render_channel_cache(const wz_render_channel_cache&) = delete;
  wz_render_channel_cache& operator=(const wz_render_channel_cache&) = delete;

  // As the direct RenderChannel: the channel into the buffer's first plane
  // over the area; true when anything may have been drawn.
  virtual bool RenderChannel(const wz_local_correction_lists& lists, uint32 channel, const dng_int_rect& area,
                             dng_pixel_buffer& buffer, const wz_local_render_context& context,
                             const wz_color_range_source* rangeSource, dng_memory_allocator& allocator) = 0;
  // As RenderMaskList.
  virtual bool RenderMasks(const std::vector<wz_mask_ref>& masks, const dng_int_rect& area, dng_pixel_buffer& buffer,
                           uint32 plane, dng_pixel_buffer& scratch, uint32 scratchPlane,
                           const wz_local_render_context& context, const wz_color_range_source* rangeSource,
                           wz_range_buffer& rangeBuffer, dng_memory_allocator& allocator, bool keep) = 0;
};

// The parts of the area outside the inner rectangle as up to four strips
// (above, below, left, right); the count is returned.
uint32 StripsOutside(const dng_int_rect& area, const dng_int_rect& inner, dng_int_rect strips[4]);

// The cache a tuning asks for; null for direct rendering.
std::shared_ptr<wz_render_channel_cache> MakeRenderChannelCache(const wz_cache_tuning& tuning);
std::shared_ptr<wz_render_channel_cache> MakeRenderChannelCache();
