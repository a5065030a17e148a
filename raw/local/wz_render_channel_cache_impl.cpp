/*
 * Serves channel renderings from images that are filled tile by tile on demand. A request picks
 * the entry for its level and channel, finds or replaces one of the two slots there, and raises
 * that slot's user count so the image stays alive while it is read. Each tile is then either
 * claimed and rendered by this thread or awaited and copied. The entry's mutex guards slots and
 * claims but is not held while rendering, so different tiles can be drawn at the same time.
 */
#include "raw/local/wz_render_channel_cache_impl.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "raw/local/wz_local_correction_channels.h"
#include "raw/local/wz_temp_pixel_buffer.h"
#include "raw/pipe/wz_image.h"

namespace {

// The image covers this much beyond the level so that filters reaching past
// its edge still find cached values.
constexpr int32 kGrowth = 5;

dng_int_rect Grown(const dng_int_rect& r) {
  return dng_int_rect(r.t - kGrowth, r.l - kGrowth, r.b + kGrowth, r.r + kGrowth);
}

// Rounds down to a grid line, also for values before the origin, where plain division would round
// up. With origin 0 and step 4, the value -3 gives -4 and not 0.
int32 FloorTo(int32 value, int32 origin, int32 step) {
  const int32 d = value - origin;
  return origin + (d >= 0 ? d / step : -((-d + step - 1) / step)) * step;
}

bool AnySelected(const wz_local_correction_lists& lists) {
  for (int32 kind = 0; kind < 3; ++kind)
    if (lists.ExcludedIn(kind) >= 0) return true;
  return false;
}

// Scope guard: runs the release unless dismissed.
template <class F>
class wz_on_exit {
 public:
  explicit wz_on_exit(F f) : fRelease(std::move(f)) {}
  // Runs on every way out of the scope, an exception included, so whatever the release refers to
  // must outlive the guard.
  ~wz_on_exit() { fRelease(); }
  wz_on_exit(const wz_on_exit&) = delete;
  wz_on_exit& operator=(const wz_on_exit&) = delete;

 private:
  F fRelease;
};

}  // namespace

wz_render_channel_cache_impl::wz_render_channel_cache_impl() : fEntries(new entry[kLevels * kChannels]) {}

wz_render_channel_cache_impl::~wz_render_channel_cache_impl() = default;

bool wz_render_channel_cache_impl::RenderMasks(const std::vector<wz_mask_ref>& masks, const dng_int_rect& area,
                                               dng_pixel_buffer& buffer, uint32 plane, dng_pixel_buffer& scratch,
                                               uint32 scratchPlane, const wz_local_render_context& context,
                                               const wz_color_range_source* rangeSource, wz_range_buffer& rangeBuffer,
                                               dng_memory_allocator& allocator, bool keep) {
  return RenderMaskList(masks, area, buffer, plane, scratch, scratchPlane, context, rangeSource, rangeBuffer, allocator,
                        keep);
}

bool wz_render_channel_cache_impl::RenderChannel(const wz_local_correction_lists& lists, uint32 channel,
                                                 const dng_int_rect& area, dng_pixel_buffer& buffer,
                                                 const wz_local_render_context& context,
                                                 const wz_color_range_source* rangeSource,
                                                 dng_memory_allocator& allocator) {
  if (AnySelected(lists) || context.Level() >= kLevels || channel >= kChannels)
    return ::RenderChannel(channel, area, buffer, context, lists, rangeSource, allocator);
  if (area.IsEmpty()) return true;

  entry& e = fEntries[context.Level() * kChannels + channel];
  const dng_int_rect bounds = Grown(context.Bounds());
  const dng_digest16 corrections = lists.ChannelFingerprint(channel);
  const dng_digest16& contextPrint = context.Fingerprint();

  // Choose (or replace) a slot and hold it through its user count.
  uint32 used = 0;
  {
    dng_scoped_mutex_lock lock(&e.fMutex);
    auto find = [&]() -> int32 {
      for (int32 i = 0; i < 2; ++i) {
        const slot& s = e.fSlots[i];
        if (s.fImage && s.fCorrections == corrections && s.fContext == contextPrint && s.fImage->Bounds() == bounds)
          return i;
      }
      return -1;
    };
    int32 found = find();
    // Only the slot at fNext may be replaced, and not while someone still reads it. The search is
    // repeated after each wait because another thread may have installed the wanted image
    // meanwhile.
    while (found < 0 && e.fSlots[e.fNext].fUsers > 0) {
      e.fSlotReleased.Wait(e.fMutex);
      found = find();
    }
    if (found < 0) {
      slot& s = e.fSlots[e.fNext];
      // The image is made before the fingerprints change, so if the allocation throws, the slot
      // still describes the old image it holds.
      s.fImage = std::make_unique<wz_image>(bounds, 1, ttFloat, allocator);
      s.fCorrections = corrections;
      s.fContext = contextPrint;
      found = int32(e.fNext);
      e.fNext = 1 - e.fNext;
      // Waiting threads may want this very image, or may now be able to replace the other slot.
      e.fSlotReleased.Broadcast();
    }
    used = uint32(found);
    ++e.fSlots[used].fUsers;
  }
  // Used without the mutex from here on; the user count is what keeps the slot from being
  // replaced.
  wz_image& image = *e.fSlots[used].fImage;
  wz_on_exit releaseSlot([&] {
    dng_scoped_mutex_lock lock(&e.fMutex);
    // The slot just used is spared and the other becomes the next to be replaced. Waiters are
    // woken only if that one is free; otherwise its own last release will do it.
    if (e.fNext == used) {
      e.fNext = 1 - used;
      if (e.fSlots[e.fNext].fUsers == 0) e.fSlotReleased.Broadcast();
    }
    --e.fSlots[used].fUsers;
  });

  // Areas beyond the image are not kept.
  buffer.SetZero(area, buffer.fPlane, buffer.fPlanes);
  dng_int_rect strips[4];
  for (uint32 i = 0, n = StripsOutside(area, bounds, strips); i < n; ++i)
    ::RenderChannel(channel, strips[i], buffer, context, lists, rangeSource, allocator);

  const dng_int_rect inside = dng_int_rect_intersection(area, bounds);
  if (inside.IsEmpty()) return true;
  const dng_int_rect grid = image.RepeatingTile();
  const int32 th = int32(grid.Height()), tw = int32(grid.Width());
  for (int32 top = FloorTo(inside.t, grid.t, th); top < inside.b; top += th) {
    for (int32 left = FloorTo(inside.l, grid.l, tw); left < inside.r; left += tw) {
      // Tiles at the border are cut to the image, so the question whether a tile is defined, its
      // key and its rendering all concern the same rectangle.
      const dng_int_rect tile = dng_int_rect_intersection(dng_int_rect(top, left, top + th, left + tw), bounds);
      const dng_int_rect part = dng_int_rect_intersection(tile, inside);
      // The image address is part of the key because both slots share fComputing and may hold
      // tiles with equal coordinates.
      const tile_key key(&image, tile.t, tile.l, tile.b, tile.r);
      bool ours = false;
      {
        dng_scoped_mutex_lock lock(&e.fMutex);
        while (e.fComputing.count(key)) e.fTileReleased.Wait(e.fMutex);
        // Checked under the same lock as the claim, so two threads cannot both decide to render
        // this tile.
        if (!image.IsDefined(tile)) {
          e.fComputing.insert(key);
          ours = true;
        }
      }
      if (ours) {
        // Whatever happens while rendering, the claim goes so that waiting
        // threads look again (and render the tile themselves on a failure).
        wz_on_exit releaseTile([&] {
          dng_scoped_mutex_lock lock(&e.fMutex);
          e.fComputing.erase(key);
          e.fTileReleased.Broadcast();
        });
        // Rendered aside and stored whole, so that a failure leaves the
        // tile not computed rather than half drawn.
        dng_pixel_buffer shape;
        shape.fArea = tile;
        shape.fPixelType = ttFloat;
        shape.fPixelSize = 4;
        wz_temp_pixel_buffer rendered(allocator, shape, 1);
        ::RenderChannel(channel, tile, rendered, context, lists, rangeSource, allocator);
        // Must come before releaseTile runs at the end of this block, or a woken thread would find
        // the tile undefined and render it again.
        image.Put(rendered);
        ++fTilesRendered;
        buffer.CopyArea(rendered, part, 0, buffer.fPlane, 1);
      } else {
        dng_const_tile_buffer tileBuffer(image, tile);
        buffer.CopyArea(tileBuffer, part, 0, buffer.fPlane, 1);
      }
    }
  }
  return true;
}
