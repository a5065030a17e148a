// SSE2 forms of the 16-bit symmetric convolution (raw slots 87 and 88) and
// of the local minimum and maximum (slots 91 to 94), one row per call as the
// slots take it. Each works on the aligned blocks of 8 samples that lie
// wholly inside the row and leaves the samples before its first 16-byte
// boundary and after its last whole block to the reference, so it writes
// only the row and reads only what the reference reads. Source and
// destination must share their 16-byte phase and column source rows be a
// whole number of blocks apart, or the reference takes the row. All six
// equal their references bit for bit.
#pragma once

#include <cstdint>

// Radius up to 256, with taps whose magnitudes add up to at most 32768 (so
// that no 32-bit sum can overflow; the blurs' weights add up to 16384).
void ConvolveRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t count, const int16_t* taps, uint32_t radius);
void ConvolveColumnsS16_SSE2(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, const int16_t* taps,
                             uint32_t radius);

void FilterMinRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius);
void FilterMaxRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius);
void FilterMinColumnsS16_SSE2(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, uint32_t radius);
void FilterMaxColumnsS16_SSE2(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, uint32_t radius);
