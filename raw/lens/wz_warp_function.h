// The one-dimensional functions of the radius that a radial lens warp is
// built from: ratio functions (the factor that takes a destination offset
// to its source, over the squared radius) and radius functions (the source
// radius over the destination radius), each in the lens model's own units
// and in a form normalised to 0..1 of a calculator's domain, for
// rectilinear and fisheye models. All are plain copyable values; one built
// on another holds a copy of it.
#pragma once

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_types.h"

class wz_warp_function {
 public:
  virtual ~wz_warp_function() = default;
  virtual real64 Evaluate(real64 x) const = 0;
  // A secant search for x in 0..upper with Evaluate(x) near y, at most 30
  // steps; a function flat between the ends gives upper.
  real64 EvaluateInverse(real64 y, real64 upper) const;

 protected:
  wz_warp_function() = default;
  wz_warp_function(const wz_warp_function&) = default;
  wz_warp_function& operator=(const wz_warp_function&) = default;
};

// A lens moves no part of its frame further out than this many times its
// own radius; a model that does samples nothing of the image.
inline constexpr real64 kMaxRadialReach = 8.0;

// Whether radius(u), a source radius over a destination radius in the same
// unit, is finite, positive and strictly increasing over (0, upper] and at
// upper within kMaxRadialReach times upper: a warp every destination point
// of that disc maps through once, onto the image. Huge or non-finite
// coefficients fail here even where a closed-form fold test overflows.
template <typename Radius>
bool IsSoundRadialMap(const Radius& radius, real64 upper) {
  constexpr int kSamples = 256;
  if (!(upper > 0.0) || !(upper < 1e300)) return upper == 0.0;
  real64 previous = 0.0;
  for (int i = 1; i <= kSamples; ++i) {
    const real64 r = radius(upper * i / kSamples);
    if (!(r > previous) || !(r < 1e300)) return false;
    previous = r;
  }
  return previous <= kMaxRadialReach * upper;
}

// ((1 + k1·x + k2·x² + k3·x³)·s0 − 1)·amount + 1 at a squared normalised
// radius x.
class wz_rectilinear_model_ratio_function final : public wz_warp_function {
 public:
  wz_rectilinear_model_ratio_function(real64 s0, real64 k1, real64 k2, real64 k3, real64 amount)
      : fS0(s0), fK1(k1), fK2(k2), fK3(k3), fAmount(amount) {}
  real64 Evaluate(real64 x) const override;

 private:
  real64 fS0, fK1, fK2, fK3, fAmount;
};

// M(n·x).
class wz_rectilinear_norm_ratio_function final : public dng_1d_function {
 public:
  wz_rectilinear_norm_ratio_function(const wz_rectilinear_model_ratio_function& ratio, real64 n)
      : fRatio(ratio), fN(n) {}
  real64 Evaluate(real64 x) const override { return fRatio.Evaluate(fN * x); }
  real64 N() const { return fN; }
  const wz_rectilinear_model_ratio_function& Ratio() const { return fRatio; }

 private:
  wz_rectilinear_model_ratio_function fRatio;
  real64 fN;
};

// M(x²)·x.
class wz_rectilinear_model_radius_function final : public wz_warp_function {
 public:
  explicit wz_rectilinear_model_radius_function(const wz_rectilinear_model_ratio_function& ratio) : fRatio(ratio) {}
  real64 Evaluate(real64 x) const override { return fRatio.Evaluate(x * x) * x; }

 private:
  wz_rectilinear_model_ratio_function fRatio;
};

// N(x²)·√n·x: the model radius at √n·x.
class wz_rectilinear_norm_radius_function final : public dng_1d_function {
 public:
  explicit wz_rectilinear_norm_radius_function(const wz_rectilinear_norm_ratio_function& ratio);
  real64 Evaluate(real64 x) const override { return fRatio.Evaluate(x * x) * fRootN * x; }

 private:
  wz_rectilinear_norm_ratio_function fRatio;
  real64 fRootN;
};

// The normalised source radius per destination pixel of a fisheye model at
// a squared destination radius x in pixels: 1/F + f·(g·D/ρ − 1/F), with ρ
// = e·√x, θ = atan(ρ/F) and D = θ·(1 + k1·θ² + k2·θ⁴); 1/F for x ≤ 0.
class wz_fisheye_pixel_ratio_function final : public wz_warp_function {
 public:
  wz_fisheye_pixel_ratio_function(real64 k1, real64 k2, real64 fx, real64 fy, real64 stretch, real64 amount,
                                  real64 scale);
  real64 Evaluate(real64 x) const override;
  real64 Scale() const { return fScale; }

 private:
  real64 fK1, fK2, fStretch, fAmount, fScale;
  // √(fx·fy) and its reciprocal.
  real64 fF, fInvF;
};

// P(x²)·x/g.
class wz_fisheye_pixel_radius_function final : public wz_warp_function {
 public:
  explicit wz_fisheye_pixel_radius_function(const wz_fisheye_pixel_ratio_function& ratio)
      : fRatio(ratio), fInvScale(1.0 / ratio.Scale()) {}
  real64 Evaluate(real64 x) const override { return fRatio.Evaluate(x * x) * x * fInvScale; }

 private:
  wz_fisheye_pixel_ratio_function fRatio;
  real64 fInvScale;
};

// P(n·x).
class wz_fisheye_norm_ratio_function final : public dng_1d_function {
 public:
  wz_fisheye_norm_ratio_function(const wz_fisheye_pixel_ratio_function& ratio, real64 n) : fRatio(ratio), fN(n) {}
  real64 Evaluate(real64 x) const override { return fRatio.Evaluate(fN * x); }

 private:
  wz_fisheye_pixel_ratio_function fRatio;
  real64 fN;
};

// Q(n·x).
class wz_fisheye_norm_radius_function final : public dng_1d_function {
 public:
  wz_fisheye_norm_radius_function(const wz_fisheye_pixel_radius_function& radius, real64 n) : fRadius(radius), fN(n) {}
  real64 Evaluate(real64 x) const override { return fRadius.Evaluate(fN * x); }

 private:
  wz_fisheye_pixel_radius_function fRadius;
  real64 fN;
};

// R(x)/(c·x), and for x ≤ 0 its value at 2^-14, so the centre never
// divides by zero. R is referenced and must outlive this function.
class wz_warp_combined_ratio_function final : public dng_1d_function {
 public:
  static constexpr real64 kZeroArgument = 0.00006103515625;

  wz_warp_combined_ratio_function(const dng_1d_function& radius, real64 c);
  real64 Evaluate(real64 x) const override;

 private:
  real64 Ratio(real64 x) const { return fRadius.Evaluate(x) / (fC * x); }

  const dng_1d_function& fRadius;
  real64 fC;
  real64 fAtZero;
};
