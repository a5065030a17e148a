// Automatic tone: the settings' tone values measured from a small rendering
// of the negative. The 2012 process searches by trial renderings (see
// wz_auto_tone_2012.h); older processes read Exposure, Shadows, Brightness,
// Contrast, FillLight and HighlightRecovery off colour histograms.
#pragma once

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_types.h"
#include "raw/stages/wz_auto_tone_2012.h"

class dng_host;
class wz_adjust_params;
class wz_negative;

// Writes the automatic tone values into the settings. newStyle chooses the
// 2010 variant of the older processes (brightness and fill from the tone
// measures) over the 2003 one (no fill light); the 2012 process ignores it.
// An image without any light (white not above black) keeps the negative's
// default values.
void AutoTone(dng_host& host, wz_negative& negative, const wz_auto_tone_options& options, wz_adjust_params& settings,
              bool newStyle);

// What the older processes' automatic tone measures: the four histograms
// of n pixels and what the negative adds.
struct wz_legacy_tone_inputs {
  const uint32* fLuminance = nullptr;
  const uint32* fRed = nullptr;
  const uint32* fGreen = nullptr;
  const uint32* fBlue = nullptr;
  uint32 fPixels = 0;
  real64 fSplit = 0.0;     // the exposure the colour set-up split off
  real64 fHeadroom = 0.0;  // its headroom in stops
  // The total baseline exposure for the profile less log2 of the stage-3
  // gain; the shadow scale times the stage-3 gain.
  real64 fBaseline = 0.0;
  real64 fShadowScale = 1.0;
  bool fRendered = false;
  bool fNewStyle = true;
};
// The six values from the measures (the curve of the contrast step takes the
// negative's own curves when one is given); the defaults stand for an image
// whose white is not above its black.
void AutoToneFromHistograms(const wz_legacy_tone_inputs& inputs, const wz_negative* negative,
                            const wz_adjust_params& defaults, wz_adjust_params& settings);

// ----- The tone measures over a 15-bit histogram h of n pixels, the ramp
// mapping a linear value to 0..1 between the image's black and white.

// Membership of a value x (stops below white) in band 0 (highlights) or 1
// (shadows): zero outside, squared ramps in and out, one between.
real64 ToneMembership(uint32 index, real64 x);
// The band's centre under a mid-tone weighting, worked out once per process.
real64 ToneMembershipCentre(uint32 index);
// J(x) of the tone kernel, and its inverse by n bisections and a linear step.
real64 ToneKernelIntegral(real64 x);
real64 InverseToneKernelIntegral(uint32 n, real64 y);

real64 BrightnessLegacy(const dng_1d_function& ramp, const uint32* l, uint32 n);
real64 ToneBandMean(const uint32* h, const dng_1d_function& ramp, uint32 n, real64 x, real64& weight, uint32 index);
real64 HighlightStops(const uint32* h, const dng_1d_function& ramp, uint32 n, real64 b, real64 c, real64 d);
real64 ShadowStops(const uint32* h, const dng_1d_function& ramp, uint32 n, real64 base, real64 c, real64 d, real64 p);
real64 ShadowLift(uint32 n, const uint32* h, const dng_1d_function& ramp, real64 base, real64 k);
real64 ExposureTarget(const uint32* h, const dng_1d_function& ramp, uint32 n);
real64 ToneBandOffset(const uint32* h, const dng_1d_function& ramp, uint32 n, real64 x, real64& extra);
real64 BrightnessRamp(real64 x);
real64 ChannelBrightness(const uint32* h, const dng_1d_function& ramp, uint32 n);
// Brightness stops and fill amount of the 2010 variant.
void BrightnessAndFill(uint32 n, const uint32* r, const uint32* g, const uint32* l, const dng_1d_function& ramp,
                       real64& brightness, real64& fill);
// The contrast that spreads the image's tones through the curve c.
real64 ContrastFromHistogram(const uint32* g, const uint32* r, const uint32* b, const dng_1d_function& ramp,
                             const dng_1d_function& c, bool newStyle);
