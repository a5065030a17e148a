/*
 * Lays ready-made retouch patches over a render. The constructor reads sample type and plane count
 * from the negative's stage 3 image and has the negative prepare the spots and the key list. The
 * process methods then only ask the cache to copy what those keys name into the tile, at the
 * stage's level.
 */
#include "raw/local/wz_stage_copy_in_retouch.h"

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"

wz_stage_copy_in_retouch::wz_stage_copy_in_retouch(dng_host& host, wz_negative& negative, const wz_retouch_list& spots,
                                                   uint32 level)
    : fCache(wz_retouch_cache::Instance()), fSpots(spots), fLevel(level) {
  if (!fCache) dng_throw_program_error("retouch stage without the retouch cache");
  const dng_image* stage3 = negative.Stage3Image();
  if (!stage3) dng_throw_bad_format("retouch of a negative without an image");
  // One sample width is offered, the image's own: float images go through Process_32, others
  // through Process_16.
  const bool isFloat = stage3->PixelType() == ttFloat;
  fSupports16 = !isFloat;
  fSupports32 = isFloat;
  // The patches hold the image's own unsigned samples.
  fSupportsSigned16 = false;
  fSupportsUnsigned16 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = stage3->Planes();
  negative.PrepareRetouch(host, fSpots, fKeys);
}

void wz_stage_copy_in_retouch::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) {
  fCache->CopyIntoBuffer(buffer.fBuffer, dstArea, fKeys, fLevel);
}

void wz_stage_copy_in_retouch::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) {
  fCache->CopyIntoBuffer(buffer.fBuffer, dstArea, fKeys, fLevel);
}

void AppendStage_CopyInRetouch(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_params& settings,
                               uint32 level) {
  // The cache is tested here because the constructor throws without one, while a render can go on
  // unretouched.
  if (settings.fAdjust.fRetouch.IsEmpty() || !wz_retouch_cache::Instance()) return;
  const wz_retouch_list spots = settings.fAdjust.fRetouch.List();
  if (spots.IsEmpty()) return;
  pipe.AppendStage(new wz_stage_copy_in_retouch(host, negative, spots, level), true);
}
