#include "raw/stages/wz_analysis_image.h"

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "raw/input/wz_negative.h"
#include "raw/stages/wz_block_reduce.h"
#include "raw/stages/wz_image_stats.h"

std::unique_ptr<dng_image> MakeAnalysisImage(dng_host& host, wz_negative& negative, uint32 size) {
  negative.PrepareForRender(host);
  const uint32 level = negative.PyramidLevelFor(size);
  const dng_image* source = negative.PyramidImage(level);
  if (!source) dng_throw_bad_format("analysis of a pyramid level the negative does not have");
  const dng_int_rect crop = dng_int_rect_intersection(negative.CropAreaForLevel(level), source->Bounds());
  if (crop.IsEmpty()) dng_throw_bad_format("analysis of an empty crop area");
  std::unique_ptr<dng_image> image = HostMakeImage(host, crop, source->Planes(), source->PixelType());
  CopyImageWithOffsetToBounds(host, *source, *image, dng_int_point(0, 0));
  return image;
}
