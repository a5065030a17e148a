/*
 * Keeps a retouched copy of a working image in step with a spot list by redrawing just the
 * rectangle that changed. Update and Retouched take fRetouchMutex and go through UpdateLocked,
 * which compares the new list with the one last drawn, has the retouch cache prepare the patches,
 * restores the working pixels in that rectangle and draws the patches over them. The result is
 * shared with readers by reference count, and that count decides whether the copy may be altered
 * in place.
 */
#include "raw/local/wz_prerender_cache.h"

#include <algorithm>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "raw/input/wz_negative.h"
#include "raw/local/wz_retouch_changes.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/stages/wz_image_stats.h"

namespace {

std::shared_ptr<wz_retouch_cache> PrerenderRetouchCache() {
  // The returned pointer keeps the retouch cache alive for the duration of the caller's work.
  std::shared_ptr<wz_retouch_cache> cache = wz_retouch_cache::Instance();
  if (!cache) dng_throw_program_error("prerender cache without the retouch cache");
  return cache;
}

}  // namespace

wz_prerender_cache::wz_prerender_cache(std::unique_ptr<dng_image> working)
    : fRetouchMutex("wz_prerender_cache::fRetouchMutex", wz_lock_level_prerender_retouch),
      fOwnedWorking(std::move(working)),
      fWorking(fOwnedWorking.get()) {
  if (!fWorking) dng_throw_program_error("prerender cache without a working image");
}

// fOwnedWorking stays null here, which UpdateLocked uses to recognise a borrowed image.
wz_prerender_cache::wz_prerender_cache(const dng_image& working)
    : fRetouchMutex("wz_prerender_cache::fRetouchMutex", wz_lock_level_prerender_retouch), fWorking(&working) {}

wz_prerender_cache::~wz_prerender_cache() = default;

dng_int_rect wz_prerender_cache::Update(dng_host& host, wz_negative& negative, const wz_retouch_list& spots) {
  dng_scoped_mutex_lock lock(fRetouchMutex);
  return UpdateLocked(host, negative, spots);
}

std::shared_ptr<const dng_image> wz_prerender_cache::Retouched(dng_host& host, wz_negative& negative,
                                                               const wz_retouch_list& spots, dng_int_rect* redrawn) {
  dng_scoped_mutex_lock lock(fRetouchMutex);
  const dng_int_rect r = UpdateLocked(host, negative, spots);
  if (redrawn) *redrawn = r;
  return fRetouched;
}

dng_int_rect wz_prerender_cache::LastRedrawn() const {
  dng_scoped_mutex_lock lock(fRetouchMutex);
  return fLastRedrawn;
}

// The caller must hold fRetouchMutex.
dng_int_rect wz_prerender_cache::UpdateLocked(dng_host& host, wz_negative& negative, const wz_retouch_list& spots) {
  const std::shared_ptr<wz_retouch_cache> cache = PrerenderRetouchCache();
  const dng_int_rect bounds = fWorking->Bounds();
  const uint32 planes = fWorking->Planes();
  dng_int_rect redraw;
  if (!fRetouched) {
    redraw = bounds;
  } else {
    // The patches the keys hold stay in the retouch cache.
    if (spots == fSpots) {
      fLastRedrawn = redraw;
      return redraw;
    }
    std::vector<dng_int_rect> changed;
    ChangedAreas(fSpots, host, negative, spots, changed);
    // The union is one rectangle and also covers what lies between the changes: (10, 10, 20, 20)
    // and (100, 50, 120, 80) give (10, 10, 120, 80).
    for (const dng_int_rect& r : changed) redraw = dng_int_rect_union(redraw, r);
    redraw = dng_int_rect_intersection(redraw, bounds);
  }
  // The retouched copy no longer matches any list until the redraw is done.
  std::shared_ptr<dng_image> retouched = std::move(fRetouched);
  // Should anything below throw, fRetouched is left null, and the next call takes the branch that
  // redraws the full bounds.
  fSpots = wz_retouch_list();
  fLastRedrawn = bounds;
  // Over the negative's own image the patches are those its renders copy
  // in: the same key serves both, and no spot is healed twice.
  const bool own = !fOwnedWorking && fWorking == negative.Stage3Image();
  cache->Prepare(host, negative, own ? 0 : 1, spots, fKeys, own ? nullptr : fWorking);
  if (!retouched) {
    // The new image needs no initial content: fRetouched was null, so the redraw covers the full
    // bounds.
    retouched = HostMakeImage(host, bounds, planes, fWorking->PixelType());
  } else if (retouched.use_count() > 1) {
    // A reader still renders from it; it keeps what it has.
    std::shared_ptr<dng_image> copy = HostMakeImage(host, bounds, planes, fWorking->PixelType());
    // The whole image is copied, since the steps below refresh the redraw rectangle alone.
    copy->CopyImageArea(*retouched, bounds, 0, planes);
    retouched = std::move(copy);
  }
  if (!redraw.IsEmpty()) {
    // The working pixels go first, wiping spots that were moved or removed; the patches then go on
    // top. In the reverse order they would be overwritten.
    retouched->CopyImageArea(*fWorking, redraw, 0, planes);
    cache->CopyIntoImage(*retouched, redraw, fKeys, 0);
  }
  fRetouched = std::move(retouched);
  fSpots = spots;
  fLastRedrawn = redraw;
  return redraw;
}

void wz_prerender_cache::CopyRetouched(dng_image& destination, const dng_int_rect& area) const {
  dng_scoped_mutex_lock lock(fRetouchMutex);
  // Also reached after a failed update, which leaves no retouched copy.
  if (!fRetouched) dng_throw_program_error("prerender cache read before its first update");
  const dng_int_rect r = dng_int_rect_intersection(area, fRetouched->Bounds());
  if (!r.IsEmpty()) destination.CopyImageArea(*fRetouched, r, 0, std::min(destination.Planes(), fRetouched->Planes()));
}

void wz_prerender_cache::PrepareOwnSpots(dng_host& host, wz_negative& negative, const wz_retouch_list& spots,
                                         wz_retouch_key_list& keys) {
  const std::shared_ptr<wz_retouch_cache> cache = PrerenderRetouchCache();
  dng_scoped_mutex_lock lock(fRetouchMutex);
  // fOwnKeys takes the uses first and the caller's list is filled from it, so the patches stay in
  // use after the caller drops its keys.
  cache->Prepare(host, negative, 0, spots, fOwnKeys);
  cache->AssignKeys(keys, fOwnKeys, true);
}
