// Whole-level channel images: per pyramid level and channel two slots, each
// an image over the level grown by 5 pixels whose tiles are rendered on
// first use by one thread while the others wait, then copied out.
#pragma once

#include <atomic>
#include <memory>
#include <set>
#include <tuple>

#include "dng/foundation/dng_mutex.h"
#include "raw/local/wz_render_channel_cache.h"

class wz_image;

class wz_render_channel_cache_impl : public wz_render_channel_cache {
 public:
  static constexpr uint32 kLevels = 6, kChannels = 20;

  wz_render_channel_cache_impl();
  ~wz_render_channel_cache_impl() override;

  // Bypassed (rendered directly) while a correction is selected.
  bool RenderChannel(const wz_local_correction_lists& lists, uint32 channel, const dng_int_rect& area,
                     dng_pixel_buffer& buffer, const wz_local_render_context& context,
                     const wz_color_range_source* rangeSource, dng_memory_allocator& allocator) override;
  // Rendered directly; masks alone are not kept.
  bool RenderMasks(const std::vector<wz_mask_ref>& masks, const dng_int_rect& area, dng_pixel_buffer& buffer,
                   uint32 plane, dng_pixel_buffer& scratch, uint32 scratchPlane, const wz_local_render_context& context,
                   const wz_color_range_source* rangeSource, wz_range_buffer& rangeBuffer,
                   dng_memory_allocator& allocator, bool keep) override;

  // Tiles rendered so far (for tests and measurements).
  uint64 TilesRendered() const { return fTilesRendered.load(); }

 private:
  struct slot {
    dng_digest16 fCorrections;
    dng_digest16 fContext;
    std::unique_ptr<wz_image> fImage;
    uint32 fUsers = 0;
  };
  using tile_key = std::tuple<const wz_image*, int32, int32, int32, int32>;
  struct entry {
    dng_mutex fMutex{"wz_render_channel_cache_entry tiles being computed mutex", 26};
    dng_condition_variable fSlotReleased;
    slot fSlots[2];
    uint32 fNext = 0;
    std::set<tile_key> fComputing;
    dng_condition_variable fTileReleased;
  };

  std::unique_ptr<entry[]> fEntries;
  std::atomic<uint64> fTilesRendered{0};
};
