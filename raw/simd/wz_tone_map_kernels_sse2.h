// SSE2 forms of the tone map's log-luminance tone (raw slots 196 and 197):
// four pixels per step, the logarithm, the exponential and the local planes'
// signed change per lane with the reference's own scalar calls, every other
// step lane-wise in the reference's order, with each branch of the
// reference a per-lane selection; the results equal the reference's on
// normal numbers. The last cols mod 4 columns go to the reference; only the
// area is read and written.
//
// SSE2 form of the tone map's edge-aware upsampling (raw slot 202): four
// output columns at a time, one lane each, every lane adding its 16 window
// terms in the reference's order, so the results equal the reference's on
// normal numbers (flush-to-zero and denormals-are-zero hold for the call).
// A window whose weights all vanish gives 0, as in the reference. The last
// cols mod 4 columns go to the reference; only the destination's area is
// written.
#pragma once

#include <cstdint>

#include "raw/kernels/wz_tone_map_kernels.h"

void MapLogTone32_SSE2(float* r, float* g, float* b, int32_t rowStep, const float* mask, int32_t maskStep,
                       uint32_t rows, uint32_t cols, const wz_tone_map_kernel_args& args);
void MapLogToneMasked32_SSE2(float* r, float* g, float* b, int32_t rowStep, const float* mask, int32_t maskStep,
                             const float* localShadows, int32_t shadowsStep, const float* localHighlights,
                             int32_t highlightsStep, const float* localClarity, int32_t clarityStep, uint32_t rows,
                             uint32_t cols, const wz_tone_map_kernel_args& args);

void UpsampleEdgeAware32_SSE2(const float* maskGrid, const float* logGrid, int32_t maskStep, const float* logFull,
                              int32_t logFullStep, float* dst, int32_t dstStep, uint32_t rows, uint32_t cols,
                              const float* rowMap, const float* colMap, const float* weights, float floor);
