// What mask rendering needs of one pyramid level of a negative: the level's
// bounds, the aspect with which normalised radii become pixels, the
// geometric transform normalised points go through, and a fingerprint of
// everything but the masks that changes rendered pixels (the spot list, the
// transform).
#pragma once

#include <memory>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "raw/local/wz_ellipse.h"

class wz_negative;
class wz_params;
class wz_render_channel_cache;
class wz_retouch_list;
class wz_warp_transform;

class wz_local_render_context {
 public:
  // A level of known bounds and aspect; the transform (not owned) may be
  // null; spots, when given, enter the fingerprint.
  wz_local_render_context(const dng_int_rect& bounds, real64 aspect, uint32 level,
                          const wz_warp_transform* transform = nullptr, const wz_retouch_list* spots = nullptr);
  // The negative's level. With settings and no transform, the negative's
  // geometric transform for the settings is built and owned here.
  wz_local_render_context(wz_negative& negative, const wz_params* settings, const wz_warp_transform* transform,
                          uint32 level);
  ~wz_local_render_context();
  wz_local_render_context(const wz_local_render_context&) = delete;
  wz_local_render_context& operator=(const wz_local_render_context&) = delete;

  uint32 Level() const { return fLevel; }
  const dng_int_rect& Bounds() const { return fBounds; }
  real64 Aspect() const { return fAspect; }
  const wz_warp_transform* Transform() const { return fTransform; }
  const dng_digest16& Fingerprint() const { return fFingerprint; }
  // The negative's store of rendered channels, through which channels and
  // masks of this level are rendered; null renders them directly.
  wz_render_channel_cache* ChannelCache() const { return fChannelCache.get(); }
  void SetChannelCache(std::shared_ptr<wz_render_channel_cache> cache) { fChannelCache = std::move(cache); }

  // A normalised point (v, h) in the level's pixels, through the transform.
  dng_point_real64 MapPoint(const dng_point_real64& p) const;
  // A paint dab's ellipse in the level's pixels.
  wz_ellipse DabEllipse(const dng_point_real64& center, real64 radius) const;

 private:
  void Finish(const wz_retouch_list* spots);

  uint32 fLevel = 0;
  dng_int_rect fBounds;
  real64 fAspect = 1.0;
  const wz_warp_transform* fTransform = nullptr;
  std::unique_ptr<wz_warp_transform> fOwnedTransform;
  dng_digest16 fFingerprint;
  std::shared_ptr<wz_render_channel_cache> fChannelCache;
};
