/*
 * Paints soft elliptical dabs into float planes and does the per-sample arithmetic that combines
 * such planes. The four dab kernels share WalkEllipse, which finds the samples inside the ellipse
 * and passes each one with its squared radius t to a lambda; the lambda turns t into a strength
 * through wz_ellipse_falloff and, for the range-limited pair, also asks RangeWeight. The remaining
 * kernels are plain row and column loops that advance their pointers by a signed row step. No
 * state survives a call apart from the planes written.
 */
#include "raw/kernels/wz_mask_kernels.h"

#include <algorithm>
#include <cstddef>

namespace {

// The range window at one sample, or a negative value when the sample lies
// outside it.
float RangeWeight(const wz_range_mask_params& p, const float* r0, const float* r1, const float* r2, uint32_t c) {
  float d = (r0[c] - p.centre0) * p.scale0;
  float P = d * d;
  // Once P reaches 1 the sample is outside, so further planes are not read. Null planes are
  // skipped independently: r2 still counts when r1 is null.
  if (P < 1.0f && r1) {
    d = (r1[c] - p.centre1) * p.scale1;
    P += d * d;
  }
  if (P < 1.0f && r2) {
    d = (r2[c] - p.centre2) * p.scale2;
    P += d * d;
  }
  // The negated test also sends a NaN sum to the outside result.
  if (!(P < 1.0f)) return -1.0f;
  const float q = 1.0f - P * P;
  const float w = q * q;
  // The sixth power of q, built as the cube of its square. For P = 0.5, q is 0.75, w is 0.5625 and
  // the weight about 0.178.
  return w * (w * w);
}

// kBlend moves a sample towards the target from either side, with the range weight scaling the
// step. kRaise only lifts samples, and there the range weight scales the goal instead.
enum class DabMode { kBlend, kRaise };

// The walk shared by the four dab kernels: samples inside the ellipse get
// `paint` (value, t); a row ends where it leaves the ellipse on the right.
template <typename Paint>
void WalkEllipse(float* plane, int32_t rowStep, float radiusRows, float radiusCols, float rowOrigin, float colOrigin,
                 uint32_t rows, uint32_t cols, Paint paint) {
  // Coordinates are divided by the radii, so the ellipse becomes the unit circle. Both radii must
  // be nonzero.
  const float iy = 1.0f / radiusRows, ix = 1.0f / radiusCols;
  float y = rowOrigin * iy;
  for (uint32_t r = 0; r < rows; ++r, y += iy, plane += rowStep) {
    const float y2 = y * y;
    float x = colOrigin * ix;
    for (uint32_t c = 0; c < cols; ++c, x += ix) {
      const float t = x * x + y2;
      if (!(t < 1.0f)) {
        // Left of the centre the row may still enter the ellipse, so the walk goes on. From x = 0
        // rightwards t can only grow, so the rest of the row is outside.
        if (x >= 0.0f) break;
        continue;
      }
      paint(r, c, plane[c], t);
    }
  }
}

template <DabMode mode>
void RangeDab(float target, float amount, float* plane, int32_t rowStep, const wz_range_mask_params* range,
              const float* range0, const float* range1, const float* range2, int32_t rangeRowStep, float radiusRows,
              float radiusCols, float feather, float rowOrigin, float colOrigin, uint32_t rows, uint32_t cols) {
  // Without a window or its first plane the dab paints nothing, rather than painting unweighted.
  if (!range || !range0) return;
  WalkEllipse(plane, rowStep, radiusRows, radiusCols, rowOrigin, colOrigin, rows, cols,
              [&](uint32_t r, uint32_t c, float& v, float t) {
                // Skips samples that cannot change before the costlier window and falloff are
                // worked out. In kRaise a NaN sample also stops here.
                if (mode == DabMode::kBlend ? v == target : !(v < target)) return;
                // The range planes have their own row step, so their offset is worked out from r
                // instead of following the painted plane's pointer.
                const ptrdiff_t o = ptrdiff_t(r) * rangeRowStep;
                const float w =
                    RangeWeight(*range, range0 + o, range1 ? range1 + o : nullptr, range2 ? range2 + o : nullptr, c);
                if (w < 0.0f) return;
                const double f = wz_ellipse_falloff(t, feather);
                if (mode == DabMode::kBlend) {
                  // Target 1, v 0.2, f 1, w 0.5 and amount 0.5 move v by a quarter of the gap of
                  // 0.8, to 0.4.
                  v = float(v + f * w * amount * (double(target) - v));
                } else {
                  // With target 1 and w 0.5 the goal is 0.5: at f 1 and amount 0.5 a sample of 0.3
                  // rises to 0.4, while one of 0.6 gives a negative d and stays.
                  const double d = double(target) * w - v;
                  if (d > 0.0) v = float(v + d * (f * amount));
                }
              });
}

}  // namespace

// A larger feather value keeps the dab full further out. With feather 1 the curve reduces to (1 -
// t^9)^2, about 0.996 at t = 0.5; with feather 0 it is about 0.033 there. The order of the float
// steps affects the rounding, so regrouping them can change the last bits.
float wz_ellipse_falloff(float t, float feather) {
  const float k = feather;
  // The inner term at the x87 unit's width, as the original forms had it.
  const float inner = float(double(k) * t * t + (1.0 - double(k)));
  const float s = inner * inner;
  const float c = t * (s * s);
  const float g = 1.0f - c;
  const float h = g * g;
  const float h3 = (h * h) * h;
  return h * (k + (1.0f - k) * g * (h3 + c * 0.5f));
}

void RefRenderEllipseMask32(float target, float amount, float* plane, int32_t rowStep, float radiusRows,
                            float radiusCols, float feather, float rowOrigin, float colOrigin, uint32_t rows,
                            uint32_t cols) {
  WalkEllipse(plane, rowStep, radiusRows, radiusCols, rowOrigin, colOrigin, rows, cols,
              [&](uint32_t, uint32_t, float& v, float t) {
                if (v == target) return;
                v = float(v + double(amount) * wz_ellipse_falloff(t, feather) * (double(target) - v));
              });
}

void RefRenderEllipseMaskMax32(float target, float amount, float* plane, int32_t rowStep, float radiusRows,
                               float radiusCols, float feather, float rowOrigin, float colOrigin, uint32_t rows,
                               uint32_t cols) {
  WalkEllipse(plane, rowStep, radiusRows, radiusCols, rowOrigin, colOrigin, rows, cols,
              [&](uint32_t, uint32_t, float& v, float t) {
                // Written negated so that NaN samples are left alone along with those already at
                // or above target.
                if (!(v < target)) return;
                v = float(v + double(amount) * wz_ellipse_falloff(t, feather) * (double(target) - v));
              });
}

void RefRenderEllipseRangeMask32(float target, float amount, float* plane, int32_t rowStep,
                                 const wz_range_mask_params* range, const float* range0, const float* range1,
                                 const float* range2, int32_t rangeRowStep, float radiusRows, float radiusCols,
                                 float feather, float rowOrigin, float colOrigin, uint32_t rows, uint32_t cols) {
  RangeDab<DabMode::kBlend>(target, amount, plane, rowStep, range, range0, range1, range2, rangeRowStep, radiusRows,
                            radiusCols, feather, rowOrigin, colOrigin, rows, cols);
}

void RefRenderEllipseRangeMaskMax32(float target, float amount, float* plane, int32_t rowStep,
                                    const wz_range_mask_params* range, const float* range0, const float* range1,
                                    const float* range2, int32_t rangeRowStep, float radiusRows, float radiusCols,
                                    float feather, float rowOrigin, float colOrigin, uint32_t rows, uint32_t cols) {
  RangeDab<DabMode::kRaise>(target, amount, plane, rowStep, range, range0, range1, range2, rangeRowStep, radiusRows,
                            radiusCols, feather, rowOrigin, colOrigin, rows, cols);
}

void RefCombineMask32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, float amount, uint32_t rows,
                      uint32_t cols) {
  if (amount == 0.0f) return;
  // The sign makes the factor 1 - |e| for non-negative src, whichever way amount points.
  const double sign = amount > 0.0f ? -1.0 : 1.0;
  for (uint32_t r = 0; r < rows; ++r, src += srcRowStep, dst += dstRowStep) {
    for (uint32_t c = 0; c < cols; ++c) {
      const float e = amount * src[c];
      // With src 0.8 and dst 0.5, amount 0.5 gives e = 0.4 and 0.4 + 0.5 x 0.6 = 0.7; amount -0.5
      // gives -0.4 + 0.5 x 0.6 = -0.1, so subtraction can go below zero.
      dst[c] = float(e + dst[c] * (1.0 + sign * e));
    }
  }
}

void RefBlendTowardValue32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, float target,
                           float amount, uint32_t rows, uint32_t cols) {
  for (uint32_t r = 0; r < rows; ++r, src += srcRowStep, dst += dstRowStep) {
    for (uint32_t c = 0; c < cols; ++c) {
      const float p = amount * src[c];
      // p is the fraction of the gap closed: 0 keeps dst, 1 lands on target, and values outside
      // that range extrapolate because nothing is clamped.
      dst[c] = float(dst[c] + (double(target) - dst[c]) * p);
    }
  }
}

void RefRenderGradientMask32(float* plane, int32_t rowStep, uint32_t rows, uint32_t cols, double base, double colSlope,
                             double rowSlope, double low, double high) {
  for (uint32_t r = 0; r < rows; ++r, plane += rowStep) {
    // Derived from r by multiplication rather than by adding the slope row after row, so rounding
    // errors do not build up.
    const double rowBase = base + rowSlope * r;
    for (uint32_t c = 0; c < cols; ++c) {
      double g = rowBase + colSlope * c;
      // The lower limit is applied last, so it wins if low exceeds high.
      g = std::max(std::min(g, high), low);
      const double q = 1.0 - g * g;
      // The curve is flat at g = 0 and g = 1, which softens both ends of the ramp; g = 0.5 gives 1
      // - 0.75^2 = 0.4375. It is even in g, so a negative g mirrors the positive side.
      plane[c] = float(1.0 - q * q);
    }
  }
}

void RefAddPlanes32(const float* srcA, int32_t srcARowStep, const float* srcB, int32_t srcBRowStep, float* dst,
                    int32_t dstRowStep, uint32_t rows, uint32_t cols, bool clamp) {
  for (uint32_t r = 0; r < rows; ++r, srcA += srcARowStep, srcB += srcBRowStep, dst += dstRowStep) {
    for (uint32_t c = 0; c < cols; ++c) {
      const float v = srcA[c] + srcB[c];
      // Without clamp, values beyond 1 and NaN pass through unchanged.
      dst[c] = clamp ? wz_limit_mask_value(v) : v;
    }
  }
}

void RefScalePlane32(float factor, const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                     uint32_t cols, bool clamp) {
  for (uint32_t r = 0; r < rows; ++r, src += srcRowStep, dst += dstRowStep) {
    for (uint32_t c = 0; c < cols; ++c) {
      const float v = factor * src[c];
      dst[c] = clamp ? wz_limit_mask_value(v) : v;
    }
  }
}

void RefAccumulateScaledPlane32(float factor, const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                uint32_t rows, uint32_t cols) {
  for (uint32_t r = 0; r < rows; ++r, src += srcRowStep, dst += dstRowStep) {
    // Product and sum stay in double and are rounded to float once, on the store.
    for (uint32_t c = 0; c < cols; ++c) dst[c] = float(dst[c] + double(factor) * src[c]);
  }
}

void RefMultiplyPlanesByGain32(float* planeA, float* planeB, float* planeC, int32_t planeRowStep, const float* gain,
                               int32_t gainRowStep, uint32_t rows, uint32_t cols) {
  for (uint32_t r = 0; r < rows; ++r) {
    const ptrdiff_t o = ptrdiff_t(r) * planeRowStep;
    const float* g = gain + ptrdiff_t(r) * gainRowStep;
    // The three planes share one row step and the same gain row.
    for (float* p : {planeA + o, planeB + o, planeC + o}) {
      for (uint32_t c = 0; c < cols; ++c) {
        const float v = p[c] * g[c];
        p[c] = v < 1.0f ? v : 1.0f;
      }
    }
  }
}

void RefMixPlanes32(const float* srcA, int32_t srcARowStep, float weightA, const float* srcB, int32_t srcBRowStep,
                    float weightB, float* dst, int32_t dstRowStep, uint32_t rows, uint32_t cols, bool clamp) {
  for (uint32_t r = 0; r < rows; ++r, srcA += srcARowStep, srcB += srcBRowStep, dst += dstRowStep) {
    for (uint32_t c = 0; c < cols; ++c) {
      // The weights need not add up to 1; any excess is left to the clamp, if it is on.
      const float v = float(double(weightA) * srcA[c] + double(weightB) * srcB[c]);
      dst[c] = clamp ? wz_limit_mask_value(v) : v;
    }
  }
}
