// Brightness gains that correct (or add) lens vignetting: the user's manual
// amount and a lens profile's model, each a curve of the squared normalised
// radius sampled into a table, and calculators that read the table at each
// pixel's (possibly warped) position.
#pragma once

#include <memory>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_1d_table.h"
#include "dng/foundation/dng_piecewise_linear.h"
#include "dng/foundation/dng_rect.h"

class dng_host;
class wz_negative;
class wz_params;

// Gain at squared radius x: 1 + (2^(|amount| power) - 1) x^(4 midpoint + 1),
// its reciprocal for a negative amount. Amount and midpoint as fractions.
class wz_vignette_function final : public dng_1d_function {
 public:
  wz_vignette_function(real64 amount, real64 midpoint, real64 power);
  real64 Evaluate(real64 x) const override;

  real64 Exponent() const { return fExponent; }
  real64 Gain() const { return fGain; }

 private:
  real64 fExponent;
  real64 fGain;
  bool fDarken;
};

class wz_vignette_calculator {
 public:
  virtual ~wz_vignette_calculator() = default;

  // Gains at the positions of the coordinate planes; all three planes share
  // the row step. Squared radii beyond 1 read the table at 1.
  virtual void Calculate(const float* v, const float* h, float* out, uint32 rows, uint32 cols, int32 rowStep) const;

  // The sampled curve, centre (pixels) and per-axis scales to unit radius.
  void SetUp(dng_host& host, const dng_1d_function& gain, bool subSample, real64 centreV, real64 centreH, real64 scaleV,
             real64 scaleH);

 protected:
  wz_vignette_calculator() = default;

  dng_1d_table fTable;
  float fCentreV = 0.0f, fCentreH = 0.0f, fScaleV = 1.0f, fScaleH = 1.0f;
};

// "VignetteAmount" and "VignetteMidpoint" over an area whose corners lie at
// radius 1.
class wz_manual_vignette_calculator final : public wz_vignette_calculator {
 public:
  wz_manual_vignette_calculator(dng_host& host, const wz_negative& negative, const wz_params& settings,
                                const dng_int_rect& area);
};

// 1 / pin(1 + k1 a + k2 a^2 + k3 a^3, 1/16, 16) with a = radiusScale x.
class wz_vignette_profile_real_gain_function final : public dng_1d_function {
 public:
  wz_vignette_profile_real_gain_function(real64 k1, real64 k2, real64 k3, real64 radiusScale);
  real64 Evaluate(real64 x) const override;

 private:
  real64 fK1, fK2, fK3, fRadiusScale;
};

// 1 / pin(spline(sqrt(x) radiusScale), 1/16, 16); a missing spline is a
// program error.
class wz_vignette_profile_piecewise_gain_function final : public dng_1d_function {
 public:
  wz_vignette_profile_piecewise_gain_function(std::unique_ptr<dng_1d_function> spline, real64 radiusScale);
  real64 Evaluate(real64 x) const override;

 private:
  std::unique_ptr<dng_1d_function> fSpline;
  real64 fRadiusScale;
};

// A profile gain applied by an amount in [0, 2]: 1 leaves it, below 1 it is
// raised to the amount, above 1 it is stretched in the logarithm towards
// twice its excess over 1.
class wz_vignette_profile_function final : public dng_1d_function {
 public:
  wz_vignette_profile_function(std::unique_ptr<dng_1d_function> gain, real64 amount);
  real64 Evaluate(real64 x) const override;

 private:
  std::unique_ptr<dng_1d_function> fGainFunction;
  real64 fAmount;
};

// The curve of a piecewise-linear vignette model (radius against
// transmission), or null when the points do not describe a fall-off.
std::unique_ptr<dng_1d_function> MakePiecewiseVignetteSpline(const dng_piecewise_linear& model);

// What a lens profile's vignette model gives for one image and area: the
// optical centre (pixels), focal lengths, the normalising scale and the
// squared-radius factor, the polynomial terms and, when valid, a
// piecewise-linear fall-off that takes their place.
struct wz_vignette_profile_model {
  real64 fCentreV = 0.0, fCentreH = 0.0;
  real64 fFocalV = 1.0, fFocalH = 1.0;
  real64 fScale = 1.0, fRadiusSq = 1.0;
  real64 fK[3] = {};
  dng_piecewise_linear fPiecewise;
};

class wz_vignette_profile_calculator final : public wz_vignette_calculator {
 public:
  // True when the settings ask for a profile correction with a vignetting
  // amount and the profile they select has a fall-off for the shot, placed
  // on the area by the installed lens corrections.
  bool Initialize(dng_host& host, const wz_negative& negative, const wz_params& settings, const dng_int_rect& area);
  // The model applied at scalePercent (100 as profiled), pinned to [0, 200].
  void SetUp(dng_host& host, const wz_vignette_profile_model& model, real64 scalePercent, bool subSample);
};

// An initialised profile calculator, or null when none applies or building
// it fails.
std::unique_ptr<wz_vignette_profile_calculator> MakeVignetteProfileCalculator(dng_host& host,
                                                                              const wz_negative& negative,
                                                                              const wz_params& settings,
                                                                              const dng_int_rect& area);
