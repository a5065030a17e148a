// SSE2 forms of the one-dimensional resampling slots 60 and 71 and of the
// vertical filters 61 and 63. Each works on the aligned groups of 8 (16-bit)
// or 4 (float) destination samples that lie wholly inside a line; the
// samples before a line's first 16-byte boundary and after its last whole
// group take the reference's formula, so nothing outside the area is
// written and no caller needs slack beside its lines. A call the vector
// code does not cover, or whose planes break the 16-byte layout, goes to the
// slot's reference kernel.
#pragma once

#include <cstdint>

// Slots 60 and 71: up to 24 taps with a weight step of the taps rounded up to
// a multiple of 8, destination lines a whole number of groups apart; the 8-,
// 16- or 24-sample form reads the source that far from each sample's first
// tap (the zero weights past the taps add nothing), up to 7 samples past
// what the reference reads. Equal to the reference bit for bit.
void ResampleRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                          int32_t dstRowStep, int64_t start, int64_t step, int64_t lo, int64_t hi,
                          const int16_t* weights, uint32_t taps, uint32_t weightStep);
void ResampleRowPlanesS16_SSE2(const int16_t* src, int16_t* dst, uint32_t cols, uint32_t planes, int32_t srcPlaneStep,
                               int32_t dstPlaneStep, int64_t start, int64_t step, int64_t lo, int64_t hi,
                               const int16_t* weights, uint32_t taps, uint32_t weightStep);
// Source and destination share their 16-byte phase, tap rows a whole number
// of blocks apart. Slot 61: bit for bit the reference. Slot 63: every
// sample in single-precision operations with flush-to-zero and
// denormals-are-zero, in the reference's order, every tap taken (an
// infinite or NaN sample under a zero weight gives NaN).
void FilterColumnsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t cols, int32_t srcRowStep, const int16_t* weights,
                           uint32_t taps);
void FilterColumns32_SSE2(const float* src, float* dst, uint32_t cols, int32_t srcRowStep, const float* weights,
                          uint32_t taps);
