// SSE2 form of the tone map's edge-aware upsampling (raw slot 202): four
// output columns at a time, one lane each, every lane adding its 16 window
// terms in the reference's order, so the results equal the reference's on
// normal numbers (flush-to-zero and denormals-are-zero hold for the call).
// A window whose weights all vanish gives 0, as in the reference. The last
// cols mod 4 columns go to the reference; only the destination's area is
// written.
#pragma once

#include <cstdint>

void UpsampleEdgeAware32_SSE2(const float* maskGrid, const float* logGrid, int32_t maskStep, const float* logFull,
                              int32_t logFullStep, float* dst, int32_t dstStep, uint32_t rows, uint32_t cols,
                              const float* rowMap, const float* colMap, const float* weights, float floor);
