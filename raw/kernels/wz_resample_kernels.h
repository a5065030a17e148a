// Reference kernels of one-dimensional resampling at 32.32 fixed-point
// positions with 128-phase weight tables, nearest-neighbour zoom and the
// 16-bit transpose. Their table slots call them; other forms of a slot must
// give the same results.
//
// Positions address the samples from src: integer part i reads src[i].
// A position's phase is the top 7 bits of its fraction; the weights of phase
// q are weights[q * weightStep + 0 .. taps - 1] (16-bit ones in 1/16384).
// Only the integer parts of lo and hi count: a position whose integer part
// lies below lo's (above hi's) reads the taps from lo's (hi's) with phase 0.
#pragma once

#include <cstdint>

// Slot 60: for each of the rows the position starts again at start and
// advances by step per column; dst = (sum of the taps + 8192) >> 14, pinned
// to the signed 16-bit range.
void RefResampleRowsS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                        int32_t dstRowStep, int64_t start, int64_t step, int64_t lo, int64_t hi, const int16_t* weights,
                        uint32_t taps, uint32_t weightStep);
// Slot 61: dst[x] = (sum over k of weights[k] src[k srcRowStep + x] + 8192)
// >> 14, pinned; src points at the first tap row.
void RefFilterColumnsS16(const int16_t* src, int16_t* dst, uint32_t cols, int32_t srcRowStep, const int16_t* weights,
                         uint32_t taps);
// Slot 62: the float twin of slot 60, without rounding or pinning.
void RefResampleRows32(const float* src, float* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                       int32_t dstRowStep, int64_t start, int64_t step, int64_t lo, int64_t hi, const float* weights,
                       uint32_t taps, uint32_t weightStep);
// Slot 63: the float twin of slot 61.
void RefFilterColumns32(const float* src, float* dst, uint32_t cols, int32_t srcRowStep, const float* weights,
                        uint32_t taps);
// Slot 64: dst[x] = src[integer part of start + x step]; when the row's
// first position lies below lo or its last above hi, each index is held to
// [integer part of lo, integer part of hi].
void RefResampleNearestS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                           int32_t dstRowStep, int64_t start, int64_t step, int64_t lo, int64_t hi);
// Slot 69: dst[c dstStep + r] = src[r srcRowStep + c] for r < rows, c < cols.
void RefCopyTransposedS16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                          int32_t dstStep);
// Slot 71: slot 60 on one row of several planes, every plane with the same
// positions.
void RefResampleRowPlanesS16(const int16_t* src, int16_t* dst, uint32_t cols, uint32_t planes, int32_t srcPlaneStep,
                             int32_t dstPlaneStep, int64_t start, int64_t step, int64_t lo, int64_t hi,
                             const int16_t* weights, uint32_t taps, uint32_t weightStep);
