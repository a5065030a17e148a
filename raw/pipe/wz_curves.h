// The engine's curve toolkit: its nonlinear encoding of linear light with
// 65536-entry tables and area converters, the quadratic Bezier segment, the
// monotone spline, polynomial roots, CIE lightness, the slope map, the pull
// curve, quadratic interpolation and the offset 16-bit form (a signed sample
// s stands for (s + 0x8000) / 65535).
#pragma once

#include <atomic>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_matrix.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_spline.h"
#include "dng/foundation/dng_types.h"
#include "raw/simd/wz_encodings.h"

// The square-root encoding (raw/simd/wz_encodings.h) as a 1-D function.
class wz_linear_to_nonlinear_function : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override { return sqrt_encode_unit(real32(x)); }
  real64 EvaluateInverse(real64 y) const override { return sqrt_decode_unit(real32(y)); }
  static const dng_1d_function& Get();
};

// Null until wz_initialize_map_linear_to_nonlinear has built all three;
// indexed by a 16-bit unsigned value.
extern std::atomic<const uint16*> gMapLinear16toNonLinear16;
extern std::atomic<const uint16*> gMapNonLinear16toLinear16;
extern std::atomic<const real32*> gMapLinear16toNonLinearReal32;
void wz_initialize_map_linear_to_nonlinear();

// Offset 16-bit samples of the area and planes through the tables (program
// error when they are not built); float forms compute per sample.
void LinearToNonlinear16(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area, uint32 plane,
                         uint32 planes);
void NonlinearToLinear16(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area, uint32 plane,
                         uint32 planes);
void LinearToNonlinear32(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area, uint32 plane,
                         uint32 planes);
void NonlinearToLinear32(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area, uint32 plane,
                         uint32 planes);

// One quadratic Bezier segment as a function of x; x must be strictly
// monotone along the control points.
class wz_quadratic_bezier : public dng_1d_function {
 public:
  wz_quadratic_bezier(real64 x0, real64 y0, real64 x1, real64 y1, real64 x2, real64 y2);
  real64 Evaluate(real64 x) const override;

 private:
  real64 fX0, fY0, fX1, fY1, fX2, fY2;
  real64 fXLo, fYLo, fXHi, fYHi;
};

// Slopes limited so that the cubic pieces never overshoot their points.
class dng_monotone_spline_solver : public dng_spline_solver {
 public:
  void Solve() override;
};

// Real roots of a t^2 + b t + c (coefficients a, b, c), 0 to 2 of them.
dng_vector wz_solve_quadratic(const dng_vector& coefficients);
// Real roots of a x^3 + b x^2 + c x + d, 0 to 3 of them.
dng_vector wz_solve_cubic(const dng_vector& coefficients);

// CIE L* (0..100) of a relative luminance, and back.
real64 wz_lab_lightness(real64 y);
real64 wz_lab_lightness_inverse(real64 l);
inline real64 wz_lab_gamma_encode(real64 x) { return wz_lab_lightness(x) / 100.0; }
inline real64 wz_lab_gamma_decode(real64 x) { return wz_lab_lightness_inverse(100.0 * x); }

bool dng_matrix_is_identity(const dng_matrix& m, real64 tolerance);
// Samples i / (n + 1), i = 0..n.
bool wz_curve_is_near_identity(const dng_1d_function& f, real64 tolerance, uint32 n);

real64 wz_slope_map_evaluate(real64 x, real64 slope, real64 knee);
real64 wz_pull_curve(real64 x, real64 amount);
real64 wz_pull_step_inverse(real64 y, real64 f);
real64 wz_pull_curve_inverse(real64 y, real64 amount);
// Through a at -1, b at 0 and c at +1; the inverse gives the offset in
// [-1, 1] where the parabola reaches the target.
real64 wz_quadratic_interpolate(real64 t, real64 a, real64 b, real64 c);
real64 wz_quadratic_interpolate_inverse(real64 target, real64 a, real64 b, real64 c);

int32 round_real32_to_int(real32 x);
real32 offset_int16_to_real32(int16 s);
int16 real32_to_offset_int16(real32 x);
real64 copy_sign(real64 a, real64 b);
real64 wz_pythag(real64 a, real64 b);
