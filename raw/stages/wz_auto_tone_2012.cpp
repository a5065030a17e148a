/*
 * Finds the six tone values by measuring small grey renderings of the negative. AutoTone2012 runs
 * the steps in a fixed order: highlights and shadows, exposure, whites and blacks if asked for,
 * then contrast. Each step writes its result into the shared settings, so the next rendering by
 * RenderStats2012 already includes it. Whites and blacks are bisected on the exposure curves from
 * one rendering each, with wz_auto_tone_2012_state carrying the tone parameters between them.
 */
#include "raw/stages/wz_auto_tone_2012.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dng/foundation/dng_camera_profile.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_adjust_params.h"
#include "raw/input/wz_crop_params.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_render_color.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/stages/wz_negative_stats.h"
#include "raw/stages/wz_stage_exposure.h"
#include "raw/stages/wz_tone_stage_curve.h"

namespace {

constexpr int32 kTone2012Contrast = 91, kTone2012Highlights = 92, kTone2012Shadows = 93, kTone2012Whites = 94;
constexpr int32 kTone2012DiduRavaver = 83, kTone2012AutoLateralCA = 89;
constexpr int32 kTone2012ShadowTint = 12, kTone2012BlueSaturation = 18;
constexpr uint32 kTone2012RenderSize = 128;
constexpr uint32 kTone2012LinearGrayKind = 12;
// The exposure searches measure the middle 60 % of each side, 36 % of the crop's area.
constexpr wz_fraction_rect kTone2012Centre{0.2, 0.2, 0.8, 0.8};

int32 ClampToRange(int32 index, real64 value) {
  return int32(std::clamp(value, real64(wz_adjust_param_min(index)), real64(wz_adjust_param_max(index))));
}

// The negative's own log2 statistics: what it keeps, else measured at the
// analysis level.
wz_image_stats NegativeLogStats(dng_host& host, wz_negative& negative) {
  const uint32 level = negative.PyramidLevelFor(kTone2012RenderSize);
  if (std::shared_ptr<const wz_image_stats> kept = negative.ImageStats(host, level)) return *kept;
  return BuildStatsForNegative(host, negative, level);
}

dng_camera_profile_id SettingsProfileID(const wz_negative& negative, const wz_adjust_params& settings) {
  const dng_camera_profile* profile = wz_settings_camera_profile(negative, settings);
  return profile ? dng_camera_profile_id(profile->Name().Get(), profile->Fingerprint()) : dng_camera_profile_id();
}

}  // namespace

real64 wz_tone_measures::Metric(uint32 type) const {
  switch (type) {
    case 0: return (fLow + fTop) / 2.0;
    case 1: return fGammaMean;
    case 2: return fMiddle;
    case 3: return fTop;
    default: dng_throw_program_error("unsupported metricType");
  }
}

// The statistics hold log2(value + floor), so blackFloor must be the floor they were built with;
// taking it off returns a black sample to 0. A linear 0.25 becomes 0.5. fGammaMean is passed on
// unchanged.
wz_tone_measures ToneMeasures(const wz_image_stats& stats, real64 blackFloor) {
  auto lin = [blackFloor](real64 s) { return std::clamp(std::max(std::exp2(s) - blackFloor, 0.0), 0.0, 1.0); };
  wz_tone_measures m;
  m.fTop = std::sqrt(lin(stats.fP9999));
  m.fLow = std::sqrt(lin(stats.fP0001));
  m.fMiddle = std::sqrt(lin(stats.fKeptMedian));
  m.fGammaMean = stats.fGammaMean;
  return m;
}

wz_image_stats RenderStats2012(dng_host& host, wz_negative& negative, const wz_adjust_params& settings,
                               const wz_crop_params& crop, uint32 size, const wz_fraction_rect* fraction) {
  // Starts from the negative's defaults and takes only the tone values and the camera profile from
  // settings, so other edits there don't reach the measurement.
  wz_params p(negative.AdjustDefaultsKind());
  negative.DefaultAdjustParams(p.fAdjust);
  p.fAdjust.Set(kTone2012DiduRavaver, 0);
  p.fAdjust.Set(kTone2012AutoLateralCA, 0);
  for (int32 i = wz_Exposure2012; i <= wz_Blacks2012; ++i) p.fAdjust.Set(i, settings.Get(i));
  p.fAdjust.fProcessVersion = wz_process_version(0x06070000u);
  p.fAdjust.fCameraProfile = settings.fCameraProfile;
  p.fCrop = crop;
  p.fColorSpaceKind = kTone2012LinearGrayKind;
  p.fAnalysisRender = 1;

  negative.PrepareForRender(host);
  const uint32 level = negative.PyramidLevelFor(size);
  // The crop's size in pixels of the level.
  const dng_int_point cropSize = negative.CropSize(p);
  const real64 k = negative.LevelScaleFactor(level);
  const dng_int_point full(std::max(1, int32(std::lround(cropSize.v * k))),
                           std::max(1, int32(std::lround(cropSize.h * k))));
  dng_int_rect area(0, 0, full.v, full.h);
  if (fraction) {
    const real64 rows = full.v, cols = full.h;
    // Only area shrinks; full still gives the renderer the whole crop's size. With 100 rows, 0.2
    // and 0.8 give rows 20 to 80.
    area = dng_int_rect(int32(std::lround(rows * fraction->fTop)), int32(std::lround(cols * fraction->fLeft)),
                        int32(std::lround(rows * fraction->fBottom)), int32(std::lround(cols * fraction->fRight)));
    if (area.IsEmpty()) dng_throw_program_error("empty fraction of the analysis area");
  }

  std::unique_ptr<dng_image> grey = host.MakeImage(area, 1, ttFloat);
  {
    wz_stage_put_image put(grey.get(), false);
    wz_render_to_stage(host, put, negative, p, full, area, level);
  }
  std::vector<real32> samples = ReadFloatSamples(*grey, area);
  const real64 floor = NegativeBlackFloor(negative);
  // Adding the floor keeps log2 finite for black samples. The cap at 2^120 does the same for
  // infinite ones and still fits a real32.
  const real32 offset = real32(floor), top = real32(std::exp2(120.0));
  for (real32& s : samples) s = std::log2(std::clamp(s, 0.0f, top) + offset);
  wz_image_stats stats;
  stats.BuildFromSamples(std::move(samples), floor, &host);
  return stats;
}

wz_auto_tone_2012_state PrepareTone2012(dng_host& host, wz_negative& negative, const wz_adjust_params& settings) {
  wz_auto_tone_2012_state state;
  state.fBlackFloor = NegativeBlackFloor(negative);
  wz_tone_params& t = state.fParams;
  t.InitFromSettings(settings, IsStage3Float(negative));
  // A gain of zero or less counts as 1, since its log2 would not be finite. A gain of 2 takes one
  // stop off the pending exposure.
  const real64 gain = negative.Stage3Gain() > 0.0 ? negative.Stage3Gain() : 1.0;
  t.fPendingExposure += negative.TotalBaselineExposure(SettingsProfileID(negative, settings)) - std::log2(gain);
  t.fStats = NegativeLogStats(host, negative);
  t.fKeyStats = t.fStats;
  SetToneHeadrooms(t, negative);
  const uint32 planes = negative.ColorKind();
  // One plane skips the colour set-up, so the split is made here, with zeros.
  if (planes == 1) {
    t.SplitExposure(0.0, 0.0);
    return state;
  }
  // The camera stage's set-up splits the exposure; the pipe only carries it.
  wz_render_color_data data(t);
  wz_pipe unused;
  if (planes == 4)
    AppendStage_ABCDtoRGB(host, unused, negative, settings, data);
  else
    AppendStage_ABCtoRGB(host, unused, negative, settings, data);
  t = data.fTone;
  return state;
}

// Bisects Exposure2012 in at most 10 renderings until the chosen measure is within 0.001 of the
// target, relying on the measure growing with exposure. On return settings holds the last value
// rendered and the result is that rendering's measures, so the two belong together.
wz_tone_measures ExposureSearch2012(dng_host& host, wz_negative& negative, wz_adjust_params& settings,
                                    const wz_crop_params& crop, uint32 metricType, real64 target,
                                    const wz_fraction_rect* fraction) {
  if (metricType > 3) dng_throw_program_error("unsupported metricType");
  real64 lo = wz_adjust_param_min(wz_Exposure2012), hi = wz_adjust_param_max(wz_Exposure2012);
  real64 e = 0.0;
  int32 previous = int32(lo) - 1;
  const real64 floor = NegativeBlackFloor(negative);
  wz_tone_measures m;
  for (int32 step = 0; step < 10; ++step) {
    const int32 value = int32(std::lround(e));
    // Once the interval is narrow, rounding repeats the integer and another rendering would
    // measure the same.
    if (value == previous) break;
    previous = value;
    settings.Set(wz_Exposure2012, value);
    m = ToneMeasures(RenderStats2012(host, negative, settings, crop, kTone2012RenderSize, fraction), floor);
    const real64 metric = m.Metric(metricType);
    if (std::fabs(metric - target) < 0.001) break;
    (target < metric ? hi : lo) = e;
    e = (lo + hi) / 2.0;
  }
  return m;
}

// Each 0.01 of spread above 0.25 adds 2 units, up to 50: 0.3 gives 10, 0.5 gives 50. The negated
// test also sends a NaN spread to 0.
int32 HighlightsShadows2012FromSpread(real64 spread) {
  if (!(spread > 0.25)) return 0;
  return std::min(int32(std::lround(std::clamp((spread - 0.25) * 200.0, 0.0, 80.0))), 50);
}

void AutoHighlightsShadows2012(dng_host& host, wz_negative& negative, wz_adjust_params& settings,
                               const wz_crop_params& crop) {
  settings.Set(kTone2012Highlights, 0);
  settings.Set(kTone2012Shadows, 0);
  const wz_image_stats stats = RenderStats2012(host, negative, settings, crop, kTone2012RenderSize, nullptr);
  const int32 k = HighlightsShadows2012FromSpread(stats.fSpread);
  settings.Set(kTone2012Highlights, -k);
  settings.Set(kTone2012Shadows, k);
}

// Tries up to three targets, each search starting afresh and overwriting Exposure2012. The first
// brings the mean of low and top to 0.5. If the middle is then below 0.125, the second aims the
// middle at 0.2 instead. If the top is still under 0.8, the third aims the top at 0.8 and has the
// last word.
void AutoExposure2012(dng_host& host, wz_negative& negative, wz_adjust_params& settings, const wz_crop_params& crop) {
  wz_tone_measures m = ExposureSearch2012(host, negative, settings, crop, 0, 0.5, &kTone2012Centre);
  if (m.fMiddle < 0.125) m = ExposureSearch2012(host, negative, settings, crop, 2, 0.2, &kTone2012Centre);
  real64 exposure = settings.Get(wz_Exposure2012);
  if (m.fTop < 0.8) {
    m = ExposureSearch2012(host, negative, settings, crop, 3, 0.8, &kTone2012Centre);
    exposure = settings.Get(wz_Exposure2012);
  } else if (m.fGammaMean > 0.5 && m.fMiddle > 0.5) {
    // Bright images get a little more, most in the middle of the band.
    const real64 y = std::clamp((std::max(m.fGammaMean, m.fMiddle) - 0.55) / 0.2, 0.0, 1.0);
    // At 0.65 the sine peaks and adds 50 units; at 0.55 and 0.75 it adds nothing.
    exposure += std::lround(std::max(std::sin(std::numbers::pi * y), 0.0) * 0.5 * 100.0);
  }
  // Rounds to a multiple of 5: 47 gives 9.4, then 9, then 45.
  settings.Set(wz_Exposure2012, ClampToRange(wz_Exposure2012, 5.0 * std::lround(0.2 * exposure)));
}

// Bisects fWhites between 0 and 2 until the tone value of x meets the white clip, within 0.001.
real64 WhitesSearch(wz_tone_params params, real64 x) {
  real64 lo = 0.0, hi = 2.0, trial = 1.0;
  const wz_tone_params base = params;
  for (int32 step = 0; step < 30; ++step) {
    // Each pass starts again from base, because ExposureRebalance changes params in place and its
    // changes would pile up.
    params = base;
    params.fWhites = trial;
    ExposureRebalance(params);
    const real64 a = ExposureToneValue(params, x), b = ExposureWhiteClip(params);
    if (std::fabs(b - a) < 0.001) break;
    (a < b ? lo : hi) = trial;
    trial = (lo + hi) / 2.0;
  }
  return trial;
}

void AutoWhites2012(dng_host& host, wz_negative& negative, wz_adjust_params& settings, const wz_crop_params& crop,
                    wz_auto_tone_2012_state& state) {
  state.fStats = RenderStats2012(host, negative, settings, crop, kTone2012RenderSize, nullptr);
  const real64 q = std::exp2(state.fStats.fP9999 - state.fParams.fGreyHeadroom);
  wz_tone_params copy = state.fParams;
  // The rendering just measured already carries the exposure, so zeros keep it from counting
  // twice. They go into a copy because AutoBlacks2012 still rebalances state.fParams.
  copy.fLinearExposure = copy.fRolloffExposure = copy.fWhites = copy.fNetExposure = 0.0;
  const real64 w = WhitesSearch(copy, q);
  // 50 units make 1.0 of fWhites, and 80 % of the found value is used: w = 1 gives 40, w = 2 gives
  // 80.
  const int32 whites = int32(std::clamp(std::min(std::floor(0.8 * 50.0 * w), 100.0), 0.0, 80.0));
  settings.Set(kTone2012Whites, whites);
  state.fParams.fWhites = whites / 50.0;
}

// Bisects Blacks2012 until the black curves map the dark test point to 1/4096, within 0.0001. That
// point is the 0.01 % value scaled by x, so 0.85 puts it a little below the measured low end.
// Trials go into a copy; settings is left alone.
int32 BlacksSearch(const wz_adjust_params& settings, real64 x, const wz_auto_tone_2012_state& state,
                   const wz_negative& negative) {
  wz_adjust_params copy = settings;
  real64 lo = -100.0, hi = 100.0, e = 0.0;
  int32 previous = -999;
  const real64 u = std::exp2(state.fStats.fP0001) * x;
  constexpr real64 z = 1.0 / 4096.0;
  for (int32 step = 0; step < 30; ++step) {
    const int32 value = int32(std::lround(e));
    if (value == previous) break;
    previous = value;
    copy.Set(wz_Blacks2012, value);
    const wz_exposure_black_curves curves = MakeExposureBlackCurves(copy, negative, state.fParams);
    real64 y = 0.0;
    if (curves.fLift)
      y = curves.fLift->Evaluate(u);
    else if (curves.fBlack[0] && curves.fBlack[1] && curves.fBlack[2])
      y = (curves.fBlack[0]->Evaluate(u) + curves.fBlack[1]->Evaluate(u) + curves.fBlack[2]->Evaluate(u)) / 3.0;
    if (std::fabs(y - z) < 0.0001) break;
    const real64 c = (lo + hi) / 2.0;
    (z > y ? lo : hi) = c;
    e = (lo + hi) / 2.0;
  }
  // Rounds a fraction up: -12.5 gives -12.
  return int32(std::ceil(std::clamp(e, lo, hi)));
}

void AutoBlacks2012(dng_host& host, wz_negative& negative, wz_adjust_params& settings, const wz_crop_params& crop,
                    wz_auto_tone_2012_state& state) {
  // Has to follow AutoWhites2012 and precede the zeroing below, so that the rebalance still sees
  // the fWhites set there. The zeros then keep exposure and whites, which the new rendering
  // already carries, out of the search.
  ExposureRebalance(state.fParams);
  state.fStats = RenderStats2012(host, negative, settings, crop, kTone2012RenderSize, nullptr);
  wz_tone_params& t = state.fParams;
  t.fLinearExposure = t.fRolloffExposure = t.fWhites = t.fNetExposure = 0.0;
  settings.Set(wz_Blacks2012, std::max(BlacksSearch(settings, 0.85, state, negative), -80));
}

// Falls from 25 at a ratio of 0.15 to -25 at 0.4; 0.25 gives f = 0.4 and a contrast of 5.
int32 Contrast2012FromRatio(real64 ratio, bool whitesAndBlacks) {
  // The clamp makes f exactly 0 for ratios of 0.15 or less, which the comparison below relies on.
  // Without whites and blacks, 0.1 then gives 58.
  const real64 f = (std::clamp(ratio, 0.15, 0.4) - 0.15) * 4.0;
  real64 c = 25.0 - 50.0 * f;
  // Low-key images: the line from (0.075, 75) to (0.15, 25).
  if (f == 0.0 && !whitesAndBlacks) c = std::clamp(75.0 - (ratio - 0.075) * 666.67, 25.0, 75.0);
  return ClampToRange(kTone2012Contrast, std::round(c));
}

void AutoContrast2012(dng_host& host, wz_negative& negative, wz_adjust_params& settings, const wz_crop_params& crop,
                      const wz_auto_tone_options& options) {
  // Contrast has to be 0 while measuring, or its old value would colour the ratio.
  settings.Set(kTone2012Contrast, 0);
  const wz_image_stats stats = RenderStats2012(host, negative, settings, crop, kTone2012RenderSize, nullptr);
  settings.Set(kTone2012Contrast, Contrast2012FromRatio(stats.fDarkWeight, options.fWhitesAndBlacks != 0));
}

void AutoTone2012(wz_adjust_params& settings, dng_host& host, wz_negative& negative,
                  const wz_auto_tone_options& options) {
  // Cleared first, so that the early return leaves zeros and no rendering sees old values.
  for (int32 i = wz_Exposure2012; i <= wz_Blacks2012; ++i) settings.Set(i, 0);
  negative.PrepareForRender(host);
  const wz_image_stats own = NegativeLogStats(host, negative);
  // Negated so that a NaN range returns too. A range from -1.6 to -1.0 is 0.6 stops and ends here.
  if (!(own.fP9999 - own.fP0001 >= 1.0)) return;
  wz_crop_params crop;
  wz_auto_tone_2012_state state = PrepareTone2012(host, negative, settings);
  AutoHighlightsShadows2012(host, negative, settings, crop);
  // Undone before the exposure search, so exposure is found with the highlights and shadows that
  // will stay.
  if (!options.fHighlightsAndShadows) {
    settings.Set(kTone2012Highlights, 0);
    settings.Set(kTone2012Shadows, 0);
  }
  AutoExposure2012(host, negative, settings, crop);
  if (options.fWhitesAndBlacks) {
    AutoWhites2012(host, negative, settings, crop, state);
    AutoBlacks2012(host, negative, settings, crop, state);
  }
  AutoContrast2012(host, negative, settings, crop, options);
}

// For the older processes the options, white balance, parameters 12 to 18, profile and process
// side decide; crop and digests count for the 2012 process alone.
bool AutoToneInputsMatch(const wz_adjust_params& a, const wz_adjust_params& b, const wz_auto_tone_options& oa,
                         const wz_auto_tone_options& ob, const wz_crop_params& ca, const wz_crop_params& cb,
                         const dng_digest16* xa, const dng_digest16* xb) {
  if (!(oa == ob)) return false;
  if (a.fWhiteBalance != b.fWhiteBalance) return false;
  for (int32 i = kTone2012ShadowTint; i <= kTone2012BlueSaturation; ++i)
    if (a.Get(i) != b.Get(i)) return false;
  const bool a2012 = a.fProcessVersion.IsAtLeast_5_7(), b2012 = b.fProcessVersion.IsAtLeast_5_7();
  if (!(a.fCameraProfile == b.fCameraProfile) || a2012 != b2012) return false;
  if (!a2012) return true;
  if (!(ca == cb)) return false;
  if (!xa && !xb) return true;
  // One digest without the other is a mismatch; past this line both pointers can be read.
  if (!xa || !xb) return false;
  return *xa == *xb;
}
