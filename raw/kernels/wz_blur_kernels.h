// Reference kernels of the 16-bit separable blur. Their table slots call
// them; other forms of a slot must give the same results.
#pragma once

#include <cstdint>

// Slot 87: dst[i] = (t[0] s[i] + sum over k = 1..r of t[k] (s[i - k] +
// s[i + k]) + 8192) >> 14 along a row, pinned to the signed 16-bit range;
// taps in units of 1/16384, src must hold r samples on each side.
void RefBlurRows16(const int16_t* src, int16_t* dst, uint32_t count, const int16_t* taps, uint32_t radius);
// Slot 88: the same down columns, srcRowStep apart.
void RefBlurColumns16(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, const int16_t* taps,
                      uint32_t radius);
