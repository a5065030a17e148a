#include "raw/pipe/wz_render_image.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_render.h"
#include "raw/pipe/wz_render_geometry.h"
#include "raw/pipe/wz_stage_image.h"

std::unique_ptr<dng_image> wz_render_to_new_image_at_crop_size(dng_host& host, wz_negative& negative,
                                                               const wz_params& settings) {
  return wz_render_to_new_image_of_size(host, negative, settings, negative.CropSize(settings), 0);
}

std::unique_ptr<dng_image> wz_render_to_new_image_of_size(dng_host& host, wz_negative& negative,
                                                          const wz_params& settings, const dng_int_point& size,
                                                          uint32 level) {
  return wz_render_to_new_image(host, negative, settings, size, dng_int_rect(0, 0, size.v, size.h), level);
}

std::unique_ptr<dng_image> wz_render_to_new_image(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                  const dng_int_point& size, const dng_int_rect& area, uint32 level) {
  if (size.v <= 0 || size.h <= 0 || area.IsEmpty()) dng_throw_bad_format("render into an image without pixels");
  negative.PrepareForRender(host);
  wz_render_check_output_size(negative, size, size);
  const uint32 planes = wz_render_output_planes(settings);
  const uint32 pixelType = settings.fOutput.fBitDepth == 16 ? ttShort : ttByte;
  std::unique_ptr<dng_image> image = host.MakeImage(area, planes, pixelType);
  wz_stage_put_image put(image.get(), true);
  wz_render_to_stage(host, put, negative, settings, size, area, level);
  return image;
}

void wz_render_to_stage(dng_host& host, wz_pipe_stage& destination, wz_negative& negative, const wz_params& settings,
                        const dng_int_point& size, const dng_int_rect& area, uint32 level) {
  dng_matrix matrix = dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  // A crop the settings do not switch on is no crop, as for the crop size.
  if (settings.fCrop.fHasCrop && settings.fCrop.IsValid())
    matrix = settings.fCrop.UnitCropMatrix(negative.AspectRatio());
  wz_render render(negative, destination);
  wz_render_setup_record r;
  r.fHost = &host;
  r.fSettings = &settings;
  r.fFullSize = size;
  r.fDestinationSize = size;
  r.fDestinationArea = area;
  r.fLevel = level;
  r.fMatrix = &matrix;
  render.Setup(r);
  render.Run(host, area);
}

std::unique_ptr<dng_image> wz_render_negative_at_size(dng_host& host, wz_negative& negative, const wz_params& settings,
                                                      uint32 size, real64 scale, bool fullQuality) {
  const wz_sized_render_plan plan = wz_plan_render_at_size(negative, settings, size, scale, fullQuality);
  // The output at the requested longer side, in the crop's proportions (the
  // scale only chooses the level).
  const dng_int_point crop = negative.CropSize(plan.fSettings);
  const real64 k = real64(size) / std::max(crop.v, crop.h);
  const dng_int_point out(std::max(1, int32(crop.v * k + 0.5)), std::max(1, int32(crop.h * k + 0.5)));
  return wz_render_to_new_image_of_size(host, negative, plan.fSettings, out, plan.fLevel);
}

void wz_render_negative_at_size(dng_host& host, wz_pipe_stage& destination, wz_negative& negative,
                                const wz_params& settings, const dng_int_point& size, real64 scale, bool fullQuality) {
  if (size.v <= 0 || size.h <= 0) dng_throw_bad_format("render into an image without pixels");
  const wz_sized_render_plan plan =
      wz_plan_render_at_size(negative, settings, uint32(std::max(size.v, size.h)), scale, fullQuality);
  wz_render_to_stage(host, destination, negative, plan.fSettings, size, dng_int_rect(0, 0, size.v, size.h),
                     plan.fLevel);
}
