// The negative's pyramid level with the settings' geometric corrections
// applied, as the source of renders and local adjustments: warping is
// costly and the same warped level is asked for again and again, so the
// warped pixels are kept in the stage result cache under a key of
// everything that decides them.
#pragma once

#include <memory>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_rect.h"
#include "raw/pipe/wz_cache_stage.h"

class dng_host;
class dng_image;
class wz_negative;
class wz_params;
class wz_pipe;

// Keys of the warped sources. Each kind starts with an identifier of its
// own, so no two kinds of cached result ever share a key. warpKey is the
// fingerprint of the transform the source is warped through.
dng_digest16 PerspectiveStageKey(dng_host& host, wz_negative& negative, const wz_params& settings,
                                 const dng_int_rect& area, const dng_digest16& warpKey);
dng_digest16 LocalSourceKey(dng_host& host, wz_negative& negative, const dng_int_rect& area,
                            const dng_digest16& warpKey);
dng_digest16 PerspectiveImageKey(dng_host& host, wz_negative& negative, const wz_params& settings,
                                 const dng_int_rect& area, const dng_digest16& warpKey);

// Serves a warped source pipe's result from the cache.
class wz_render_perspective_cache_stage final : public wz_cache_stage {
 public:
  wz_render_perspective_cache_stage(dng_host& host, wz_negative& negative, const wz_params& settings,
                                    std::unique_ptr<wz_pipe> subPipe, const dng_int_rect& area, uint32 pixelType,
                                    uint32 planes, const dng_digest16& warpKey, uint32 level);
  void Fingerprint(dng_digest16& fingerprint) override { fingerprint = fKey; }
  const dng_digest16& CacheKey() const { return fKey; }

 private:
  dng_digest16 fKey;
};

// A new pipe reading the level of the negative, warped through the
// settings' geometric corrections (all of them, the colour-moving ones too)
// and cached when the settings allow caching. key (when given) is the cache
// key, all zeros without any correction; area is the pipe's extent. Bad
// format for a level the negative does not have.
std::unique_ptr<wz_pipe> BuildPerspectiveSource(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                uint32 level, dng_digest16* key, dng_int_rect& area);

// The level's image under the settings' geometric corrections that move the
// picture (not the colour planes apart). Without any the image is the
// negative's own and nothing is owned; otherwise the owned image computes
// its warped cells on demand, shared through the stage result cache while
// one runs.
struct wz_perspective_image {
  std::unique_ptr<dng_image> fOwned;
  const dng_image* fImage = nullptr;
  dng_digest16 fKey;  // all zeros when unwarped
  dng_int_rect fArea;
  const dng_image& Image() const { return *fImage; }
};
wz_perspective_image MakePerspectiveImage(dng_host& host, wz_negative& negative, const wz_params& settings,
                                          uint32 level);
