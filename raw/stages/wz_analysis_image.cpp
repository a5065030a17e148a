/*
 * Copies a suitable pyramid level of a negative for measuring, and appends the stages that turn
 * such a copy into linear RGB. The plane count given to the second function picks its branches.
 */
#include "raw/stages/wz_analysis_image.h"

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_render_color.h"
#include "raw/pipe/wz_stage_gray.h"
#include "raw/stages/wz_block_reduce.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/stages/wz_stage_simple_tone.h"
#include "raw/stages/wz_tone_curve_family.h"

std::unique_ptr<dng_image> MakeAnalysisImage(dng_host& host, wz_negative& negative, uint32 size) {
  negative.PrepareForRender(host);
  const uint32 level = negative.PyramidLevelFor(size);
  const dng_image* source = negative.PyramidImage(level);
  if (!source) dng_throw_bad_format("analysis of a pyramid level the negative does not have");
  // A crop reaching past the level's image is cut to it, so the copy has source pixels everywhere.
  const dng_int_rect crop = dng_int_rect_intersection(negative.CropAreaForLevel(level), source->Bounds());
  if (crop.IsEmpty()) dng_throw_bad_format("analysis of an empty crop area");
  std::unique_ptr<dng_image> image = HostMakeImage(host, crop, source->Planes(), source->PixelType());
  // The new image's bounds are the crop itself, in the level's coordinates, so no offset is
  // needed.
  CopyImageWithOffsetToBounds(host, *source, *image, dng_int_point(0, 0));
  return image;
}

void AppendAnalysisCameraStages(dng_host& host, wz_pipe& pipe, wz_negative& negative, const wz_adjust_params& settings,
                                uint32 planes, wz_render_color_data& data) {
  if (planes == 1) AppendStage_GrayToRGB(host, pipe);
  if (planes != 4) AppendStage_InverseNegativeCurve(host, pipe, negative, false);
  if (planes == 3) AppendStage_ABCtoRGB(host, pipe, negative, settings, data);
  if (planes == 4) AppendStage_ABCDtoRGB(host, pipe, negative, settings, data);
  const real64 white[3] = {1.0, 1.0, 1.0};
  // The ramp comes last: with three or four planes, the camera stage has to split the tone
  // parameters before their channel blacks are read.
  AppendStage_Ramp(host, pipe, data.fTone.fChannelBlack, white);
}
