// SSE2 forms of one level of the 5/3 lifting wavelet on a float plane
// (raw slots 124 to 127), with the references' scratch contract: low and high
// of n + 1 elements, high[-1] and low[n] written, an element being one float
// for the row forms and four for the column forms. Rows are split and
// merged four pairs at a time by shuffles; columns are lifted four adjacent
// columns at a time, the last cols mod 4 columns by the reference. Loads and
// stores are unaligned, so no phase is needed and only the area and the
// scratch are written. Each lifting step rounds its sum to single precision
// where the references add in double, so results agree to within about one
// unit in the last place of the step's operands; the clip of slot 127 is
// the reference's exactly (NaN stays NaN).
#pragma once

#include <cstdint>

void ForwardWaveletRows32_SSE2(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep);
void ForwardWaveletColumns32_SSE2(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep);
void InverseWaveletColumns32_SSE2(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep);
void InverseWaveletRows32_SSE2(float* plane, float* low, float* high, uint32_t rows, uint32_t cols, int32_t rowStep,
                               uint32_t clip);
