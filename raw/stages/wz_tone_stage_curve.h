// The one tone curve of a render that the exposure and tone-map stages do
// not carry: darkening and brightening from the exposure split, contrast,
// the camera profile's curve (or the default raw curve), and the user's
// parametric and point curves, each applied in its own encoding.
#pragma once

#include <memory>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_spline.h"

class dng_camera_profile;
struct wz_output_options;
class wz_adjust_params;
class wz_negative;
class wz_tone_params;

class wz_tone_stage_curve : public dng_1d_function {
 public:
  // negative may be null (no own curve, no profile curve); the flags leave
  // out the user's curves or the base curve.
  wz_tone_stage_curve(const wz_adjust_params& settings, const wz_tone_params& params, const wz_negative* negative,
                      bool skipUserCurves, bool skipBaseCurve);
  real64 Evaluate(real64 x) const override;

 private:
  real64 Evaluate2012(real64 x) const;
  real64 EvaluateLegacy(real64 x) const;

  bool f2012;
  bool fSkipUserCurves, fSkipBaseCurve;
  const dng_1d_function* fNegativeCurve = nullptr;
  std::unique_ptr<dng_1d_function> fExposureCurve, fDarkCurve, fSlopeCurve, fBrightnessCurve, fContrastCurve;
  std::unique_ptr<dng_1d_function> fDefaultContrast, fDefaultBrightness, fParametricCurve;
  int32 fSlopeEncoding = 0;
  std::unique_ptr<dng_spline_solver> fProfileCurve, fDefaultCurve, fPointCurve;
};

std::unique_ptr<wz_tone_stage_curve> MakeToneStageCurve(const wz_adjust_params& settings, const wz_tone_params& params,
                                                        const wz_negative* negative, bool skipUserCurves,
                                                        bool skipBaseCurve);

// The output adjustments' tone curve: brightness as a power, contrast in
// gamma 2.2, the parametric curve linear and the point curve in sRGB
// encoding, each left out at its neutral value.
class wz_output_tone_stage_curve : public dng_1d_function {
 public:
  explicit wz_output_tone_stage_curve(const wz_output_options& options);
  real64 Evaluate(real64 x) const override;

 private:
  std::unique_ptr<dng_1d_function> fGammaCurve, fContrastCurve, fParametricCurve;
  std::unique_ptr<dng_spline_solver> fPointCurve;
};

std::unique_ptr<wz_output_tone_stage_curve> MakeOutputToneStageCurve(const wz_output_options& options);

// The output adjustments' seven parametric values (4 to 10); false when the
// four amounts are all 0.
bool ReadParametricFromOutput(const wz_output_options& options, real64 values[7]);

// The linear input that the legacy tone chain takes to 0.5 in gamma 2.2:
// its darkening, brightening and slope undone from the middle grey, then
// the negative's own curve (negative may be null).
real64 LegacyMidGreyInput(const wz_tone_params& params, const wz_negative* negative);

// The negative's camera profile for the settings' profile choice, or none.
const dng_camera_profile* wz_settings_camera_profile(const wz_negative& negative, const wz_adjust_params& settings);
