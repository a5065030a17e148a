/*
 * Collects the curve mathematics of the raw stages: square-root style encoding of pixel rows,
 * splines and Bezier curves, polynomial roots, lightness and small tone curves with their
 * inverses. The 16-bit row functions read global tables that wz_initialize_map_linear_to_nonlinear
 * must have built before, while the float ones compute each sample directly. Most of the rest are
 * pure functions of their arguments, and the Bezier evaluation rests on the quadratic solver.
 */
#include "raw/pipe/wz_curves.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/kernels/wz_raw_kernel_table.h"

// These stay null until the tables are built. The tables belong to a function-local static, so
// users must not free them.
std::atomic<const uint16*> gMapLinear16toNonLinear16{nullptr};
std::atomic<const uint16*> gMapNonLinear16toLinear16{nullptr};
std::atomic<const real32*> gMapLinear16toNonLinearReal32{nullptr};

const dng_1d_function& wz_linear_to_nonlinear_function::Get() {
  static const wz_linear_to_nonlinear_function instance;
  return instance;
}

namespace {

struct NonlinearTables {
  NonlinearTables() : toNonlinear(65536), toLinear(65536), toNonlinearReal(65536) {
    for (uint32 i = 0; i < 65536; ++i) {
      // 65537 / 2^32 is exact as a float and stands for 1 / 65535. Times 65535 it rounds to
      // exactly 1, so the last entry reaches the top of the range.
      const real32 a = real32(i) * real32(65537.0 / 4294967296.0);
      const real32 e = std::clamp(sqrt_encode_unit(a), 0.0f, 1.0f);
      const real32 d = std::clamp(sqrt_decode_unit(a), 0.0f, 1.0f);
      toNonlinearReal[i] = e;
      toNonlinear[i] = uint16(e * 65535.0f + 0.5f);
      toLinear[i] = uint16(d * 65535.0f + 0.5f);
    }
    // Published only once every entry is written.
    gMapLinear16toNonLinearReal32.store(toNonlinearReal.data(), std::memory_order_release);
    gMapNonLinear16toLinear16.store(toLinear.data(), std::memory_order_release);
    gMapLinear16toNonLinear16.store(toNonlinear.data(), std::memory_order_release);
  }
  // The global pointers point into these vectors, so they must not be resized after publication.
  std::vector<uint16> toNonlinear, toLinear;
  std::vector<real32> toNonlinearReal;
};

void Map16(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area, uint32 plane, uint32 planes,
           const uint16* table, const char* message) {
  // A null table means the initialization hasn't run. The message names the calling function.
  if (!table) dng_throw_program_error(message);
  for (uint32 p = plane; p < plane + planes; ++p)
    for (int32 r = area.t; r < area.b; ++r) {
      gWZRawKernelTable.MapRowS16(src.ConstPixel_T<int16_t>(r, area.l, p), dst.DirtyPixel_T<int16_t>(r, area.l, p),
                                  area.Width(), table);
    }
}

template <typename F>
void Map32(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area, uint32 plane, uint32 planes,
           F&& f) {
  for (uint32 p = plane; p < plane + planes; ++p)
    for (int32 r = area.t; r < area.b; ++r) {
      const real32* s = src.ConstPixel_T<real32>(r, area.l, p);
      real32* d = dst.DirtyPixel_T<real32>(r, area.l, p);
      // Each output depends on the input at the same place alone, so src and dst may be the same
      // buffer.
      for (uint32 c = 0; c < area.Width(); ++c) d[c] = f(s[c]);
    }
}

}  // namespace

void wz_initialize_map_linear_to_nonlinear() {
  // A function-local static: built once however many threads ask first.
  static const NonlinearTables tables;
}

void LinearToNonlinear16(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area, uint32 plane,
                         uint32 planes) {
  // The acquire pairs with the release in the constructor: a thread that sees the pointer also
  // sees the filled entries.
  Map16(src, dst, area, plane, planes, gMapLinear16toNonLinear16.load(std::memory_order_acquire),
        "Bad gMapLinear16toNonLinear16 pointer in LinearToNonlinear16.");
}

void NonlinearToLinear16(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area, uint32 plane,
                         uint32 planes) {
  Map16(src, dst, area, plane, planes, gMapNonLinear16toLinear16.load(std::memory_order_acquire),
        "Bad gMapNonLinear16toLinear16 pointer in NonlinearToLinear16.");
}

void LinearToNonlinear32(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area, uint32 plane,
                         uint32 planes) {
  // Below 0 the curve continues along its slope at 0 (8 x the encoding's factor).
  Map32(src, dst, area, plane, planes,
        [](real32 v) { return v < 0.0f ? v * 8.515609741210938f : sqrt_encode_unit(v); });
}

void NonlinearToLinear32(const dng_pixel_buffer& src, dng_pixel_buffer& dst, const dng_int_rect& area, uint32 plane,
                         uint32 planes) {
  // The factor for negative values is the reciprocal of the one in LinearToNonlinear32, so they
  // survive a round trip up to rounding.
  Map32(src, dst, area, plane, planes,
        [](real32 v) { return v < 0.0f ? v * 0.1174314022064209f : sqrt_decode_unit(v); });
}

wz_quadratic_bezier::wz_quadratic_bezier(real64 x0, real64 y0, real64 x1, real64 y1, real64 x2, real64 y2)
    : fX0(x0), fY0(y0), fX1(x1), fY1(y1), fX2(x2), fY2(y2) {
  // Strictly ordered x values make x(t) monotone, so each x between the ends belongs to one t. NaN
  // fails the test too.
  if (!((x0 < x1 && x1 < x2) || (x0 > x1 && x1 > x2))) dng_throw_program_error("Bad order of x0, x1, x2");
  const bool forward = x0 < x2;
  fXLo = forward ? x0 : x2;
  fYLo = forward ? y0 : y2;
  fXHi = forward ? x2 : x0;
  fYHi = forward ? y2 : y0;
}

real64 wz_quadratic_bezier::Evaluate(real64 x) const {
  if (x <= fXLo) return fYLo;
  if (x >= fXHi) return fYHi;
  // Writes x(t) = x as a quadratic in t, highest power first. With x0, x1, x2 = 0, 0.5, 1 the
  // square term vanishes and the solver's linear case gives t = x.
  const dng_vector roots = wz_solve_quadratic(dng_vector_3(fX0 - 2.0 * fX1 + fX2, 2.0 * fX1 - 2.0 * fX0, fX0 - x));
  real64 t = 0.0;
  for (uint32 i = 0; i < roots.Count(); ++i) {
    if (roots[i] >= 0.0 && roots[i] <= 1.0) {
      t = roots[i];
      break;
    }
  }
  return (1.0 - t) * (1.0 - t) * fY0 + 2.0 * t * (1.0 - t) * fY1 + t * t * fY2;
}

// Fills S with one tangent per point: the secant slopes at the two ends, the mean of the
// neighbouring secants inside, then a limiting pass. X and Y must have the same length.
void dng_monotone_spline_solver::Solve() {
  const size_t n = X.size();
  if (n <= 1) dng_throw_program_error("Too few points");
  std::vector<real64> d(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    const real64 dx = X[i + 1] - X[i], dy = Y[i + 1] - Y[i];
    // Points with equal x get a steep finite slope instead of a division by zero, and two
    // identical points get slope 1.
    d[i] = dx == 0.0 ? (dy + 1e-8) / (dx + 1e-8) : dy / dx;
  }
  S.assign(n, 0.0);
  S[0] = d[0];
  S[n - 1] = d[n - 2];
  for (size_t i = 1; i + 1 < n; ++i) S[i] = (d[i - 1] + d[i]) / 2.0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const real64 a = d[i] == 0.0 ? 0.0 : S[i] / d[i];
    const real64 b = d[i] == 0.0 ? 0.0 : S[i + 1] / d[i];
    if (d[i] == 0.0 || a == 0.0 || b == 0.0) {
      S[i] = S[i + 1] = 0.0;
    } else if (a * a + b * b > 9.0) {
      // Shrinks both tangents so that (a, b) lies on the circle of radius 3, which limits
      // overshoot. For a secant of 1 and tangents 4 and 3, k = 3 / 5 gives 2.4 and 1.8. The next
      // interval starts from the changed S[i + 1].
      const real64 k = 3.0 / std::sqrt(a * a + b * b);
      S[i] *= k;
      S[i + 1] *= k;
    }
  }
}

namespace {

// Zero counts as positive. A result of 0 would lose the square root in the solvers when b is 0.
real64 Sign(real64 v) { return v >= 0.0 ? 1.0 : -1.0; }

dng_vector Roots(std::initializer_list<real64> values) {
  dng_vector v(uint32(values.size()));
  uint32 i = 0;
  for (real64 x : values) v[i++] = x;
  return v;
}

}  // namespace

// Takes the coefficients from the highest power down and returns the real roots unsorted, a double
// root twice. The result is empty when there is none or when both a and b are 0.
dng_vector wz_solve_quadratic(const dng_vector& k) {
  if (k.Count() != 3) dng_throw_program_error("quadratic needs three coefficients");
  const real64 a = k[0], b = k[1], c = k[2];
  if (a != 0.0) {
    const real64 disc = b * b - 4.0 * a * c;
    if (disc < 0.0) return dng_vector();
    // Adding two terms of the same sign avoids cancellation, and the other root follows from the
    // product c / a. For x^2 - 3x + 2, q = 2 gives the roots 2 and 1.
    const real64 q = -0.5 * (b + Sign(b) * std::sqrt(disc));
    // q is 0 only when b and c are: the double root 0.
    if (q == 0.0) return Roots({0.0, 0.0});
    return Roots({q / a, c / q});
  }
  if (b != 0.0) return Roots({-c / b});
  return dng_vector();
}

dng_vector wz_solve_cubic(const dng_vector& k) {
  if (k.Count() != 4) dng_throw_program_error("cubic needs four coefficients");
  const real64 a = k[0], b = k[1], c = k[2], d = k[3];
  if (a != 0.0) {
    const real64 p = b / a;
    const real64 Q = (p * p - 3.0 * c / a) / 9.0;
    const real64 R = (2.0 * p * p * p - 9.0 * p * c / a + 27.0 * d / a) / 54.0;
    const real64 Q3 = Q * Q * Q;
    if (Q3 > R * R) {
      // Three distinct real roots, found by the trigonometric form. x^3 - x has Q = 1/3 and R = 0
      // and yields -1, 1, 0, so callers can't rely on ascending order.
      const real64 theta = std::acos(R / std::sqrt(Q3));
      const real64 m = -2.0 * std::sqrt(Q);
      return Roots({m * std::cos(theta / 3.0) - p / 3.0, m * std::cos((theta + 2.0 * M_PI) / 3.0) - p / 3.0,
                    m * std::cos((theta - 2.0 * M_PI) / 3.0) - p / 3.0});
    }
    const real64 A = -Sign(R) * std::cbrt(std::fabs(R) + std::sqrt(R * R - Q3));
    // A is 0 only when Q and R both are, which is the triple root -p / 3.
    const real64 B = A == 0.0 ? 0.0 : Q / A;
    return Roots({A + B - p / 3.0});
  }
  if (b != 0.0) {
    const real64 disc = c * c - 4.0 * b * d;
    if (disc < 0.0) return dng_vector();
    // Here a double root is returned once, unlike in wz_solve_quadratic.
    if (disc == 0.0) return Roots({-c / (2.0 * b)});
    const real64 q = -0.5 * (c + Sign(c) * std::sqrt(disc));
    return Roots({q / b, d / q});
  }
  if (c != 0.0) return Roots({-d / c});
  return dng_vector();
}

// Maps 0..1 to 0..100. The cube root and the straight piece meet at lightness 8, where y =
// (6/29)^3.
real64 wz_lab_lightness(real64 y) {
  return y > 0.008856451679035631 ? 116.0 * std::cbrt(y) - 16.0 : 903.2962962962963 * y;
}

real64 wz_lab_lightness_inverse(real64 l) {
  const real64 t = std::pow((l + 16.0) / 116.0, 3.0);
  // The threshold is tested on the cubed value, which passes it just where l passes 8. The factor
  // below it is 1 / 903.296.
  return t > 0.008856451679035631 ? t : l * 0.0011070564598794539;
}

bool dng_matrix_is_identity(const dng_matrix& m, real64 tolerance) {
  if (m.IsEmpty() || m.Rows() != m.Cols()) return false;
  for (uint32 i = 0; i < m.Rows(); ++i)
    for (uint32 j = 0; j < m.Cols(); ++j) {
      if (std::fabs(m[i][j] - (i == j ? 1.0 : 0.0)) > tolerance) return false;
    }
  return true;
}

bool wz_curve_is_near_identity(const dng_1d_function& f, real64 tolerance, uint32 n) {
  if (f.IsIdentity()) return true;
  for (uint32 i = 0; i <= n; ++i) {
    // Divides by n + 1, so n = 3 tests 0, 0.25, 0.5 and 0.75.
    const real64 x = real64(i) / real64(n + 1);
    if (std::fabs(x - f.Evaluate(x)) > tolerance) return false;
  }
  return true;
}

real64 wz_slope_map_evaluate(real64 x, real64 s, real64 k) {
  if (s == 1.0) return x;
  // Without a straight part this is a rational curve through (0, 0) and (1, 1) with slope s at 0:
  // s = 2 takes 0.5 to 2/3.
  if (k <= 0.0) return 1.0 - (1.0 - x) / (x * (s - 1.0) + 1.0);
  const real64 kx = s > 1.0 ? k / s : k;
  const real64 ky = s > 1.0 ? k : s * k;
  if (x <= kx) return s * x;
  if (ky >= 1.0) return 1.0;
  // Fits the rational curve into the box above the straight part, its slope rescaled so that the
  // pieces join smoothly. For s = 2 and k = 0.5 the joint is (0.25, 0.5) and the inner slope 3, so
  // x = 0.625 gives 0.5 + 0.5 x 0.75 = 0.875. The k of 0 ends the recursion after one call.
  return ky + (1.0 - ky) * wz_slope_map_evaluate((x - kx) / (1.0 - kx), s * (1.0 - kx) / (1.0 - ky), 0.0);
}

real64 wz_pull_curve(real64 x, real64 amount) {
  while (amount > 0.0) {
    // Steps of at most 0.5 keep the slope at 0 from falling below 0.5 in a single step. An amount
    // of 0.8 runs as 0.5, then 0.3, and each step leaves 0, 1 and -1 in place.
    const real64 f = std::min(amount, 0.5);
    x = x * (std::fabs(x) * f + 1.0 - f);
    amount -= f;
  }
  return x;
}

real64 wz_pull_step_inverse(real64 y, real64 f) {
  if (y < 0.0) return -wz_pull_step_inverse(-y, f);
  if (f < 1e-6) return y;
  // The positive root of f x^2 + (1 - f) x = y: y = 0.375 with f = 0.5 gives 0.5. A tiny f
  // returned earlier, as it would divide by almost zero.
  return (std::sqrt((1.0 - f) * (1.0 - f) + 4.0 * f * y) - (1.0 - f)) / (2.0 * f);
}

real64 wz_pull_curve_inverse(real64 y, real64 amount) {
  // The forward curve ends with the remainder, so the remainder has to be undone first and the 0.5
  // steps after it.
  if (amount > 0.5) return wz_pull_step_inverse(wz_pull_curve_inverse(y, amount - 0.5), 0.5);
  return wz_pull_step_inverse(y, amount);
}

// The parabola through a, b and c at t = -1, 0 and 1.
real64 wz_quadratic_interpolate(real64 t, real64 a, real64 b, real64 c) {
  return b + t * (t * ((a + c) / 2.0 - b) + (c - a) / 2.0);
}

real64 wz_quadratic_interpolate_inverse(real64 target, real64 a, real64 b, real64 c) {
  // Falling values are solved with the ends swapped, which mirrors t, hence the minus sign.
  if (c < a) return -wz_quadratic_interpolate_inverse(target, c, b, a);
  const real64 l = a + c - 2.0 * b;
  const real64 r = (c - a) / 2.0;
  if (std::fabs(l) < 1e-6) return (target - b) / (c - b);
  // For a, b, c = 0, 1, 4 and target 2.25, l and r are both 2, and (3 - 2) / 2 = 0.5. Nearly
  // straight data took the linear way above, since l is the divisor here.
  return (std::sqrt(r * r - 2.0 * l * (b - target)) - r) / l;
}

// The cast cuts toward zero, so halves round away from it: 2.5 gives 3 and -2.5 gives -3.
int32 round_real32_to_int(real32 x) { return int32(x > 0.0f ? x + 0.5f : x - 0.5f); }

// -32768 becomes 0 and 32767 becomes exactly 1.
real32 offset_int16_to_real32(int16 s) { return real32(int32(s) + 0x8000) * real32(65537.0 / 4294967296.0); }

int16 real32_to_offset_int16(real32 x) {
  // Adding a half before the cast rounds to the nearest code: 0.5 becomes 32768 and, less the
  // offset, 0.
  const int32 v = int32(x * 65535.0f + 0.5f) - 0x8000;
  return int16(std::clamp(v, -32768, 32767));
}

// A b of negative zero counts as positive, unlike with std::copysign.
real64 copy_sign(real64 a, real64 b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

real64 wz_pythag(real64 a, real64 b) {
  const real64 x = std::fabs(a), y = std::fabs(b);
  // Dividing by the larger value keeps the squares from overflowing: 3e200 and 4e200 give 5e200.
  if (x > y) return x * std::sqrt(1.0 + (y / x) * (y / x));
  if (y == 0.0) return 0.0;
  return y * std::sqrt(1.0 + (x / y) * (x / y));
}
