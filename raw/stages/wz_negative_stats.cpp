/*
 * Renders one pyramid level of a negative to log2 values through a pipe of stages and hands them
 * to wz_image_stats, either as one grey plane or plane by plane. Both paths undo the negative's
 * curve first, and both give the same NegativeBlackFloor to the log2 stage and to the statistics,
 * so the two agree on where black lies. The small epsilons of the exposure and tone stages derive
 * from that floor too. SetToneHeadrooms reads statistics already stored in the parameters, so
 * these must be filled in before it is called.
 */
#include "raw/stages/wz_negative_stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_render_color.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_tone_curve_family.h"
#include "raw/stages/wz_tone_params.h"

namespace {

const dng_image& LevelImage(wz_negative& negative, uint32 level) {
  const dng_image* image = negative.PyramidImage(level);
  if (!image) dng_throw_program_error("bad source in wz_image_stats");
  return *image;
}

}  // namespace

real64 NegativeBlackFloor(const wz_negative& negative, real64 estimate) {
  constexpr real64 kFloor = 1.0 / 4096.0;
  // The negated test also sends a NaN estimate to the fixed floor; std::clamp would pass it
  // through.
  if (negative.IsRendered() || !(estimate > 0.0)) return kFloor;
  return std::clamp(estimate, std::exp2(-120.0), kFloor);
}

real64 FlareFloor(real64 negativeBlackFloor) {
  // Seven stops below the black floor: 2^-12 gives 2^-19. The upper bound acts only on floors
  // above 2^-9.
  return std::clamp(negativeBlackFloor * std::exp2(-7.0), std::exp2(-120.0), std::exp2(-16.0));
}

real64 ExposureEpsilon(real64 negativeBlackFloor, const wz_tone_params& params) {
  const real64 flare = FlareFloor(negativeBlackFloor);
  // Dividing by the exposure gain keeps the epsilon at the same light level after the offset:
  // 2^-19 with an offset of +2 becomes 2^-21, while -4 would give 2^-15 and is held at 2^-16.
  const real64 scaled = params.fExposureOffset != 0.0 ? flare * std::exp2(-params.fExposureOffset) : flare;
  return std::clamp(scaled, std::exp2(-120.0), std::exp2(-16.0));
}

real64 ToneMapEpsilon(real64 negativeBlackFloor, const wz_tone_params& params) {
  // Starts from the black floor itself, not the flare floor: 2^-12 with an offset of +1 gives
  // 2^-13, and a negative offset stays at 2^-12.
  return std::clamp(negativeBlackFloor * std::exp2(-params.fExposureOffset), std::exp2(-120.0), std::exp2(-12.0));
}

void SetToneHeadrooms(wz_tone_params& params, const wz_negative& negative) {
  const real64 above = IsStage3Float(negative) ? params.fStats.fAll9999 : 0.0;
  // A NaN or infinite statistic counts as no headroom; clamping alone would keep the NaN and turn
  // infinity into 120 stops.
  params.fWhiteHeadroom = std::isfinite(above) ? std::clamp(above, 0.0, 120.0) : 0.0;
  // The exposure stage clips at white whatever the source held.
  params.fGreyHeadroom = 1.0;
}

std::unique_ptr<dng_image> MakeStatsSourceImage(dng_host& host, wz_negative& negative, uint32 level) {
  const dng_image& image = LevelImage(negative, level);
  std::unique_ptr<dng_image> result = host.MakeImage(image.Bounds(), 1, ttFloat);
  wz_pipe pipe;
  AppendStage_GetImage(pipe, image);
  AppendStage_InverseNegativeCurve(host, pipe, negative, false);
  if (image.Planes() > 1) {
    // Grey through the camera stage of the default settings; no local
    // corrections reach statistics.
    wz_adjust_params settings;
    // The defaults must be filled in before the colour data is constructed from them.
    negative.DefaultAdjustParams(settings);
    wz_render_color_data data(settings, negative);
    if (image.Planes() == 4)
      AppendStage_ABCDtoRGB(host, pipe, negative, settings, data);
    else
      AppendStage_ABCtoRGB(host, pipe, negative, settings, data);
    AppendStage_RGBToGrayExposure(host, pipe, data);
  }
  // The logarithm follows the colour stages, which need linear light, and by now a single plane is
  // left.
  AppendStage_LinearToLog2(pipe, 1, NegativeBlackFloor(negative));
  AppendStage_PutImage(pipe, *result);
  pipe.PrepareAndRun(host, image.Bounds(), image.PixelType() == ttFloat ? wz_buffer_32 : wz_buffer_16, wz_buffer_32);
  return result;
}

wz_image_stats BuildStatsForNegative(dng_host& host, wz_negative& negative, uint32 level) {
  const std::unique_ptr<dng_image> source = MakeStatsSourceImage(host, negative, level);
  wz_image_stats stats;
  stats.Build(host, *source, NegativeBlackFloor(negative));
  return stats;
}

uint32 BuildStatsPerPlane(dng_host& host, wz_negative& negative, uint32 level, wz_image_stats records[4]) {
  try {
    for (uint32 i = 0; i < 4; ++i) records[i].Reset();
    const dng_image& image = LevelImage(negative, level);
    // Planes past the fourth are left out, as there are four records; with three planes,
    // records[3] stays reset.
    const uint32 planes = std::min(image.Planes(), 4u);
    std::unique_ptr<dng_image> logs = host.MakeImage(image.Bounds(), planes, ttFloat);
    wz_pipe pipe;
    AppendStage_GetImage(pipe, image);
    AppendStage_InverseNegativeCurve(host, pipe, negative, false);
    AppendStage_LinearToLog2(pipe, planes, NegativeBlackFloor(negative));
    AppendStage_PutImage(pipe, *logs);
    pipe.PrepareAndRun(host, image.Bounds(), wz_buffer_32);
    dng_pixel_buffer buffer;
    // The block is held until the samples have been copied out, since the buffer only points at
    // its memory.
    const auto block = MakeBufferForImage(buffer, host, *logs, logs->Bounds());
    logs->Get(buffer);
    const real32* samples = static_cast<const real32*>(buffer.fData);
    // Planes lie one after another, so with a plane step of 5000 plane 2 is samples 10000 to
    // 14999. An interleaved layout would mix the planes.
    const size_t count = size_t(buffer.fPlaneStep);
    for (uint32 p = 0; p < planes; ++p)
      records[p].BuildFromSamples(std::vector<real32>(samples + p * count, samples + (p + 1) * count),
                                  NegativeBlackFloor(negative), &host);
    return planes;
  } catch (...) {
    // Earlier planes may already be built when a later one fails, so all four are cleared before
    // the same exception goes on.
    for (uint32 i = 0; i < 4; ++i) records[i].Reset();
    throw;
  }
}
