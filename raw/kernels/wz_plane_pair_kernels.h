// Reference kernels of per-sample arithmetic on two signed 16-bit planes
// (slots 173 to 175). Planes are a pointer to the first sample and a row
// step in samples; each result depends only on the samples at its own
// position, so the destination may be one of the sources.
#pragma once

#include <cstdint>

// Slot 173: dst = saturate(2 a + 4 b + 98304); rebuilds a signal from its
// halved detail band a and its quarter-weight spread b.
void RefAddScaledPair16(const int16_t* a, const int16_t* b, int16_t* dst, int32_t aStep, int32_t bStep, int32_t dstStep,
                        uint32_t rows, uint32_t cols);
// Slot 174: the inverse, dst = saturate((a - 4 b - 98304) >> 1), the shift
// arithmetic.
void RefSubtractScaledPair16(const int16_t* a, const int16_t* b, int16_t* dst, int32_t aStep, int32_t bStep,
                             int32_t dstStep, uint32_t rows, uint32_t cols);
// Slot 175: with w = round(weight x 16384) in single precision (halves away
// from zero), dst = saturate((src (16384 - w) + dst w + 8192) >> 14);
// weight 1 keeps dst, weight 0 gives src.
void RefBlendPlanes16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep, int32_t dstStep,
                      float weight);
