// SSE2 forms of the three-tap float filters along rows (raw slot 189) and
// across rows (slot 190) that the chromatic-aberration study takes its
// derivatives and smoothing with: four samples per step with unaligned loads
// and stores, each product and each of the two additions rounded to single
// precision in the reference's order, so results equal the reference's on
// normal numbers; flush-to-zero and denormals-are-zero hold for the call.
// The last cols mod 4 columns go to the reference, and only the
// destination's area is written.
#pragma once

#include <cstdint>

void FilterRow3Tap32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                          uint32_t cols, const float* kernel);
void FilterColumn3Tap32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                             uint32_t cols, const float* kernel);
