// The tone curves of a render besides exposure: an exposure slope for
// darkening, contrast (also around a key), the parametric curve of four
// ranges with its split points, a power with a finite slope at 0, and the
// user's point curves per channel; the encodings they are applied in; and
// the stages that apply the channel curves and undo the negative's own
// curve.
#pragma once

#include <memory>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_spline.h"

class dng_host;
class wz_adjust_params;
class wz_negative;
class wz_pipe;
struct wz_point_curve;

// 0 linear, 1 gamma 2.2, 2 sRGB.
enum wz_tone_encoding : int32 { wz_encoding_linear = 0, wz_encoding_gamma22 = 1, wz_encoding_srgb = 2 };
// Decodes from current, encodes to target and makes target current.
real64 ConvertToneEncoding(real64 value, int32& current, int32 target);

// Slope 2^stops up to 0.25, then a parabola to (1, 1).
class wz_curve_exposure : public dng_1d_function {
 public:
  explicit wz_curve_exposure(real64 stops);
  real64 Evaluate(real64 x) const override;

 private:
  real64 fA, fB, fC, fD;
};

// S-shaped around 0.5 by the amount (quadratic on each half).
class wz_curve_contrast : public dng_1d_function {
 public:
  explicit wz_curve_contrast(real64 amount) : fAmount(amount) {}
  real64 Evaluate(real64 x) const override;
  bool IsIdentity() const override { return fAmount == 0.0; }

 private:
  real64 fAmount;
};

// Rational contrast of strength k around the midpoint m.
class wz_curve_mark_contrast : public dng_1d_function {
 public:
  wz_curve_mark_contrast(real64 k, real64 midpoint) : fK(k), fM(midpoint) {}
  real64 Evaluate(real64 x) const override;

 private:
  real64 fK, fM;
};

// The 2012 contrast (amount -100..100) in a power space that puts the key
// value (0.09..0.36) at the middle.
class wz_curve_contrast_key : public dng_1d_function {
 public:
  wz_curve_contrast_key(int32 amount, real64 key);
  real64 Evaluate(real64 x) const override;
  real64 Power() const { return fG; }

 private:
  int32 fAmount;
  wz_curve_mark_contrast fMark;
  wz_curve_contrast fContrast;
  real64 fG;
};

// k x / (k x + 1 - x), the k that takes a to b.
class wz_div_map : public dng_1d_function {
 public:
  wz_div_map(real64 a, real64 b);
  real64 Evaluate(real64 x) const override { return fK * x / (fK * x + 1.0 - x); }
  real64 EvaluateInverse(real64 y) const override { return y / fK / (y / fK + 1.0 - y); }
  bool IsIdentity() const override { return fK == 1.0; }

 private:
  real64 fK;
};

class wz_slope_map : public dng_1d_function {
 public:
  wz_slope_map(real64 slope, real64 knee) : fSlope(slope), fKnee(knee) {}
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;

 private:
  real64 fSlope, fKnee;
};

// The slope pair of a parametric amount: at 0 and at 1 of the cubic that
// bends a range.
void wz_parametric_slopes(real64 amount, real64& s1, real64& s2);

// Shadows, Darks, Lights and Highlights over ranges split at three points
// (0..100 each).
class wz_curve_parametric : public dng_1d_function {
 public:
  wz_curve_parametric(real64 shadows, real64 darks, real64 lights, real64 highlights, real64 shadowSplit,
                      real64 midtoneSplit, real64 highlightSplit);
  real64 Evaluate(real64 x) const override;
  // The three split points after sorting and spreading, sRGB-encoded.
  real64 Split(uint32 i) const { return fSplits[i]; }

 private:
  real64 fShadows[2], fDarks[2], fLights[2], fHighlights[2];
  real64 fSplits[3];
  real64 fSplit;  // the middle split, linear
  std::unique_ptr<wz_div_map> fLower, fWhole, fUpper;
};

// The seven parametric values of the settings; false when the four amounts
// are all 0.
bool ReadParametricFromSettings(const wz_adjust_params& settings, real64 values[7]);

// x^p with p <= 1 below a knee replaced by a cubic of slope 32 at 0.
class dng_function_GammaEncodeHelp : public dng_1d_function {
 public:
  explicit dng_function_GammaEncodeHelp(real64 gamma);
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;

 private:
  real64 fP, fKneeX = 0.0, fKneeY = 0.0, fKneeSlope = 0.0;
};

// The encoding of the power 1/g (g <= 1) or its inverse (g > 1).
class dng_function_GammaEncode : public dng_1d_function {
 public:
  explicit dng_function_GammaEncode(real64 gamma);
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;

 private:
  bool fInverse;
  dng_function_GammaEncodeHelp fHelp;
};

// A point curve's spline applied in sRGB encoding, clamped to 0..1.
class wz_rgb_curve_function : public dng_1d_function {
 public:
  explicit wz_rgb_curve_function(const wz_point_curve& curve);
  real64 Evaluate(real64 x) const override;

 private:
  dng_spline_solver fSpline;
};

// The channel's points as spline knots (x / 255, y / 255), solved.
void wz_point_curve_to_spline(const wz_point_curve& curve, dng_spline_solver& solver);

// The settings' red, green and blue point curves of the 2012 process as a
// per-channel curve stage; nothing when all three are the identity.
void AppendStage_RGBCurve(dng_host& host, wz_pipe& pipe, const wz_adjust_params& settings, bool subSample);

// Undoes the negative's own tone curve: a table over all planes for grey
// negatives, an RGB tone stage otherwise; nothing for raw negatives.
void AppendStage_InverseNegativeCurve(dng_host& host, wz_pipe& pipe, const wz_negative& negative, bool subSample);
