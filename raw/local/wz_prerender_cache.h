// A negative's working image kept retouched: the unretouched image (the
// retouch cache's source 1) and a copy with the spots drawn in. When the
// spot list changes, only the union of the areas whose result changes is
// redrawn, from the unretouched image and the spots' patches, so that
// editing one spot among many costs about that spot's area. It also holds
// the negative's own uses of the patches its renders copy in (source 0),
// so that they outlive the pipes that asked for them.
#pragma once

#include <memory>

#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_rect.h"
#include "raw/local/wz_retouch_area.h"
#include "raw/local/wz_retouch_cache.h"

class dng_host;
class dng_image;
class wz_negative;

class wz_prerender_cache {
 public:
  // Takes the unretouched working image; none is a program error.
  explicit wz_prerender_cache(std::unique_ptr<dng_image> working);
  // Over an image the caller keeps alive and unchanged while the cache lives.
  explicit wz_prerender_cache(const dng_image& working);
  ~wz_prerender_cache();
  wz_prerender_cache(const wz_prerender_cache&) = delete;
  wz_prerender_cache& operator=(const wz_prerender_cache&) = delete;

  const dng_image& Working() const { return *fWorking; }

  // Brings the retouched copy up to date for the spots (through the
  // process's retouch cache, whose absence is a program error) and returns
  // the area redrawn: the whole image the first time, then the union of the
  // changed areas, empty when nothing changes. After a failure the next
  // update redraws everything.
  dng_int_rect Update(dng_host& host, wz_negative& negative, const wz_retouch_list& spots);
  // The same, handing out the retouched copy. A copy still held by a reader
  // is never redrawn: the redraw goes into a new copy of it.
  std::shared_ptr<const dng_image> Retouched(dng_host& host, wz_negative& negative, const wz_retouch_list& spots,
                                             dng_int_rect* redrawn = nullptr);
  // What the last update redrew.
  dng_int_rect LastRedrawn() const;

  // The retouched copy over the area (within the working image), as the
  // last update left it; a program error before the first.
  void CopyRetouched(dng_image& destination, const dng_int_rect& area) const;

  // Makes sure the spots' patches of the negative's own image exist and
  // gives keys one use of each, through the cache's own list for them.
  void PrepareOwnSpots(dng_host& host, wz_negative& negative, const wz_retouch_list& spots, wz_retouch_key_list& keys);
  const wz_retouch_key_list& OwnKeys() const { return fOwnKeys; }

 private:
  dng_int_rect UpdateLocked(dng_host& host, wz_negative& negative, const wz_retouch_list& spots);

  mutable dng_mutex fRetouchMutex;
  std::unique_ptr<dng_image> fOwnedWorking;
  const dng_image* fWorking;
  std::shared_ptr<dng_image> fRetouched;
  dng_int_rect fLastRedrawn;
  // The spots the retouched copy shows, and the uses of their patches.
  wz_retouch_list fSpots;
  wz_retouch_key_list fKeys;
  // The uses of the source-0 patches of the negative's renders.
  wz_retouch_key_list fOwnKeys;
};
