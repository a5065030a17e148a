#include "raw/local/wz_prerender_cache.h"

#include <algorithm>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "raw/local/wz_retouch_changes.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/stages/wz_image_stats.h"

wz_prerender_cache::wz_prerender_cache(std::unique_ptr<dng_image> working)
    : fRetouchMutex("wz_prerender_cache::fRetouchMutex", wz_lock_level_prerender_retouch),
      fWorking(std::move(working)) {
  if (!fWorking) dng_throw_program_error("prerender cache without a working image");
}

wz_prerender_cache::~wz_prerender_cache() = default;

dng_int_rect wz_prerender_cache::Update(dng_host& host, wz_negative& negative, const wz_retouch_list& spots) {
  const std::shared_ptr<wz_retouch_cache> cache = wz_retouch_cache::Instance();
  if (!cache) dng_throw_program_error("prerender cache without the retouch cache");
  dng_scoped_mutex_lock lock(fRetouchMutex);
  const dng_int_rect bounds = fWorking->Bounds();
  const uint32 planes = fWorking->Planes();
  dng_int_rect redraw;
  if (!fRetouched) {
    redraw = bounds;
  } else {
    // The patches the keys hold stay in the retouch cache.
    if (spots == fSpots) return redraw;
    std::vector<dng_int_rect> changed;
    ChangedAreas(fSpots, host, negative, spots, changed);
    for (const dng_int_rect& r : changed) redraw = dng_int_rect_union(redraw, r);
    redraw = dng_int_rect_intersection(redraw, bounds);
  }
  // The retouched copy no longer matches any list until the redraw is done.
  std::unique_ptr<dng_image> retouched = std::move(fRetouched);
  fSpots = wz_retouch_list();
  cache->Prepare(host, negative, 1, spots, fKeys, fWorking.get());
  if (!retouched) retouched = HostMakeImage(host, bounds, planes, fWorking->PixelType());
  if (!redraw.IsEmpty()) {
    retouched->CopyImageArea(*fWorking, redraw, 0, planes);
    cache->CopyIntoImage(*retouched, redraw, fKeys, 0);
  }
  fRetouched = std::move(retouched);
  fSpots = spots;
  return redraw;
}

void wz_prerender_cache::CopyRetouched(dng_image& destination, const dng_int_rect& area) const {
  dng_scoped_mutex_lock lock(fRetouchMutex);
  if (!fRetouched) dng_throw_program_error("prerender cache read before its first update");
  const dng_int_rect r = dng_int_rect_intersection(area, fRetouched->Bounds());
  if (!r.IsEmpty()) destination.CopyImageArea(*fRetouched, r, 0, std::min(destination.Planes(), fRetouched->Planes()));
}
