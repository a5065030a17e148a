#include "raw/stages/wz_tone_map_mask.h"

#include <algorithm>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_render_color.h"
#include "raw/pipe/wz_stage_gray.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_negative_stats.h"
#include "raw/stages/wz_settings_subset.h"
#include "raw/stages/wz_tone_curve_family.h"
#include "raw/stages/wz_white_balance.h"

std::unique_ptr<dng_image> MakeGrayLogImage(const wz_adjust_params& settings, dng_host& host, wz_negative& negative,
                                            uint32 level) {
  const dng_image* source = negative.PyramidImage(level);
  if (!source) dng_throw_program_error("cannot get source image in MakeGrayLogImage");
  const dng_image& image = *source;
  std::unique_ptr<dng_image> result = HostMakeImage(host, image.Bounds(), 1, ttFloat);

  // The mask must not follow the user's colour or tone choices, only the
  // noise reduction that changes what counts as detail.
  wz_adjust_params render;
  negative.DefaultAdjustParams(render);
  render.fWhiteBalance.fMode = wz_wb_custom;
  wz_white_xy_to_settings(dng_xy_coordinate_D50(), negative.IsRendered(), render.fWhiteBalance.fTemperature,
                          render.fWhiteBalance.fTint);
  wz_settings_subset noise;
  noise.Clear();
  noise.Set(wz_settings_subset::kLuminanceNoiseReduction);
  noise.Set(wz_settings_subset::kColorNoiseReduction);
  noise.CopySelected(settings, render);
  wz_render_color_data data(render, negative);

  wz_pipe pipe;
  AppendStage_GetImage(pipe, image);
  AppendStage_InverseNegativeCurve(host, pipe, negative, false);
  if (image.Planes() == 1)
    AppendStage_GrayToRGB(host, pipe);
  else if (image.Planes() == 4)
    AppendStage_ABCDtoRGB(host, pipe, negative, render, data);
  else
    AppendStage_ABCtoRGB(host, pipe, negative, render, data);
  // The denoise stages of the render join here once they exist.
  AppendStage_RGBToGrayExposure(host, pipe, data);
  AppendStage_LinearToLog2(pipe, 1, NegativeBlackFloor(negative));
  AppendStage_PutImage(pipe, *result);
  pipe.PrepareAndRun(host, image.Bounds(), ImagePipeDepth(image), wz_buffer_32);
  return result;
}

wz_stage_BuildDeltaMask::wz_stage_BuildDeltaMask(const wz_image_stats& logStats, const wz_image_stats& filteredStats)
    : fLogStats(logStats), fFilteredStats(filteredStats) {
  fSupports32 = true;
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = 1;
}

void wz_stage_BuildDeltaMask::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  const real32 d = real32(fLogStats.fPerceptualMean) - real32(fFilteredStats.fPerceptualMean);
  dng_pixel_buffer& b = buffer.fBuffer;
  for (int32 r = area.t; r < area.b; ++r) {
    real32* log = b.DirtyPixel_T<real32>(r, area.l, 0);
    const real32* filtered = b.ConstPixel_T<real32>(r, area.l, 1);
    for (uint32 c = 0; c < area.Width(); ++c) {
      const real32 v = (d + filtered[c]) - log[c];
      log[c] = v > 4.0f ? 4.0f : v;
    }
  }
}

std::unique_ptr<dng_image> BuildDeltaMaskImage(const dng_image& filtered, const dng_image& grayLog, dng_host& host,
                                               const wz_image_stats& logStats, const wz_image_stats& filteredStats) {
  if (filtered.Planes() != 1 || grayLog.Planes() != 1 || filtered.Bounds() != grayLog.Bounds())
    dng_throw_program_error("the delta mask needs two one-plane images of the same bounds");
  std::unique_ptr<dng_image> mask = MakeImageLike(host, filtered);
  wz_pipe pipe;
  AppendStage_GetTwoImages(pipe, grayLog, filtered);
  pipe.AppendStage(new wz_stage_BuildDeltaMask(logStats, filteredStats), true);
  AppendStage_PutImage(pipe, *mask);
  pipe.PrepareAndRun(host, filtered.Bounds(), 2);
  return mask;
}

void ShiftToneMapStats(const wz_image_stats& logStats, wz_image_stats& s) {
  const real64 shift = logStats.fPerceptualMean - s.fPerceptualMean;
  for (real64* v :
       {&s.fMean, &s.fPerceptualMean, &s.fMin, &s.fAll0001, &s.fAll005, &s.fAll01, &s.fMedian, &s.fAll99, &s.fAll995,
        &s.fAll9999, &s.fMax, &s.fKeptMin, &s.fP0001, &s.fP005, &s.fP01, &s.fP99, &s.fP995, &s.fP9999, &s.fKeptMax})
    *v += shift;
}
