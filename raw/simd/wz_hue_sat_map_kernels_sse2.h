// SSE2 forms of the hue/saturation(/value) map kernels (raw slots 137 and
// 138) on float RGB rows in place: four pixels per step are converted to
// HSV and back with vector selects, and each pixel's map corners are read
// as whole entries and turned into hue, saturation and value planes by a
// transpose. The steps follow the reference's order of operations and use
// true divisions, so results equal the reference's except where flush-to-
// zero and denormals-are-zero (set for the call) change a tiny value. Loads
// and stores are unaligned (no phase needed) and the last count mod 4 pixels
// go to the reference, so only the row is written. Maps with a division
// count of 32768 or more go to the reference whole.
#pragma once

#include <cstdint>

class dng_1d_table;

void ApplyHueSatMap32_SSE2(float* r, float* g, float* b, uint32_t count, const float* table, uint32_t hues,
                           uint32_t sats);
void ApplyHueSatMap3D32_SSE2(float* r, float* g, float* b, uint32_t count, const float* table, uint32_t hues,
                             uint32_t sats, uint32_t vals, const dng_1d_table* encode, const dng_1d_table* decode,
                             float value);
