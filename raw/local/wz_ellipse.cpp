#include "raw/local/wz_ellipse.h"

#include <cmath>

#include "dng/foundation/dng_exception.h"

bool wz_ellipse::IsValid() const { return fRadiusV > 0.0 && fRadiusH > 0.0 && std::fabs(fTilt) < 1.0; }

wz_warp_ellipse wz_ellipse::AsWarpEllipse() const {
  wz_warp_ellipse e;
  e.fCenterV = fCenterV;
  e.fCenterH = fCenterH;
  e.fRadiusV = fRadiusV;
  e.fRadiusH = fRadiusH;
  e.fTilt = fTilt;
  return e;
}

wz_ellipse_implicit wz_ellipse::Implicit() const {
  if (!IsValid()) dng_throw_matrix_math_error();
  const real64 b = fTilt, k = 1.0 - b * b;
  wz_ellipse_implicit q;
  q.fA = 1.0 / (k * fRadiusV * fRadiusV);
  q.fB = 2.0 * b / ((b * b - 1.0) * fRadiusH * fRadiusV);
  q.fC = 1.0 / (k * fRadiusH * fRadiusH);
  q.fOffsetV = 0.5 - fCenterV;
  q.fOffsetH = 0.5 - fCenterH;
  return q;
}

wz_ellipse wz_ellipse::Map(const dng_matrix& m) const {
  const wz_ellipse_implicit q = Implicit();
  if (m.Rows() != 3 || m.Cols() != 3 || m[2][0] != 0.0 || m[2][1] != 0.0 || m[2][2] != 1.0) {
    dng_throw_matrix_math_error();
  }
  // x' = L x + t turns the form Q into L^-T Q L^-1.
  const real64 a = m[0][0], b = m[0][1], c = m[1][0], d = m[1][1];
  const real64 det = a * d - b * c;
  if (!std::isfinite(det) || det == 0.0) dng_throw_matrix_math_error();
  const real64 i00 = d / det, i01 = -b / det, i10 = -c / det, i11 = a / det;
  const real64 q00 = q.fA, q01 = q.fB / 2.0, q11 = q.fC;
  // (Q L^-1) first, then L^-T times it.
  const real64 p00 = q00 * i00 + q01 * i10, p01 = q00 * i01 + q01 * i11;
  const real64 p10 = q01 * i00 + q11 * i10, p11 = q01 * i01 + q11 * i11;
  const real64 A = i00 * p00 + i10 * p10;
  const real64 B = 2.0 * (i00 * p01 + i10 * p11);
  const real64 C = i01 * p01 + i11 * p11;
  // B = -2 b sqrt(A C), then the radii from A and C.
  const real64 root = std::sqrt(A * C);
  const real64 tilt = -B / (2.0 * root);
  const real64 k = 1.0 - tilt * tilt;
  const wz_ellipse r(a * fCenterV + b * fCenterH + m[0][2], c * fCenterV + d * fCenterH + m[1][2],
                     1.0 / std::sqrt(A * k), 1.0 / std::sqrt(C * k), tilt);
  if (!std::isfinite(r.fCenterV) || !std::isfinite(r.fCenterH) || !r.IsValid() || !std::isfinite(r.fRadiusV) ||
      !std::isfinite(r.fRadiusH)) {
    dng_throw_matrix_math_error();
  }
  return r;
}

wz_ellipse wz_ellipse::Map(const wz_warp_transform& transform, bool forward) const {
  return wz_ellipse(transform.MapEllipse(AsWarpEllipse(), forward));
}
