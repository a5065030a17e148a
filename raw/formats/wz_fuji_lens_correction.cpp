/*
 * Turns sampled lens tables into polynomial correction opcodes on a negative. Table points are
 * fitted by least squares in the table's own radius unit, and the coefficients are then rescaled
 * to a radius that is 1 at the trim rectangle's corner. The vignetting path makes one gain
 * polynomial. The warp path fits red, blue and distortion separately, normalises the distortion
 * and then composes it into the colour planes, so that each plane needs just one polynomial.
 * Failures are caught here and end in a weaker correction or none.
 */
#include "raw/formats/wz_fuji_lens_correction.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "dng/foundation/dng_misc_opcodes.h"
#include "raw/input/wz_negative.h"
#include "raw/lens/wz_opcode_warp_rectilinear.h"
#include "raw/pipe/wz_matrix_nr.h"

namespace {

// k0 = 1 alone maps every radius to itself.
dng_vector FujiIdentity() {
  dng_vector v(4);
  v[0] = 1.0;
  return v;
}

bool FujiFinite(const dng_vector& v) {
  for (uint32 i = 0; i < v.Count(); ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

real64 FujiTrimDiagonal(const dng_int_rect& trim) {
  const real64 w = std::max(0, trim.r - trim.l);
  const real64 h = std::max(0, trim.b - trim.t);
  return std::hypot(w, h);
}

// r (k0 + k1 r^2 + k2 r^4 + k3 r^6) / r.
real64 FujiRatio(const dng_vector& k, real64 r2) { return k[0] + r2 * (k[1] + r2 * (k[2] + r2 * k[3])); }

// The odd polynomial (x, x^3, x^5, x^7) through the points by least squares.
dng_vector FujiFitOdd(const std::vector<real64>& x, const std::vector<real64>& y) {
  // The solver's matrix and vectors count from 1, the dng_vector from 0, hence the i + 1 below.
  // There is no constant column, so the fitted curve passes through the origin.
  const uint32 n = uint32(x.size());
  dng_matrix_nr a(n, 4);
  dng_vector_nr b(n);
  for (uint32 i = 0; i < n; ++i) {
    const real64 x2 = x[i] * x[i];
    a(i + 1, 1) = x[i];
    a(i + 1, 2) = x[i] * x2;
    a(i + 1, 3) = x[i] * x2 * x2;
    a(i + 1, 4) = x[i] * x2 * x2 * x2;
    b[i + 1] = y[i];
  }
  const dng_vector_nr k = dng_matrix_nr_solve(a, b);
  dng_vector out(4);
  for (uint32 i = 0; i < 4; ++i) out[i] = k[i + 1];
  return out;
}

}  // namespace

bool wz_fit_fuji_radial_table(const wz_fuji_lens_table& table, const std::vector<real64>& values,
                              const dng_int_rect& trim, wz_fuji_table_kind kind, dng_vector& out) {
  // Set before any test, so that `out` is usable after a false return. The warp code relies on
  // this when only one of red and blue can be fitted.
  out = FujiIdentity();
  const size_t n = table.fRadii.size();
  if (table.fReference == 0 || n == 0 || values.size() != n) return false;
  try {
    std::vector<real64> u(n), v(n);
    for (size_t i = 0; i < n; ++i) {
      const real64 x = table.fRadii[i], y = values[i];
      if (kind == wz_fuji_table_kind::kDistortion) {
        // The percentage moves to the input side: at radius 1 with -2 %, the point is (1 / 0.98,
        // 1), so the fit leads from about 1.0204 back to 1.
        u[i] = x / (y / 100.0 + 1.0);
        v[i] = x;
      } else {
        u[i] = x;
        // The value is a relative deviation: 0.001 at radius 0.5 gives 0.5005.
        v[i] = (y + 1.0) * x;
      }
    }
    const dng_vector k = FujiFitOdd(u, v);
    // c is the square of the half-diagonal in table units. Input and output radius are both
    // rescaled, so k0 stays and each later term gains one factor c. A diagonal of 6000 with a
    // reference of 1500 gives c = 4 and factors 4, 16 and 64.
    const real64 c = std::pow(FujiTrimDiagonal(trim) / (2.0 * table.fReference), 2.0);
    dng_vector fit(4);
    fit[0] = k[0];
    fit[1] = k[1] * c;
    fit[2] = k[2] * c * c;
    fit[3] = k[3] * c * c * c;
    // A distortion of -100 % or a degenerate solve gives no usable warp.
    if (!FujiFinite(fit)) return false;
    out = fit;
    return true;
  } catch (...) {
    return false;
  }
}

bool wz_normalize_fuji_distortion(const dng_int_rect& trim, dng_vector& k) {
  // The centre lies between pixel centres: columns 0 to 3999 give 1999.5.
  const real64 cx = (real64(trim.l) + trim.r - 1) / 2, cy = (real64(trim.t) + trim.b - 1) / 2;
  const real64 q = 1.0 / (FujiTrimDiagonal(trim) / 2);
  real64 m = -1;
  const auto at = [&](int32 y, int32 x) {
    // The ratio f(r) / r is sampled at each border pixel; the interior is not looked at.
    const real64 dx = (x - cx) * q, dy = (y - cy) * q;
    m = std::max(m, FujiRatio(k, dx * dx + dy * dy));
  };
  for (int32 x = trim.l; x < trim.r; ++x) {
    at(trim.t, x);
    at(trim.b - 1, x);
  }
  for (int32 y = trim.t; y < trim.b; ++y) {
    at(y, trim.l);
    at(y, trim.r - 1);
  }
  // An empty rectangle or a polynomial that is nowhere positive on the
  // border has no scale that brings it to 1.
  if (!(m > 0) || !std::isfinite(m)) return false;
  // The powers 1, 3, 5 and 7 are those of f(s r). A maximum of 1.25 gives s = 0.8, so k0 is
  // multiplied by 0.8 and k1 by 0.512.
  const real64 s = 1.0 / m;
  dng_vector scaled(4);
  scaled[0] = k[0] * s;
  scaled[1] = k[1] * s * s * s;
  scaled[2] = k[2] * std::pow(s, 5);
  scaled[3] = k[3] * std::pow(s, 7);
  if (!FujiFinite(scaled)) return false;
  k = scaled;
  return true;
}

void wz_compose_radial_polynomials(const dng_vector& first, dng_vector& second) {
  try {
    std::vector<real64> x(33), z(33);
    // The exact composition has terms up to r^49, so it is sampled at 33 radii from 0 to 1 and
    // fitted again with the four terms the opcode takes.
    for (uint32 i = 0; i <= 32; ++i) {
      x[i] = i / 32.0;
      const real64 y = x[i] * FujiRatio(first, x[i] * x[i]);
      z[i] = y * FujiRatio(second, y * y);
    }
    const dng_vector fit = FujiFitOdd(x, z);
    second = FujiFinite(fit) ? fit : first;
  } catch (...) {
    second = first;
  }
}

void wz_add_fuji_vignette_opcode(const wz_fuji_lens_tables& tables, const dng_int_rect& trim, wz_negative& negative) {
  const wz_fuji_lens_table& t = tables.fVignetting;
  const size_t n = t.fRadii.size();
  if (t.fReference == 0 || n == 0 || t.fValues.size() != n) return;
  try {
    dng_matrix_nr a(uint32(n), 5);
    dng_vector_nr b{uint32(n)};
    for (size_t i = 0; i < n; ++i) {
      const real64 x2 = t.fRadii[i] * t.fRadii[i];
      // The gain that restores the illumination, never below 1; an
      // illumination of 0 has none.
      const real64 g = std::max(1.0 / std::min(t.fValues[i] / 100.0, 1.0), 1.0);
      real64 p = x2;
      for (uint32 j = 1; j <= 5; ++j, p *= x2) a(uint32(i) + 1, j) = p;
      // The opcode's gain is 1 plus the polynomial, so the fit is for the part above 1, in powers
      // r^2 to r^10.
      b[uint32(i) + 1] = g - 1.0;
    }
    const dng_vector_nr k = dng_matrix_nr_solve(a, b);
    const real64 c = std::pow(FujiTrimDiagonal(trim) / (2.0 * t.fReference), 2.0);
    std::vector<real64> coefficients(5);
    // The power of r^2 is j + 1, so the first coefficient already takes one factor c.
    real64 cj = c;
    for (uint32 j = 0; j < 5; ++j, cj *= c) coefficients[j] = k[j + 1] * cj;
    const dng_vignette_radial_params params(coefficients, dng_point_real64(0.5, 0.5));
    if (!params.IsValid()) return;
    negative.OpcodeList2().Append(std::make_unique<dng_opcode_FixVignetteRadial>(params, 1));
  } catch (...) {
    // The file reads on without a vignetting correction.
  }
}

void wz_add_fuji_warp_opcode(const wz_fuji_lens_tables& tables, bool x100, const dng_int_rect& trim,
                             wz_negative& negative) {
  try {
    const wz_fuji_lens_table& ca = tables.fChromaticAberration;
    dng_vector red, blue, green;
    const bool redFit = wz_fit_fuji_radial_table(ca, ca.fValues, trim, wz_fuji_table_kind::kChromaticAberration, red);
    const bool blueFit =
        wz_fit_fuji_radial_table(ca, ca.fValues2, trim, wz_fuji_table_kind::kChromaticAberration, blue);
    const bool chromatic = redFit || blueFit;
    if (x100 && chromatic) {
      // A k0 of 1.002 becomes 1.001, and a plane that could not be fitted stays at 1.
      red[0] = (red[0] + 1.0) / 2.0;
      blue[0] = (blue[0] + 1.0) / 2.0;
    }
    const wz_fuji_lens_table& d = tables.fDistortion;
    bool distortion = wz_fit_fuji_radial_table(d, d.fValues, trim, wz_fuji_table_kind::kDistortion, green);
    // Losing the distortion here still leaves the chromatic correction to be used.
    if (distortion && !wz_normalize_fuji_distortion(trim, green)) distortion = false;
    if (!distortion && !chromatic) return;

    dng_warp_params_rectilinear params;
    if (distortion && chromatic) {
      params.fPlanes = 3;
      // Distortion is applied first and the plane's own deviation to its result. A colour without
      // a fit is the identity, so it ends up following green.
      wz_compose_radial_polynomials(green, red);
      wz_compose_radial_polynomials(green, blue);
      params.fRadParams[0] = red;
      params.fRadParams[1] = green;
      params.fRadParams[2] = blue;
    } else if (distortion) {
      // One plane's parameters serve all planes of the image.
      params.fPlanes = 1;
      params.fRadParams[0] = green;
    } else {
      params.fPlanes = 3;
      params.fRadParams[0] = red;
      // Red and blue are ratios relative to green, which therefore stays in place.
      params.fRadParams[1] = FujiIdentity();
      params.fRadParams[2] = blue;
    }
    for (uint32 p = 0; p < params.fPlanes; ++p)
      if (!FujiFinite(params.fRadParams[p])) return;
    negative.OpcodeList3().Append(std::make_unique<wz_opcode_WarpRectilinear>(params, 1));
  } catch (...) {
    // Parameters the warp refuses leave the negative without one.
  }
}
