#include "raw/local/wz_local_render_context.h"

#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/local/wz_retouch_area.h"
#include "raw/stages/wz_geometry_transform.h"
#include "raw/stages/wz_warp_transform.h"

wz_local_render_context::wz_local_render_context(const dng_int_rect& bounds, real64 aspect, uint32 level,
                                                 const wz_warp_transform* transform, const wz_retouch_list* spots)
    : fLevel(level), fBounds(bounds), fAspect(aspect), fTransform(transform) {
  Finish(spots);
}

wz_local_render_context::wz_local_render_context(wz_negative& negative, const wz_params* settings,
                                                 const wz_warp_transform* transform, uint32 level)
    : fLevel(level),
      fBounds(negative.GetPyramidLevelBounds(level)),
      fAspect(negative.AspectRatio()),
      fTransform(transform) {
  if (!settings) return;
  if (!fTransform) {
    fOwnedTransform = MakeWarpTransform(negative, *settings, true);
    fTransform = fOwnedTransform.get();
  }
  // The list the settings' spots make fingerprints what their renders
  // depend on.
  const wz_retouch_list spots = settings->fAdjust.fRetouch.List();
  Finish(&spots);
}

wz_local_render_context::~wz_local_render_context() = default;

void wz_local_render_context::Finish(const wz_retouch_list* spots) {
  if (!spots) return;
  fFingerprint = spots->Fingerprint();
  if (fTransform) {
    const dng_digest16 t = fTransform->Fingerprint();
    for (int i = 0; i < 16; ++i) fFingerprint.data[i] ^= t.data[i];
  }
}

dng_point_real64 wz_local_render_context::MapPoint(const dng_point_real64& p) const {
  const dng_point_real64 q = fTransform ? fTransform->SrcToDst(p) : p;
  return dng_point_real64(fBounds.t + (real64(fBounds.b) - fBounds.t) * q.v,
                          fBounds.l + (real64(fBounds.r) - fBounds.l) * q.h);
}

wz_ellipse wz_local_render_context::DabEllipse(const dng_point_real64& center, real64 radius) const {
  dng_point_real64 c = center;
  real64 r = radius;
  if (fTransform) fTransform->MapCircle(center.v, center.h, radius, c, r);
  wz_ellipse e;
  e.SetFromNormalized(c, r, fBounds, fAspect);
  return e;
}
