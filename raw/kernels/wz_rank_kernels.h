// Reference kernels of the median, rank and lifting-wavelet filters. Their
// table slots call them; other forms of a slot must give the same results
// (the wavelet ones to float rounding).
#pragma once

#include <cstdint>

// Slot 38: the median of the 2r + 1 signed samples centred on each position
// along each row; src must hold r samples before and after every row.
void RefMedianFilterRowsS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                            int32_t dstRowStep, uint32_t radius);
// Slot 39: the same down each column; src must hold r rows above and below.
void RefMedianFilterColumnsS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                               int32_t dstRowStep, uint32_t radius);
// Slot 40: dst = min(max(dst, src - limit), src + limit).
void RefLimitDeviationS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                          int32_t dstRowStep, int32_t limit);

// Slot 128: each centre clamped between ranks of its 3 x 3 window. mode =
// 256 k + w: w = 0 and k = 1..4 clamp to the k-th smallest and largest (k = 4
// the median); w > 0 (k = 0..3) moves both limits by w / 256 towards the next
// rank. Other modes write nothing. The rows must be readable one sample
// beyond each end; out may not alias them.
void RefFilterRankClamp3x3S16(const int16_t* above, const int16_t* row, const int16_t* below, int16_t* out,
                              uint32_t count, uint32_t mode);
// Slot 129: the float form of slot 128 (limits blended without rounding).
void RefRankFilterRows32(const float* above, const float* row, const float* below, float* out, uint32_t count,
                         uint32_t mode);

// Slots 124 to 127: one level of the 5/3 lifting wavelet on a float plane in
// place, along rows or columns: a line of n pairs becomes its n low
// coefficients followed by its n high ones; an odd last sample stays. low
// and high are caller scratch of n + 1 elements each, high pointing one
// element into its block (it is written at high[-1]); for the column forms,
// which lift four adjacent columns together, every element is four floats.
void RefForwardWaveletRows32(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep);
void RefForwardWaveletColumns32(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep);
void RefInverseWaveletColumns32(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep);
// Slot 127 limits the rebuilt samples to 0..1 when the low byte of clip is set.
void RefInverseWaveletRows32(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep,
                             uint32_t clip);
