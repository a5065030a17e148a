// SSE2 forms of two lightness detail kernels on offset-signed 16-bit rows:
// the clarity gain (raw slot 134) and the edge mask from local minima and
// maxima (slot 136). Eight samples per step; the square-root encoding is
// read from the engine's table one lane at a time, the float steps follow
// the reference's order, the 14-bit gain is applied with exact 16 x 16 ->
// 32-bit products and the edge mask is rounded in double as the reference
// rounds it, so both equal their references bit for bit except where
// flush-to-zero (set for slot 134's call, as the engine's float kernels do)
// turns a denormal intermediate into 0. Loads and stores are unaligned (no
// phase needed) and the last count mod 8 samples go to the reference, so
// only the row is written.
#pragma once

#include <cstdint>

void ApplyLocalContrastS16_SSE2(int16_t* r, int16_t* g, int16_t* b, const int16_t* blur, uint32_t count, float amount);
void ApplyContrastCurveS16_SSE2(const int16_t* mn, int16_t* mx, uint32_t count, float gain);
