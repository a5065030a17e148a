// SSE2 forms of the two-plane arithmetic of the noise reduction (raw slots
// 173 to 175) on offset-signed 16-bit planes. Each row runs in unaligned
// blocks of eight from its first sample; the last cols mod 8 samples of a
// row go to the reference, so nothing beside the area is read or written
// and the planes need no common phase. Results equal the reference's bit for
// bit; blend weights whose 14-bit form leaves 0..16384 go to the reference.
#pragma once

#include <cstdint>

void AddScaledPairS16_SSE2(const int16_t* a, const int16_t* b, int16_t* dst, int32_t aStep, int32_t bStep,
                           int32_t dstStep, uint32_t rows, uint32_t cols);
void SubtractScaledPairS16_SSE2(const int16_t* a, const int16_t* b, int16_t* dst, int32_t aStep, int32_t bStep,
                                int32_t dstStep, uint32_t rows, uint32_t cols);
void BlendPlanesS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                         int32_t dstStep, float weight);
