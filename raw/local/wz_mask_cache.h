// The default channel cache: per level and channel a composite tree built
// from the corrections acting on the channel, rebuilt only when they or the
// level's context change, its node images in one budgeted holder cache.
// Screened channels are rendered directly: the tree adds corrections.
#pragma once

#include <functional>
#include <memory>

#include "dng/foundation/dng_mutex.h"
#include "raw/local/wz_composite_cache_tree.h"
#include "raw/local/wz_render_channel_cache.h"

class wz_mask_cache : public wz_render_channel_cache {
 public:
  static constexpr uint32 kLevels = 6, kChannels = 20;

  // A budget of 0 takes the holder cache's default. In compare mode every
  // render is also made directly, and the direct result is given whenever
  // both agree on whether anything was drawn.
  wz_mask_cache(uint32 budget, bool compare, bool logging);
  ~wz_mask_cache() override;

  bool RenderChannel(const wz_local_correction_lists& lists, uint32 channel, const dng_int_rect& area,
                     dng_pixel_buffer& buffer, const wz_local_render_context& context,
                     const wz_color_range_source* rangeSource, dng_memory_allocator& allocator) override;
  bool RenderMasks(const std::vector<wz_mask_ref>& masks, const dng_int_rect& area, dng_pixel_buffer& buffer,
                   uint32 plane, dng_pixel_buffer& scratch, uint32 scratchPlane, const wz_local_render_context& context,
                   const wz_color_range_source* rangeSource, wz_range_buffer& rangeBuffer,
                   dng_memory_allocator& allocator, bool keep) override;

  wz_holder_cache& Holders() { return fHolders; }
  bool Logging() const { return fLogging; }

 private:
  struct entry {
    bool fValid = false;
    wz_local_correction_lists fLists;
    dng_digest16 fContext;
    std::shared_ptr<const wz_composite_cache_tree> fTree;
  };

  // The tree over the area, outside the grown level directly.
  bool Evaluate(const wz_composite_cache_tree& tree, const dng_int_rect& area, dng_pixel_buffer& buffer,
                wz_tree_context& context, const std::function<bool(const dng_int_rect&)>& direct);

  dng_mutex fMutex{"wz_mask_cache mutex", 26};
  std::unique_ptr<entry[]> fEntries;
  wz_holder_cache fHolders;
  bool fCompare;
  bool fLogging;
};

std::shared_ptr<wz_mask_cache> MakeMaskCache(uint32 budget, bool compare, bool logging);
