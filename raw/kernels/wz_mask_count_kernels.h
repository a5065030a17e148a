// Slot 9: two colour estimates of a mosaic row blended by the direction codes
// around each pixel (codes of 3 favour the second estimate, 5 the first).
#pragma once

#include <cstdint>

// f = the 3 x 3 sum of codes weighted 1 2 1 / 2 4 2 / 1 2 1 (codes read at
// x - 1 .. x + 1 of the three code rows); f >= 80 takes the first triple,
// f <= 48 the second, between them each plane is second + (((first - second)
// x (f - 48) + 16) >> 5).
void RefBlendByMaskCountRow16(const uint16_t* first0, const uint16_t* first1, const uint16_t* first2,
                              const uint16_t* second0, const uint16_t* second1, const uint16_t* second2,
                              const uint16_t* codesAbove, const uint16_t* codes, const uint16_t* codesBelow,
                              uint16_t* out0, uint16_t* out1, uint16_t* out2, uint32_t count);
