// SSE2 form of the 16-bit radial warp (raw slot 162). The four-tap window
// the lens corrections use runs four destination columns at a time: their
// radial indices, factors, positions and phases in vectors, each window's
// 4 x 4 weighted sum by 16-bit multiply-adds into exact 32-bit sums. It
// follows the reference's single-precision steps one by one, so its results
// equal the reference's bit for bit; other tap counts and the last
// count mod 4 columns of a row go to the reference. Only the destination's
// area is written, and each window is read as the reference reads it.
#pragma once

#include <cstdint>

void WarpRadialS16_SSE2(const int16_t* src, int16_t* dst, const float* const* tables, const int16_t* weights,
                        int32_t rowBegin, int32_t rowEnd, int32_t colBegin, int32_t colEnd, int32_t planes,
                        int32_t srcRowStep, int32_t dstRowStep, int32_t srcPlaneStep, int32_t dstPlaneStep,
                        int32_t srcOffset, int32_t rowPhaseStride, int32_t colPhaseStride, int32_t taps,
                        int32_t maxIndex, float indexScale, float rowOrigin, float colOrigin, int32_t srcTop,
                        int32_t srcLeft, float phases, float aspect);
