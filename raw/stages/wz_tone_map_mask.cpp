/*
 * Builds the mask for tone mapping: how far a smoothed log2 grey picture lies above the unsmoothed
 * one at each pixel. BuildToneMapMask drives the work. It renders the grey log image from one
 * pyramid level, measures it, filters it with a sigma derived from those statistics, measures the
 * result and subtracts. Both sets of statistics go back to the caller, the filtered set shifted so
 * that the perceptual means agree.
 */
#include "raw/stages/wz_tone_map_mask.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_piecewise_linear.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/local/wz_stage_copy_in_retouch.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_render_color.h"
#include "raw/pipe/wz_render_geometry.h"
#include "raw/pipe/wz_stage_gray.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/stages/wz_denoise_params.h"
#include "raw/stages/wz_negative_stats.h"
#include "raw/stages/wz_settings_subset.h"
#include "raw/stages/wz_tone_curve_family.h"
#include "raw/stages/wz_white_balance.h"

// Renders the level with the negative's default settings through one pipe whose stages run in the
// order they are appended. It throws when the negative has no image for the level.
std::unique_ptr<dng_image> MakeGrayLogImage(const wz_adjust_params& settings, dng_host& host, wz_negative& negative,
                                            uint32 level) {
  const dng_image* source = negative.PyramidImage(level);
  if (!source) dng_throw_program_error("cannot get source image in MakeGrayLogImage");
  const dng_image& image = *source;
  // Float, because log2 values are negative for anything below 1.
  std::unique_ptr<dng_image> result = HostMakeImage(host, image.Bounds(), 1, ttFloat);

  // The mask must not follow the user's colour or tone choices, only the
  // noise reduction that changes what counts as detail.
  wz_adjust_params render;
  negative.DefaultAdjustParams(render);
  // A fixed D50 white replaces the user's white balance, so changing that leaves the mask alone.
  render.fWhiteBalance.fMode = wz_wb_custom;
  wz_white_xy_to_settings(dng_xy_coordinate_D50(), negative.IsRendered(), render.fWhiteBalance.fTemperature,
                          render.fWhiteBalance.fTint);
  wz_settings_subset noise;
  noise.Clear();
  noise.Set(wz_settings_subset::kLuminanceNoiseReduction);
  noise.Set(wz_settings_subset::kColorNoiseReduction);
  // Only the two groups set above are taken from the user's settings; the rest of render stays at
  // the defaults.
  noise.CopySelected(settings, render);
  wz_render_color_data data(render, negative);

  wz_pipe pipe;
  AppendStage_GetImage(pipe, image);
  // Healed spots are no detail of the picture the mask follows.
  {
    wz_params spots;
    spots.fAdjust.fRetouch = settings.fRetouch;
    AppendStage_CopyInRetouch(host, pipe, negative, spots, level);
  }
  // The negative's own curve is undone before the colour conversion, which would otherwise work on
  // curved values.
  AppendStage_InverseNegativeCurve(host, pipe, negative, false);
  if (image.Planes() == 1)
    AppendStage_GrayToRGB(host, pipe);
  else if (image.Planes() == 4)
    AppendStage_ABCDtoRGB(host, pipe, negative, render, data);
  else
    AppendStage_ABCtoRGB(host, pipe, negative, render, data);
  {
    // The render's noise reduction, so that removed noise is no detail.
    wz_params denoise;
    denoise.fAdjust = render;
    wz_denoise_request request;
    // Level 2 gives a scale of 0.25. The cast comes before the minus sign because negating the
    // unsigned level would wrap.
    request.fScale = std::ldexp(1.0, -int32(level));
    // The mask is kept for every render of the level, so no one render's
    // settings decide it.
    request.fFullResolution = wz_full_resolution(true, negative, level);
    request.fLevel = level;
    AppendDenoiseStages(host, pipe, negative, denoise, request, std::exp2(-data.fTone.fExposure),
                        DenoiseCameraToRendering(host, negative, render));
  }
  AppendStage_RGBToGrayExposure(host, pipe, data);
  // Comes last, after the reduction to one plane. The black floor is the same one BuildToneMapMask
  // passes to the statistics and the filter parameters; the two have to agree.
  AppendStage_LinearToLog2(pipe, 1, NegativeBlackFloor(negative));
  AppendStage_PutImage(pipe, *result);
  pipe.PrepareAndRun(host, image.Bounds(), ImagePipeDepth(image), wz_buffer_32);
  return result;
}

wz_stage_BuildDeltaMask::wz_stage_BuildDeltaMask(const wz_image_stats& logStats, const wz_image_stats& filteredStats)
    : fLogStats(logStats), fFilteredStats(filteredStats) {
  fSupports32 = true;
  // Log differences can be negative or above 1, so the output must not be limited to 0..1.
  fRangeMode = wz_range_any_in_unbounded_out;
  fInPlace = true;
  fDstPlanes = 1;
}

void wz_stage_BuildDeltaMask::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& area) {
  // Cancels the overall level change caused by filtering. With means of -3 and -3.5, d is 0.5; a
  // filtered -4 over a log value of -6 then gives 2.5.
  const real32 d = real32(fLogStats.fPerceptualMean) - real32(fFilteredStats.fPerceptualMean);
  dng_pixel_buffer& b = buffer.fBuffer;
  for (int32 r = area.t; r < area.b; ++r) {
    real32* log = b.DirtyPixel_T<real32>(r, area.l, 0);
    const real32* filtered = b.ConstPixel_T<real32>(r, area.l, 1);
    for (uint32 c = 0; c < area.Width(); ++c) {
      const real32 v = (d + filtered[c]) - log[c];
      // Capped at four stops, a factor of 16, upwards only; negative values stay as they are.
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
  // The order fixes the planes: Process_32 expects the log image in plane 0, which it overwrites,
  // and the filtered one in plane 1.
  AppendStage_GetTwoImages(pipe, grayLog, filtered);
  pipe.AppendStage(new wz_stage_BuildDeltaMask(logStats, filteredStats), true);
  AppendStage_PutImage(pipe, *mask);
  pipe.PrepareAndRun(host, filtered.Bounds(), 2);
  return mask;
}

void ShiftToneMapStats(const wz_image_stats& logStats, wz_image_stats& s) {
  // Means of -3 and -3.5 raise the levels in s by 0.5; logStats is left unchanged.
  ShiftStatsLevels(s, logStats.fPerceptualMean - s.fPerceptualMean);
}

// Adding in log2 scales the linear levels by 2^shift, and distances between shifted levels stay
// the same. A statistic that is a level has to be in this list, or it falls out of step with the
// others.
void ShiftStatsLevels(wz_image_stats& s, real64 shift) {
  for (real64* v :
       {&s.fMean, &s.fPerceptualMean, &s.fMin, &s.fAll0001, &s.fAll005, &s.fAll01, &s.fMedian, &s.fAll99, &s.fAll995,
        &s.fAll9999, &s.fMax, &s.fKeptMin, &s.fP0001, &s.fP005, &s.fP01, &s.fP99, &s.fP995, &s.fP9999, &s.fKeptMax})
    *v += shift;
}

wz_tone_map_mask_params::wz_tone_map_mask_params(real64 offset) : fLogOffset(offset) {
  fAlpha = 1.0;
  fBeta = 1.0;
  fSigma = 2.5;
}

void wz_tone_map_mask_params::Update(const wz_image_stats& stats) {
  dng_piecewise_linear level;
  for (const auto& [x, y] : {std::pair{2.0, 1.4}, {3.5, 1.6}, {5.0, 2.3}, {6.5, 2.5}, {12.0, 2.5}, {14.0, 2.0}})
    level.Add(x, y);
  // The spread in stops between the two extreme percentiles. A range of 4.25 lies halfway between
  // the points at 3.5 and 5 and gives 1.95.
  const real64 range = stats.fP9999 - stats.fP0001;
  // The lower clamp keeps the logarithm's argument from dropping below fLogOffset.
  fSigma = std::log2(std::clamp(level.Evaluate(range), 0.0, std::ldexp(1.0, 120)) + fLogOffset);
}

std::unique_ptr<dng_image> BuildToneMapMask(dng_host& host, wz_negative& negative, const wz_adjust_params& settings,
                                            uint32 level, wz_image_stats& logStats, wz_image_stats& filteredStats,
                                            real32& maskScaleA, real32& maskScaleB) {
  const std::unique_ptr<dng_image> grayLog = MakeGrayLogImage(settings, host, negative, level);
  const real64 offset = NegativeBlackFloor(negative);
  wz_tone_map_mask_params params(offset);
  params.fAlpha = 1.0;
  params.fBeta = 0.0;
  params.fSigma = 2.5;
  wz_image_stats s1, s2;
  s1.Build(host, *grayLog, offset);
  // Replaces the sigma set above with one fitted to this image; alpha and beta stay.
  params.Update(s1);
  const std::unique_ptr<dng_image> filtered =
      LaplacianPyramidFilter(host, *grayLog, s1.fMin, s1.fMax, s1.fPerceptualMean, params);
  s2.Build(host, *filtered, offset);
  // Must come before the shift below: once the means agree, d in Process_32 would be 0 and the
  // mask would keep the filter's level change.
  std::unique_ptr<dng_image> mask = BuildDeltaMaskImage(*filtered, *grayLog, host, s1, s2);
  ShiftToneMapStats(s1, s2);
  maskScaleA = maskScaleB = 0.0f;
  // Copied out after the steps that can throw, so an exception leaves the caller's statistics
  // untouched.
  logStats = s1;
  filteredStats = s2;
  return mask;
}
