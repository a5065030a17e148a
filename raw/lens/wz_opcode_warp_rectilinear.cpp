/*
 * Pulls the image through a three-stage pipe: a reader of the old image, the radial warp and a
 * writer into a newly made image of the same bounds, planes and pixel type. The stages are local
 * objects that the pipe refers to, so the run has to finish before this method returns.
 */
#include "raw/lens/wz_opcode_warp_rectilinear.h"

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/lens/wz_stage_radial_warp.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"

void wz_opcode_WarpRectilinear::Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) {
  if (!fWarpParams.IsTanNOP()) {
    dng_opcode_WarpRectilinear::Apply(host, negative, image);
    return;
  }
  const dng_int_rect bounds = image->Bounds();
  wz_stage_get_image source(*image);
  // The warp stage takes ownership of its parameters and changes them, so it gets a clone and the
  // opcode can be applied again.
  std::unique_ptr<dng_warp_params> params = fWarpParams.Clone();
  wz_stage_radial_warp warp(bounds, image->Planes(), negative, params);
  // The image being corrected decides: it need not be the negative's
  // stage-3 image yet, and a float image must not pass through 16 bits.
  const bool isFloat = image->PixelType() == ttFloat;
  warp.SetFloatProcessing(isFloat);
  warp.Initialize(host);
  std::unique_ptr<dng_image> result = host.MakeImage(bounds, image->Planes(), image->PixelType());
  wz_stage_put_image sink(result.get(), true);
  wz_pipe pipe;
  pipe.AppendStage(&source, false);
  pipe.AppendStage(&warp, false);
  pipe.AppendStage(&sink, false);
  pipe.PrepareAndRun(host, bounds, isFloat ? wz_buffer_32 : wz_buffer_16, wz_buffer_none);
  image = std::move(result);
}
