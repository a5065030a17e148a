// Automatic tone of the 2012 process: Exposure2012, Contrast2012,
// Highlights2012, Shadows2012, Whites2012 and Blacks2012 found by rendering
// the negative small with trial values and measuring each rendering's log2
// luminance; whites and blacks by searches on the exposure curves alone.
#pragma once

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"
#include "raw/stages/wz_image_stats.h"
#include "raw/stages/wz_tone_params.h"

class dng_host;
class wz_adjust_params;
class wz_crop_params;
class wz_negative;
struct wz_output_options;

// What the caller asks of automatic tone.
struct wz_auto_tone_options {
  // Also set Whites2012 and Blacks2012 (and let a low-spread image keep the
  // plain contrast).
  uint8 fWhitesAndBlacks = 0;
  // Keep the automatic Highlights2012 and Shadows2012 (else they return to 0).
  uint8 fHighlightsAndShadows = 0;
  bool operator==(const wz_auto_tone_options&) const = default;
};

// Edges of a sub-rectangle as fractions of the area (top, left, bottom,
// right).
struct wz_fraction_rect {
  real64 fTop = 0.0, fLeft = 0.0, fBottom = 1.0, fRight = 1.0;
};

// What the searches share: the tone parameters as a render with the
// settings would split them, and the statistics the whites and blacks steps
// measure into.
struct wz_auto_tone_2012_state {
  wz_tone_params fParams;
  wz_image_stats fStats;
  real64 fBlackFloor = wz_image_stats::kDefaultFloor;
};

// The settings' six values are changed in place. An image whose log2 range
// (0.01 % to 99.99 %) is below a stop gets all six 0.
void AutoTone2012(wz_adjust_params& settings, dng_host& host, wz_negative& negative,
                  const wz_auto_tone_options& options);

// Whether automatic tone computed for A also holds for B. The objects stand
// for whatever else the caller keyed the values on; none matches none.
bool AutoToneInputsMatch(const wz_adjust_params& a, const wz_adjust_params& b, const wz_auto_tone_options& oa,
                         const wz_auto_tone_options& ob, const wz_crop_params& ca, const wz_crop_params& cb,
                         const dng_digest16* xa, const dng_digest16* xb);

// Renders the negative with the settings' 2012 tone values (the rest its
// defaults) at the pyramid level for the size, over the crop area or the
// fraction of it, and measures the log2 luminance.
wz_image_stats RenderStats2012(dng_host& host, wz_negative& negative, const wz_adjust_params& settings,
                               const wz_crop_params& crop, uint32 size, const wz_fraction_rect* fraction);

// The parameters of the settings with the colour set-up's split.
wz_auto_tone_2012_state PrepareTone2012(dng_host& host, wz_negative& negative, const wz_adjust_params& settings);

// The measures of a statistics record with black floor b (each the square
// root of a linear value): 0.01 % low, 99.99 % top, kept median.
struct wz_tone_measures {
  real64 fLow = 0.0, fTop = 0.0, fMiddle = 0.0, fGammaMean = 0.0;
  real64 Metric(uint32 type) const;  // 0 (low + top) / 2, 1 gamma mean, 2 middle, 3 top
};
wz_tone_measures ToneMeasures(const wz_image_stats& stats, real64 blackFloor);

// The steps of AutoTone2012.
wz_tone_measures ExposureSearch2012(dng_host& host, wz_negative& negative, wz_adjust_params& settings,
                                    const wz_crop_params& crop, uint32 metricType, real64 target,
                                    const wz_fraction_rect* fraction);
void AutoHighlightsShadows2012(dng_host& host, wz_negative& negative, wz_adjust_params& settings,
                               const wz_crop_params& crop);
void AutoExposure2012(dng_host& host, wz_negative& negative, wz_adjust_params& settings, const wz_crop_params& crop);
void AutoWhites2012(dng_host& host, wz_negative& negative, wz_adjust_params& settings, const wz_crop_params& crop,
                    wz_auto_tone_2012_state& state);
real64 WhitesSearch(wz_tone_params params, real64 x);
void AutoBlacks2012(dng_host& host, wz_negative& negative, wz_adjust_params& settings, const wz_crop_params& crop,
                    wz_auto_tone_2012_state& state);
int32 BlacksSearch(const wz_adjust_params& settings, real64 x, const wz_auto_tone_2012_state& state,
                   const wz_negative& negative);
void AutoContrast2012(dng_host& host, wz_negative& negative, wz_adjust_params& settings, const wz_crop_params& crop,
                      const wz_auto_tone_options& options);
// The contrast of a tonal ratio; the ramp for ratios of 0.15 or less only
// when whites and blacks are not asked for.
int32 Contrast2012FromRatio(real64 ratio, bool whitesAndBlacks);
// Highlights2012 (minus) and Shadows2012 (plus) of a spread.
int32 HighlightsShadows2012FromSpread(real64 spread);
