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

// Slots 91 and 92: the smallest or largest of the 2r + 1 samples centred on
// each position along a row; src must hold r samples on each side.
void RefFilterMinRows16(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius);
void RefFilterMaxRows16(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius);
// Slots 93 and 94: the same down columns, srcRowStep apart.
void RefFilterMinColumns16(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, uint32_t radius);
void RefFilterMaxColumns16(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, uint32_t radius);

// Slot 189: dst = k[0] s[c - 1] + k[1] s[c] + k[2] s[c + 1] along each of
// the rows; src must hold a sample on each side.
void RefFilter3Rows32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                      uint32_t cols, const float* kernel);
// Slot 190: the same across rows (s[r - 1], s[r], s[r + 1]).
void RefFilter3Columns32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                         uint32_t cols, const float* kernel);

// Slots 198 and 199: the mean of the 2r + 1 samples centred on each position
// along rows or down columns, for `planes` planes; src must hold r samples
// on each side.
void RefBoxFilterRows32(const float* src, int32_t srcRowStep, int32_t srcPlaneStep, float* dst, int32_t dstRowStep,
                        int32_t dstPlaneStep, uint32_t rows, uint32_t cols, uint32_t planes, uint32_t radius);
void RefBoxFilterColumns32(const float* src, int32_t srcRowStep, int32_t srcPlaneStep, float* dst, int32_t dstRowStep,
                           int32_t dstPlaneStep, uint32_t rows, uint32_t cols, uint32_t planes, uint32_t radius);
