#include "raw/local/wz_color_mask_level_image.h"

#include "dng/files/dng_color_spec.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_cache_stage.h"
#include "raw/pipe/wz_color_mask_data.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_lab.h"
#include "raw/pipe/wz_stage_tone.h"

namespace {

void PrintWord(dng_md5_printer& printer, uint32 v) {
  const uint8 b[4] = {uint8(v), uint8(v >> 8), uint8(v >> 16), uint8(v >> 24)};
  printer.Process(b, 4);
}

// Keeps this kind of key apart from every other kind in the shared cache.
constexpr uint32 kColorMaskLevelKind = 0x494c4d43;  // "CMLI"

}  // namespace

std::unique_ptr<wz_cache_image> MakeColorMaskLevelImage(dng_host& host, wz_negative& negative,
                                                        const wz_params& settings, uint32 level,
                                                        dng_digest16& fingerprint, dng_int_rect& bounds) {
  const dng_image* image = negative.PyramidImage(level);
  if (!image) dng_throw_program_error("colour mask level the negative does not hold");
  const uint32 planes = image->Planes();
  auto pipe = std::make_unique<wz_pipe>();
  AppendStage_GetImage(*pipe, *image);
  // Spot removal and the geometric transform do not reach the level images
  // yet, so their source fingerprint is all zero.
  const dng_digest16 source;
  bounds = image->Bounds();
  uint32 outPlanes = 1;
  if (planes == 1) {
    AppendStage_1dTable(host, *pipe, wz_encode_lab_gamma(), 1);
  } else {
    const std::unique_ptr<dng_color_spec> spec = negative.MakeColorSpec(host, settings.fAdjust);
    dng_matrix calibration(3, 3);
    for (uint32 i = 0; i < 3; ++i) calibration[i][i] = 1.0;
    wz_color_mask_pipe(*pipe, host, negative, spec.get(), calibration, planes, 0.0);
    outPlanes = 3;
  }
  negative.ComputeRawDataUniqueID(host);
  dng_md5_printer printer;
  PrintWord(printer, kColorMaskLevelKind);
  for (int32 edge : {bounds.t, bounds.l, bounds.b, bounds.r}) PrintWord(printer, uint32(edge));
  printer.Process(negative.RawDataUniqueID().data, 16);
  printer.Process(source.data, 16);
  fingerprint = printer.Result();
  return wz_make_cache_image(host, std::move(pipe), bounds, ttShort, outPlanes, fingerprint, int32(level), 34, 0);
}
