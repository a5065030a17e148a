// SSE2 forms of the exposure stage's hue-preserving tone (raw slots 193 to
// 195), in place on three float planes. Four pixels per step: each lane
// sorts its channels with the reference's own comparisons, so ties resolve
// alike, and every step the reference skips per pixel is blended away per
// lane. The results equal the reference's on normal numbers (flush-to-zero
// and denormals-are-zero hold for the call). The last cols mod 4 columns go
// to the reference; nothing beside the area is read or written.
#pragma once

#include <cstdint>

#include "raw/kernels/wz_raw_kernel_table.h"

void ToneMapRGB32_SSE2(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                       const wz_exposure_kernel_args& args);
void ToneMapRGBCurves32_SSE2(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                             const wz_exposure_kernel_args& args);
// A null mask is a program error, raised before any pixel changes.
void ToneMapRGBMasked32_SSE2(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                             const wz_exposure_kernel_args& args, const float* mask, int32_t maskRowStep);
