// A negative's working image kept retouched: the unretouched image (the
// retouch cache's source 1) and a copy with the spots drawn in. When the
// spot list changes, only the union of the areas whose result changes is
// redrawn, from the unretouched image and the spots' patches, so that
// editing one spot among many costs about that spot's area.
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

  // The retouched copy over the area (within the working image), as the
  // last update left it; a program error before the first.
  void CopyRetouched(dng_image& destination, const dng_int_rect& area) const;

 private:
  mutable dng_mutex fRetouchMutex;
  std::unique_ptr<dng_image> fWorking;
  std::unique_ptr<dng_image> fRetouched;
  // The spots the retouched copy shows, and the uses of their patches.
  wz_retouch_list fSpots;
  wz_retouch_key_list fKeys;
};
