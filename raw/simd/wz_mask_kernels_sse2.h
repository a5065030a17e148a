// SSE2 forms of the mask kernels (raw slots 141 to 144, 147, 148, 151, 152,
// 155, 156, 158 and 161). Each takes its slot's arguments, works on aligned
// blocks of four samples from the 16-byte boundary at or before the first
// sample of a row, so all planes of a call must share one 16-byte phase and
// rows need slack for whole blocks at both ends, as the pipe's float buffers
// give. A call that does not meet that goes to the slot's reference kernel.
// These build into the raw kernel table's library, which holds the
// references they fall back to.
#pragma once

#include <cstdint>

struct wz_range_mask_params;

void RenderEllipseMask32_SSE2(float target, float amount, float* plane, int32_t rowStep, float radiusRows,
                              float radiusCols, float feather, float rowOrigin, float colOrigin, uint32_t rows,
                              uint32_t cols);
void RenderEllipseRangeMask32_SSE2(float target, float amount, float* plane, int32_t rowStep,
                                   const wz_range_mask_params* range, const float* range0, const float* range1,
                                   const float* range2, int32_t rangeRowStep, float radiusRows, float radiusCols,
                                   float feather, float rowOrigin, float colOrigin, uint32_t rows, uint32_t cols);
void RenderEllipseMaskMax32_SSE2(float target, float amount, float* plane, int32_t rowStep, float radiusRows,
                                 float radiusCols, float feather, float rowOrigin, float colOrigin, uint32_t rows,
                                 uint32_t cols);
void RenderEllipseRangeMaskMax32_SSE2(float target, float amount, float* plane, int32_t rowStep,
                                      const wz_range_mask_params* range, const float* range0, const float* range1,
                                      const float* range2, int32_t rangeRowStep, float radiusRows, float radiusCols,
                                      float feather, float rowOrigin, float colOrigin, uint32_t rows, uint32_t cols);

void CombineMask32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, float amount,
                        uint32_t rows, uint32_t cols);
void BlendTowardValue32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, float target,
                             float amount, uint32_t rows, uint32_t cols);
void RenderGradientMask32_SSE2(float* plane, int32_t rowStep, uint32_t rows, uint32_t cols, double base,
                               double colSlope, double rowSlope, double low, double high);
void AddPlanes32_SSE2(const float* srcA, int32_t srcARowStep, const float* srcB, int32_t srcBRowStep, float* dst,
                      int32_t dstRowStep, uint32_t rows, uint32_t cols, bool clamp);
void ScalePlane32_SSE2(float factor, const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                       uint32_t rows, uint32_t cols, bool clamp);
void AccumulateScaledPlane32_SSE2(float factor, const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                  uint32_t rows, uint32_t cols);
void MultiplyPlanesByGain32_SSE2(float* planeA, float* planeB, float* planeC, int32_t planeRowStep, const float* gain,
                                 int32_t gainRowStep, uint32_t rows, uint32_t cols);
void MixPlanes32_SSE2(const float* srcA, int32_t srcARowStep, float weightA, const float* srcB, int32_t srcBRowStep,
                      float weightB, float* dst, int32_t dstRowStep, uint32_t rows, uint32_t cols, bool clamp);
