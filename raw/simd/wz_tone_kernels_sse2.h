// SSE2 forms of the hue-preserving tone curve and the luminance-chroma pair
// (raw slots 82 to 84), in place on three offset-signed 16-bit planes that
// share one row step. Eight pixels per step; the last cols mod 8 of a row go
// to the reference, so nothing beside the area is touched. All three equal
// their references bit for bit: slot 82's middle channel divides in double,
// which is exact for these integers.
#pragma once

#include <cstdint>

void ApplyRGBToneS16_SSE2(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                          int32_t rowStep, const uint16_t* table);
// Chroma scales outside -32767..32767 go to the reference.
void ConvertRGBtoYCCS16_SSE2(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                             int32_t rowStep, int32_t c1, int32_t c2);
void ConvertYCCtoRGBS16_SSE2(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                             int32_t rowStep);
