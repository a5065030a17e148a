// SSE2 forms of the hue-range colour kernels (raw slots 97 to 101): four
// pixels per step in single precision, with flush-to-zero and
// denormals-are-zero for the call. They agree with the references (which
// round once per stored value) to a few units in the last place. Blocks of
// four that lie wholly inside a row, in planes that share the first plane's
// 16-byte phase, are read and written in place; the samples before and after
// them go through the same code from a copy, so nothing outside the area is
// written and planes of any phase are taken.
//
// Where they differ from the references: slot 97 takes a range below 2^-16
// as grey for the hue (a whole-number hue); slots 99 to 101 take the
// saturation as 0 where max is 0.
#pragma once

#include <cstdint>

void ConvertRGBToHueRange32_SSE2(const float* r, const float* g, const float* b, float* minOut, float* maxOut,
                                 float* hueOut, float* rangeOut, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                 int32_t dstRowStep);
void ConvertHueRangeToRGB32_SSE2(const float* mn, const float* mx, const float* hue, float* r, float* g, float* b,
                                 uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep);
void AdjustHueSatLum32_SSE2(float* mn, float* mx, float* hue, const float* range, uint32_t rows, uint32_t cols,
                            int32_t rowStep, const float* tableA, const float* tableB, const float* tableC,
                            uint32_t size);
void IncreaseSaturation32_SSE2(float* mn, float* mx, const float* hue, uint32_t rows, uint32_t cols, int32_t rowStep,
                               float amount);
void DecreaseSaturation32_SSE2(float* mn, float* mx, uint32_t rows, uint32_t cols, int32_t rowStep, float amount);
