// The one-dimensional curves of exposure and tone: brightening and
// darkening, the black line with its toe, black lift, white expansion and
// reduction, the exposure roll-off and how exposure is split between a
// linear gain and the roll-off, the flare Bezier, and the test that
// recognises the built-in camera looks.
#pragma once

#include <memory>

#include "dng/foundation/dng_1d_function.h"
#include "raw/pipe/wz_curves.h"
#include "raw/stages/wz_fill_light.h"

class dng_camera_profile;
class wz_adjust_params;

// Brightens by p stops (p >= 0): linear with slope a = 2^(p / 2.2) up to 0.5
// at k = 0.5 / a, then a cubic Hermite to (1, 1).
class wz_curve_brightness_part : public dng_1d_function {
 public:
  explicit wz_curve_brightness_part(real64 p);
  real64 Evaluate(real64 x) const override;
  real64 Slope() const { return fA; }
  real64 Knee() const { return fK; }

 private:
  real64 fA, fC, fK, fW;
};

// Brightens (amount > 0) or darkens (< 0) by up to four parts of at most 2
// each; darkening applies the parts' inverses in reverse order.
class wz_curve_brightness : public dng_1d_function {
 public:
  explicit wz_curve_brightness(real64 amount);
  real64 Evaluate(real64 x) const override;
  real64 PartAmount(uint32 i) const { return fPartAmount[i]; }

 private:
  bool fDarken;
  real64 fAmount;
  real64 fPartAmount[4];
  wz_curve_brightness_part fParts[4];
};

std::unique_ptr<dng_1d_function> MakeBrightnessCurve(real64 amount);

// A point with the slope of the line through it and a second point.
struct wz_slope_point {
  wz_slope_point(real64 x1, real64 y1, real64 x2, real64 y2)
      : x(x1), y(y1), slope(x1 == x2 ? 0.0 : (y1 - y2) / (x1 - x2)) {}
  real64 At(real64 t) const { return y + (t - x) * slope; }
  real64 x, y, slope;
};

// x / (x + 1) (x / w^2 + 1): takes the white clip w to 1.
class wz_white_expand_curve : public dng_1d_function {
 public:
  explicit wz_white_expand_curve(real64 whiteClip);
  real64 Evaluate(real64 x) const override;

 private:
  real64 fWhite, fWhite2;
};

class wz_white_expand_pinned_curve : public dng_1d_function {
 public:
  explicit wz_white_expand_pinned_curve(real64 whiteClip) : fInner(whiteClip) {}
  real64 Evaluate(real64 x) const override;

 private:
  wz_white_expand_curve fInner;
};

// x + x (x^p - x).
class wz_white_reduce_curve : public dng_1d_function {
 public:
  explicit wz_white_reduce_curve(real64 p) : fP(p) {}
  real64 Evaluate(real64 x) const override;

 private:
  real64 fP;
};

// (x - b) / (1 - b), clamped to 0..1 (0 everywhere for b = 1).
class wz_black_line : public dng_1d_function {
 public:
  explicit wz_black_line(real64 black) : fLine(black, 0.0, 1.0, black == 1.0 ? 0.0 : 1.0) {}
  real64 Evaluate(real64 x) const override;
  real64 Unclamped(real64 x) const { return fLine.At(x); }
  real64 Black() const { return fLine.x; }

 private:
  wz_slope_point fLine;
};

// The black line with a quadratic toe from (b k, 0) through (b, 0) to where
// the line reaches 1/2.
class wz_black_bezier_curve : public dng_1d_function {
 public:
  wz_black_bezier_curve(real64 black, real64 toe);
  real64 Evaluate(real64 x) const override;

 private:
  wz_black_line fLine;
  real64 fX0, fX1, fX2;
};

// The toe curve (b2, k) after the black line of b1; the flag is kept for the
// callers.
class wz_black_subtract_curve : public dng_1d_function {
 public:
  wz_black_subtract_curve(real64 black1, real64 black2, real64 toe, uint32 flag)
      : fLine(black1), fBezier(black2, toe), fFlag(flag) {}
  real64 Evaluate(real64 x) const override { return fBezier.Evaluate(fLine.Evaluate(x)); }
  uint32 Flag() const { return fFlag; }

 private:
  wz_black_line fLine;
  wz_black_bezier_curve fBezier;
  uint32 fFlag;
};

// x (B + x - B x) with B the fill-light gain of the fraction at the
// sRGB-encoded x; the fraction must lie in 0..1 (program error otherwise).
class wz_black_lift_curve : public dng_1d_function {
 public:
  explicit wz_black_lift_curve(real64 fraction);
  real64 Evaluate(real64 x) const override;

 private:
  std::unique_ptr<wz_fill_light_function> fFill;
};
std::unique_ptr<dng_1d_function> wz_make_black_lift_curve(real64 fraction);

// A ramp from 0 at a to 1 at c, evaluated at b within 0..1; d is the
// smallest denominator allowed.
real64 wz_normalized_fraction(real64 a, real64 b, real64 c, real64 d);
// How far the Shadows setting lies below its default, as the black lift's
// fraction: 0 at the default, 1 at Shadows 0 (the ramp runs downwards, so it
// is taken mirrored: a ramp from the default to 0 taken upwards would always
// give 0).
real64 wz_black_lift_fraction(real64 defaultShadows, real64 shadows);

// brightness(x^(1/2.2))^2.2 for amount a.
class wz_exposure_rolloff_curve : public dng_1d_function {
 public:
  explicit wz_exposure_rolloff_curve(real64 amount) : fBrightness(amount), fAmount(amount) {}
  real64 Evaluate(real64 x) const override;

 private:
  wz_curve_brightness fBrightness;
  real64 fAmount;
};
std::unique_ptr<dng_1d_function> wz_make_exposure_rolloff_curve(real64 amount);

// The exposure of a render in stops: the linear part E1, the roll-off part
// E2, the headroom H and offset O, the Whites amount W, the white-curve
// amount c, the scene white L and the clip point C.
struct wz_exposure_record {
  real64 fLinear = 0.0;
  real64 fRolloff = 0.0;
  real64 fHeadroom = 0.0;
  real64 fOffset = 0.0;
  real64 fWhites = 0.0;
  real64 fWhiteCurve = 0.0;
  real64 fSceneWhite = 0.0;
  real64 fClipPoint = 0.0;
};

// Moves exposure between the linear gain and the roll-off: headroom first,
// then the Whites amount.
void wz_exposure_split(wz_exposure_record& record);
real64 wz_exposure_and_rolloff(const wz_exposure_record& record, real64 x);
real64 wz_white_expand_clip(const wz_exposure_record& record);
// None when the white-curve amount is 0.
std::unique_ptr<dng_1d_function> wz_make_white_curve(const wz_exposure_record& record);

// -Blacks2012 / 100 within -1..1 (0 while unset).
real64 wz_blacks2012_amount(const wz_adjust_params& params);

// The quadratic Bezier joining the line through (x1, y1) of slope s1 to the
// line through (x2, y2) of slope s2 (their midpoint when parallel).
std::unique_ptr<wz_quadratic_bezier> wz_flare_bezier(real64 x1, real64 y1, real64 s1, real64 x2, real64 y2, real64 s2);

// The maker whose rights-holder text marks its own camera looks.
inline constexpr const char* kWZCameraLookMaker = "Kestrin";
bool wz_is_builtin_camera_look(const dng_camera_profile& profile);
