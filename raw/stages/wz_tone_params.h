// How a render's requested exposure is split: a plain gain, a roll-off for
// exposure beyond the headroom, a white curve from the Whites setting and
// the stops handed to the black handling; with the statistics the exposure
// and tone stages read, and the mapping of a slider value to a flare amount.
#pragma once

#include "dng/foundation/dng_types.h"
#include "raw/stages/wz_image_stats.h"

class wz_adjust_params;

// A setting's value; an unset one reads as its raw default.
real64 wz_setting_or_raw_default(const wz_adjust_params& settings, int32 index);

class wz_tone_params {
 public:
  uint32 fProcessVersion = 0;
  real64 fExposure = 0.0;    // stops requested
  real64 fBrightness = 0.0;  // legacy Brightness x 0.02
  real64 fBlackShift = 0.0;  // stops of negative exposure for the black handling
  real64 fScale = 1.0;       // linear scale of the channel blacks
  real64 fHeadroomStops = 0.0;
  real64 fChannelBlack[3] = {};
  real64 fHighlightRecovery = 0.0;  // 0..1
  // Folded in at the next split, which clears it.
  real64 fPendingExposure = 0.0;
  real64 fRecoveryExposure = 0.0;
  real64 fRecoveryRest = 0.0;
  bool fForceHeadroomShift = false;
  real64 fWhites = 0.0;  // Whites2012 x 0.02
  real64 fWhiteHeadroom = 0.0;
  real64 fExposureOffset = 0.0;
  real64 fLinearExposure = 0.0;
  real64 fRolloffExposure = 0.0;
  real64 fNetExposure = 0.0;
  real64 fWhiteCurve = 0.0;  // > 0 white reduction, < 0 white expansion
  real64 fGreyHeadroom = 0.0;
  wz_image_stats fKeyStats;
  wz_image_stats fStats;

  // Whether the settings' version is the 2012 process: known and at least
  // 5.7.0.1.
  bool Is2012() const;

  void Init(real64 exposure, real64 brightness, uint32 processVersion);
  // From the settings; a float stage-3 image allows twice the exposure range.
  void InitFromSettings(const wz_adjust_params& settings, bool floatSource);

  // The 2012 split takes both values, the legacy one only the headroom.
  void SplitExposure(real64 headroom, real64 offset);
  void SplitExposure2012(real64 headroom, real64 offset);
  void SplitExposureLegacy(real64 headroom);
};

// The black lift and flare of the 2012 Blacks amount b = -Blacks2012 / 100
// (-1..1). Plain blacks (rendered sources, profiles that render no black)
// lift below 0 and add flare above; otherwise -0.25 is neutral, lifting to 1
// at -1 and adding flare up to the white anchor at 1. flareFloor is the
// flare at the first knee.
void ExposureFlareFromBlacks(real64 blacks, bool plainBlacks, real64 flareFloor, real64 whiteAnchor, real64& lift,
                             real64& flare);

// A slider value to a flare amount: the line through (x0, y0) and (x1, y1)
// up to x1, then a quadratic Bezier to (x2, y2). Program error unless
// x0 < x1 < x2.
real64 MapParamToFlare(real64 x, real64 x0, real64 x1, real64 x2, real64 y0, real64 y1, real64 y2);
