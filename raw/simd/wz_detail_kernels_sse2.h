// SSE2 forms of the lightness detail kernels on offset-signed 16-bit rows:
// the clarity gain (raw slot 134), the luminance sharpen (slot 135, four
// samples per step) and the edge mask from local minima and maxima (slot
// 136). Eight samples per step; the square-root encoding is
// read from the engine's table one lane at a time, the float steps follow
// the reference's order, the 14-bit gain is applied with exact 16 x 16 ->
// 32-bit products and the edge mask is rounded in double as the reference
// rounds it, so both equal their references bit for bit except where
// flush-to-zero (set for the calls of slots 134 and 135, as the engine's
// float kernels do)
// turns a denormal intermediate into 0. Loads and stores are unaligned (no
// phase needed) and the last count mod 8 samples go to the reference, so
// only the row is written.
#pragma once

#include <cstdint>

struct wz_sharpen_luma_params;

void ApplyLocalContrastS16_SSE2(int16_t* r, int16_t* g, int16_t* b, const int16_t* blur, uint32_t count, float amount);
void SharpenLightnessS16_SSE2(const int16_t* y, const int16_t* small, const int16_t* large, const int16_t* mn,
                              const int16_t* mx, const int16_t* mask, int16_t* out, uint32_t count,
                              const wz_sharpen_luma_params& params, uint32_t mode);
void ApplyContrastCurveS16_SSE2(const int16_t* mn, int16_t* mx, uint32_t count, float gain);
