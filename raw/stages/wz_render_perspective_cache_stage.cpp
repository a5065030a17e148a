/*
 * Supplies a pyramid level of the negative with the settings' warp applied, as a pipe that can end
 * in a cache stage or as a whole image. BuildPerspectiveSource picks the source pixels, brings in
 * the retouch spots and appends the warp; MakePerspectiveImage warps the level's image directly.
 * Appending the warp also yields its key and area, which go into the digest the result is cached
 * under, so the key can only be made afterwards.
 */
#include "raw/stages/wz_render_perspective_cache_stage.h"

#include <cstdio>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "raw/input/wz_lens_profile_settings.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/local/wz_retouch_area.h"
#include "raw/local/wz_retouch_cache.h"
#include "raw/local/wz_stage_copy_in_retouch.h"
#include "raw/pipe/wz_bayer_apart.h"
#include "raw/pipe/wz_engine_locks.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_result_cache.h"
#include "raw/stages/wz_geometry_transform.h"
#include "raw/stages/wz_stage_warp.h"
#include "raw/stages/wz_warp_transform.h"

namespace {

const dng_image& PerspectiveLevelImage(wz_negative& negative, uint32 level) {
  const dng_image* image = negative.PyramidImage(level);
  // Both entry points dereference the level's image at once, so a missing level ends here as an
  // exception.
  if (!image) dng_throw_bad_format("render of a pyramid level the negative does not have");
  return *image;
}

// Reads an image it shares with its maker, which never redraws a copy
// still held.
class retouched_source_stage final : public wz_stage_get_image {
 public:
  explicit retouched_source_stage(std::shared_ptr<const dng_image> image)
      : wz_stage_get_image(*image), fHeld(std::move(image)) {}

 private:
  std::shared_ptr<const dng_image> fHeld;
};

}  // namespace

dng_digest16 PerspectiveStageKey(dng_host& host, wz_negative& negative, const wz_params& settings,
                                 const dng_int_rect& area, const dng_digest16& warpKey) {
  // Each key function keeps a kind of its own, taken once on first use, so that equal inputs do
  // not make one kind of cached result pass for another.
  static const uint32 kind = wz_cache_kind_identifier();
  dng_md5_printer md5 = wz_cache_key_start(kind, host, negative, area);
  md5.Process(settings.fAdjust.fRetouch.Digest().data, 16);
  md5.Process(warpKey.data, 16);
  return md5.Result();
}

dng_digest16 LocalSourceKey(dng_host& host, wz_negative& negative, const dng_int_rect& area,
                            const dng_digest16& warpKey) {
  static const uint32 kind = wz_cache_kind_identifier();
  dng_md5_printer md5 = wz_cache_key_start(kind, host, negative, area);
  // Neither the settings nor the retouch spots enter this key directly; only what the warp key
  // carries tells two settings apart.
  md5.Process(warpKey.data, 16);
  return md5.Result();
}

dng_digest16 PerspectiveImageKey(dng_host& host, wz_negative& negative, const wz_params& settings,
                                 const dng_int_rect& area, const dng_digest16& warpKey) {
  static const uint32 kind = wz_cache_kind_identifier();
  dng_md5_printer md5 = wz_cache_key_start(kind, host, negative, area);
  // Versions that develop alike share their cached pixels.
  char version[48];
  const int n = std::snprintf(version, sizeof version, "%s %u", "ProcessVersion",
                              unsigned(wz_process_version::Normalized(settings.fAdjust.fProcessVersion.Code())));
  // The text is 15 characters plus at most 10 digits, so it fits the 48 bytes and n is the length
  // really written.
  md5.Process(version, uint32(n));
  md5.Process(settings.fAdjust.fRetouch.Digest().data, 16);
  md5.Process(warpKey.data, 16);
  return md5.Result();
}

wz_render_perspective_cache_stage::wz_render_perspective_cache_stage(
    dng_host& host, wz_negative& negative, const wz_params& settings, std::unique_ptr<wz_pipe> subPipe,
    const dng_int_rect& area, uint32 pixelType, uint32 planes, const dng_digest16& warpKey, uint32 level)
    : wz_cache_stage(host.Allocator(), int32(level), std::move(subPipe), area, pixelType, planes,
                     wz_lock_level_cache_stage_inner, 0),
      fKey(PerspectiveStageKey(host, negative, settings, area, warpKey)) {}

std::unique_ptr<wz_pipe> BuildPerspectiveSource(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                uint32 level, dng_digest16* key, dng_int_rect& area) {
  const dng_image& image = PerspectiveLevelImage(negative, level);
  auto pipe = std::make_unique<wz_pipe>();
  area = image.Bounds();
  // A Bayer picture whose lens profile moves red and blue starts from red
  // and blue where the lens put them; its retouch spots are copied in.
  std::unique_ptr<wz_warp_transform> warp = MakeWarpTransform(host, negative, settings, false);
  // Below full size, where the profile is all that moves red and blue, they
  // are laid on green at full size and the warp moves the planes alike.
  std::unique_ptr<wz_warp_transform> together;
  bool onGreen = false;
  if (level > 0 && negative.BayerOrigin() && settings.fAdjust.fLensProfile.ChromaticAberrationScale() > 0) {
    wz_params still = settings;
    wz_lens_profile_settings& lens = still.fAdjust.fLensProfile;
    (lens.fSetup == wz_lens_profile_settings::kCustom ? lens.fCustom : lens.fResolved).fAmount[1] = 0;
    // A trial without the profile's red and blue shift, made on a copy of the settings. If what
    // remains treats the planes alike, or nothing remains, the profile was the only thing moving
    // them apart.
    together = MakeWarpTransform(host, negative, still, false);
    onGreen = !together || !together->IsPlaneDependent();
  }
  dng_digest16 apartKey;
  std::shared_ptr<const dng_image> apart = wz_apart_bayer_source(host, negative, settings, level, apartKey, onGreen);
  const bool fromApart = apart != nullptr;
  // The simpler warp is right only for pixels already laid on green. When no such source came
  // back, the first warp stays in force and moves the planes itself.
  if (fromApart && onGreen) warp = std::move(together);
  // The settings' retouch spots join right after the read; they key the
  // cached result as well. Other full-size reads take the negative's
  // retouched copy, which a spot edit redraws only where the result changes.
  std::shared_ptr<const dng_image> retouched;
  if (!fromApart && level == 0 && !settings.fAdjust.fRetouch.IsEmpty() && wz_retouch_cache::Instance()) {
    // A null result is no failure: the read then falls through to the plain image with the spots
    // copied in.
    const wz_retouch_list spots = settings.fAdjust.fRetouch.List();
    if (!spots.IsEmpty()) retouched = negative.RetouchedStage3Image(host, spots);
  }
  if (retouched) {
    // This copy already contains the spots, so the copy-in step belongs to the other branch alone.
    pipe->AppendStage(new retouched_source_stage(std::move(retouched)), true);
  } else {
    if (apart) {
      pipe->AppendStage(new retouched_source_stage(std::move(apart)), true);
    } else {
      pipe->AppendStage(new wz_stage_get_image(image), true);
    }
    AppendStage_CopyInRetouch(host, *pipe, negative, settings, level);
  }
  // Counted after the read and the retouching, so a higher count later means that the warp added
  // something.
  const uint32 before = pipe->StageCount();
  dng_digest16 warpKey;
  dng_int_rect warped = area;
  AppendStage_Warp(host, *pipe, std::move(warp), area, negative.CropAreaForLevel(level), image.Planes(), true, false,
                   &warpKey, &warped);
  // Pixels from the separate source differ from the level's own image under the same warp, so its
  // key is folded in to keep their cached results apart.
  if (fromApart) {
    dng_md5_printer md5;
    md5.Process(warpKey.data, 16);
    md5.Process(apartKey.data, 16);
    warpKey = md5.Result();
  }
  // With no warp and an ordinary source there is nothing worth a cache stage here; the empty key
  // says so. A separate source goes on to be cached even without a warp.
  if (pipe->StageCount() == before && !fromApart) {
    if (key) *key = dng_digest16();
    return pipe;
  }
  // The caller still gets a key for the result, though no cache stage is built.
  if (!settings.fAllowCaching || settings.fBypass) {
    if (key) *key = PerspectiveStageKey(host, negative, settings, warped, warpKey);
    return pipe;
  }
  auto stage = std::make_unique<wz_render_perspective_cache_stage>(host, negative, settings, std::move(pipe), warped,
                                                                   image.PixelType(), image.Planes(), warpKey, level);
  // The key has to be read before release() empties the pointer and hands the stage to the pipe.
  // The caller's area changes only on this path, to the area the cache stage covers.
  if (key) *key = stage->CacheKey();
  area = warped;
  auto cached = std::make_unique<wz_pipe>();
  cached->AppendStage(stage.release(), true);
  return cached;
}

wz_perspective_image MakePerspectiveImage(dng_host& host, wz_negative& negative, const wz_params& settings,
                                          uint32 level) {
  wz_perspective_image result;
  const dng_image& image = PerspectiveLevelImage(negative, level);
  result.fImage = &image;
  result.fArea = image.Bounds();
  std::unique_ptr<wz_warp_transform> transform = MakeWarpTransform(host, negative, settings, true);
  // Without a transform the result refers to the negative's own image, with nothing owned and no
  // key set.
  if (!transform) return result;
  const dng_int_rect reference = negative.CropAreaForLevel(level);
  if (!wz_stage_result_cache_get()) {
    // Nothing to share the cells through: the level is warped whole.
    result.fOwned = WarpImage(*transform, host, image, reference, true, true);
    result.fKey = PerspectiveImageKey(host, negative, settings, result.fArea, transform->Fingerprint());
  } else {
    auto pipe = std::make_unique<wz_pipe>();
    pipe->AppendStage(new wz_stage_get_image(image), true);
    dng_digest16 warpKey;
    dng_int_rect warped = result.fArea;
    AppendStage_Warp(host, *pipe, std::move(transform), result.fArea, reference, image.Planes(), true, true, &warpKey,
                     &warped);
    // The transform was moved into the pipe above, so the key uses the warp key that came back;
    // the uncached branch still has the transform and asks it for its fingerprint.
    result.fKey = PerspectiveImageKey(host, negative, settings, warped, warpKey);
    result.fOwned = wz_make_cache_image(host, std::move(pipe), result.fArea, image.PixelType(), image.Planes(),
                                        result.fKey, int32(level), wz_lock_level_perspective_image, 0);
  }
  // Points into what fOwned holds, so the image is valid only while that owner lives.
  result.fImage = result.fOwned.get();
  return result;
}
