#include "raw/local/wz_ellipse.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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

wz_ellipse_mask_coefficients wz_ellipse::MaskCoefficients() const {
  const real64 c = fTilt, k = 1.0 - c * c;
  wz_ellipse_mask_coefficients m;
  m.fA = real32(1.0 / (k * fRadiusV * fRadiusV));
  m.fB = real32(c / (c * c - 1.0) / (fRadiusH * fRadiusV) * 2.0);
  m.fC = real32(1.0 / (k * fRadiusH * fRadiusH));
  m.fOffsetV = real32(0.5 - fCenterV);
  m.fOffsetH = real32(0.5 - fCenterH);
  return m;
}

void wz_ellipse::SetFromNormalized(const dng_point_real64& center, real64 radius, const dng_int_rect& rect,
                                   real64 aspect) {
  const real64 H = std::max(real64(rect.b) - rect.t, 0.0), W = std::max(real64(rect.r) - rect.l, 0.0);
  fCenterV = rect.t + center.v * H;
  fCenterH = rect.l + center.h * W;
  if (aspect >= 1.0) {
    fRadiusH = radius * W;
    fRadiusV = radius * aspect * H;
  } else {
    fRadiusV = radius * H;
    fRadiusH = radius * W / aspect;
  }
  fTilt = 0.0;
}

wz_ellipse wz_ellipse::Transformed(const dng_matrix& m) const {
  const real64 cv = m[0][0] * fCenterV + m[0][1] * fCenterH + m[0][2];
  const real64 ch = m[1][0] * fCenterV + m[1][1] * fCenterH + m[1][2];
  if (!(std::fabs(fTilt) < 1.0)) dng_throw_matrix_math_error();
  if (fRadiusH <= 0.0 || fRadiusV <= 0.0) return wz_ellipse(cv, ch, fRadiusV, fRadiusH, 0.0);
  const real64 c = fTilt, k = 1.0 - c * c;
  const real64 A = 1.0 / (k * fRadiusV * fRadiusV);
  const real64 B = -2.0 * c / (k * fRadiusV * fRadiusH);
  const real64 C = 1.0 / (k * fRadiusH * fRadiusH);
  const dng_matrix n = dng_matrix_invert(m);
  const real64 i00 = n[0][0], i01 = n[0][1], i10 = n[1][0], i11 = n[1][1];
  const real64 A2 = A * i00 * i00 + B * i00 * i10 + C * i10 * i10;
  const real64 B2 = 2.0 * A * i00 * i01 + B * (i01 * i10 + i00 * i11) + 2.0 * C * i10 * i11;
  const real64 C2 = A * i01 * i01 + B * i01 * i11 + C * i11 * i11;
  // Written as negations so that NaN coefficients fail too.
  if (!(A2 > 0.0) || !(C2 > 0.0)) dng_throw_matrix_math_error();
  const real64 c2 = -(B2 / 2.0) / std::sqrt(A2 * C2);
  if (!(std::fabs(c2) < 1.0)) dng_throw_matrix_math_error();
  const real64 k2 = 1.0 - c2 * c2;
  return wz_ellipse(cv, ch, std::sqrt(1.0 / (k2 * A2)), std::sqrt(1.0 / (k2 * C2)), c2);
}

wz_ellipse wz_ellipse::Map(const dng_matrix& m) const {
  if (!IsValid()) dng_throw_matrix_math_error();
  if (m.Rows() != 3 || m.Cols() != 3 || m[2][0] != 0.0 || m[2][1] != 0.0 || m[2][2] != 1.0) {
    dng_throw_matrix_math_error();
  }
  const real64 det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  if (!std::isfinite(det) || det == 0.0 || !std::isfinite(m[0][2]) || !std::isfinite(m[1][2])) {
    dng_throw_matrix_math_error();
  }
  const wz_ellipse r = Transformed(m);
  if (!std::isfinite(r.fCenterV) || !std::isfinite(r.fCenterH) || !r.IsValid() || !std::isfinite(r.fRadiusV) ||
      !std::isfinite(r.fRadiusH)) {
    dng_throw_matrix_math_error();
  }
  return r;
}

wz_ellipse wz_ellipse::Map(const wz_warp_transform& transform, bool forward) const {
  return wz_ellipse(transform.MapEllipse(AsWarpEllipse(), forward));
}

dng_real_rect wz_ellipse::Bounds() const {
  return dng_real_rect(fCenterV - fRadiusV, fCenterH - fRadiusH, fCenterV + fRadiusV, fCenterH + fRadiusH);
}

void wz_ellipse::RenderMaskBinary8(uint8* dst, int32 top, int32 left, uint32 rows, uint32 cols, int32 rowStep) const {
  const wz_ellipse_mask_coefficients k = MaskCoefficients();
  for (uint32 i = 0; i < rows; ++i, dst += rowStep) {
    const real32 dv = real32(real64(top) + i + k.fOffsetV);
    const real32 tA = k.fA * (dv * dv), tB = k.fB * dv;
    for (uint32 j = 0; j < cols; ++j) {
      const real32 dh = real32(real64(left) + j + k.fOffsetH);
      const real32 q = dh * (dh * k.fC + tB) + tA;
      dst[j] = q < 1.0f ? 255 : 0;
    }
  }
}

void wz_ellipse::RetouchClone32(const real32* src, int32 srcRowStep, int32 srcPlaneStep, real32* dst, int32 dstRowStep,
                                int32 dstPlaneStep, uint32 planes, int32 top, int32 left, uint32 rows, uint32 cols,
                                real32 opacity) const {
  const wz_ellipse_mask_coefficients k = MaskCoefficients();
  for (uint32 i = 0; i < rows; ++i, src += srcRowStep, dst += dstRowStep) {
    const real32 dv = real32(real64(top) + i + k.fOffsetV);
    const real32 tA = k.fA * (dv * dv), tB = k.fB * dv;
    for (uint32 j = 0; j < cols; ++j) {
      const real32 dh = real32(real64(left) + j + k.fOffsetH);
      const real32 q = dh * (dh * k.fC + tB) + tA;
      if (!(q < 1.0f)) continue;
      const real32 t = 1.0f - (q * q) * q;
      const real32 w = ((t * t) * t) * opacity;
      if (!(w > 0.0f)) continue;
      for (uint32 p = 0; p < planes; ++p) {
        const real32 s = src[ptrdiff_t(p) * srcPlaneStep + j];
        real32& d = dst[ptrdiff_t(p) * dstPlaneStep + j];
        d = d + (s - d) * w;
      }
    }
  }
}
