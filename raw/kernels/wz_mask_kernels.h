// Reference kernels that paint and combine float mask planes: the feathered
// ellipse dabs of brush strokes (slots 141 to 144) and the plane arithmetic
// of mask rendering and the correction caches (slots 147, 148, 151, 152,
// 155, 156, 158 and 161). Steps count samples; rows or cols of 0 do nothing.
// Intermediates that the kernels' contracts keep wider than single precision
// are computed in double, as the x87 unit of the original forms did.
#pragma once

#include <cstdint>

// The colour or luminance window of a range-limited dab: a sample takes part
// with weight (1 - P^2)^6, P the sum of ((range_i - centre_i) x scale_i)^2.
struct wz_range_mask_params {
  float centre0 = 0.0f, scale0 = 0.0f;
  float centre1 = 0.0f, scale1 = 0.0f;
  float centre2 = 0.0f, scale2 = 0.0f;
};

// The edge curve of a dab at squared normalised radius t in [0, 1) and
// feather k, every step in single precision: 1 at the centre, 0 at the rim.
float wz_ellipse_falloff(float t, float feather);

// Slot 141: inside the axis-aligned ellipse, value += amount x falloff x
// (target - value). Origins are the area's first row and column relative to
// the centre, in samples.
void RefRenderEllipseMask32(float target, float amount, float* plane, int32_t rowStep, float radiusRows,
                            float radiusCols, float feather, float rowOrigin, float colOrigin, uint32_t rows,
                            uint32_t cols);
// Slot 143: the same, changing only samples below target.
void RefRenderEllipseMaskMax32(float target, float amount, float* plane, int32_t rowStep, float radiusRows,
                               float radiusCols, float feather, float rowOrigin, float colOrigin, uint32_t rows,
                               uint32_t cols);
// Slot 142: slot 141 weighted by the range window over range0 and the
// range planes that are not null (one row step for the three).
void RefRenderEllipseRangeMask32(float target, float amount, float* plane, int32_t rowStep,
                                 const wz_range_mask_params* range, const float* range0, const float* range1,
                                 const float* range2, int32_t rangeRowStep, float radiusRows, float radiusCols,
                                 float feather, float rowOrigin, float colOrigin, uint32_t rows, uint32_t cols);
// Slot 144: raises samples towards target x window, never lowers them.
void RefRenderEllipseRangeMaskMax32(float target, float amount, float* plane, int32_t rowStep,
                                    const wz_range_mask_params* range, const float* range0, const float* range1,
                                    const float* range2, int32_t rangeRowStep, float radiusRows, float radiusCols,
                                    float feather, float rowOrigin, float colOrigin, uint32_t rows, uint32_t cols);

// Slot 147: e = amount x src; a union dst = e + dst (1 - e) for amount > 0,
// a subtraction dst = e + dst (1 + e) for amount < 0; amount 0 writes nothing.
void RefCombineMask32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, float amount, uint32_t rows,
                      uint32_t cols);
// Slot 148: dst += (target - dst) x (amount x src).
void RefBlendTowardValue32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, float target,
                           float amount, uint32_t rows, uint32_t cols);
// Slot 151: g = base + rowSlope i + colSlope j limited to [low, high], then
// 1 - (1 - g^2)^2.
void RefRenderGradientMask32(float* plane, int32_t rowStep, uint32_t rows, uint32_t cols, double base, double colSlope,
                             double rowSlope, double low, double high);
// Slot 152: dst = srcA + srcB; dst may be a source. With clamp the result
// is limited to [-1, 1], NaN becoming 1.
void RefAddPlanes32(const float* srcA, int32_t srcARowStep, const float* srcB, int32_t srcBRowStep, float* dst,
                    int32_t dstRowStep, uint32_t rows, uint32_t cols, bool clamp);
// Slot 155: dst = factor x src, limited as slot 152.
void RefScalePlane32(float factor, const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                     uint32_t cols, bool clamp);
// Slot 156: dst += factor x src.
void RefAccumulateScaledPlane32(float factor, const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                uint32_t rows, uint32_t cols);
// Slot 158: each of the three planes times the gain, capped at 1 (a NaN
// product gives 1); negative products pass.
void RefMultiplyPlanesByGain32(float* planeA, float* planeB, float* planeC, int32_t planeRowStep, const float* gain,
                               int32_t gainRowStep, uint32_t rows, uint32_t cols);
// Slot 161: dst = weightA x srcA + weightB x srcB, limited as slot 152.
void RefMixPlanes32(const float* srcA, int32_t srcARowStep, float weightA, const float* srcB, int32_t srcBRowStep,
                    float weightB, float* dst, int32_t dstRowStep, uint32_t rows, uint32_t cols, bool clamp);

// The limit of slots 152, 155 and 161: not below 1 (NaN included) gives 1,
// then below -1 gives -1.
inline float wz_limit_mask_value(float v) {
  v = v < 1.0f ? v : 1.0f;
  return v < -1.0f ? -1.0f : v;
}
