// SSE2 forms of the colour-matrix kernels (raw slots 35 and 37), in place on
// three planes that share one row step. A row runs through the reference up
// to plane 0's first 16-byte boundary and after its last whole block, and in
// aligned blocks between, so nothing outside the area is touched; planes of
// different 16-byte phases go to the reference whole.
#pragma once

#include <cstdint>

// Equal to the reference bit for bit. The vector sums are 32 bits wide, so a
// matrix whose coefficients leave -32767..32767 or whose sums could pass 2^31
// (the matrix stage keeps both well inside) goes to the reference.
void ApplyColorMatrixS16_SSE2(int16_t* plane0, int16_t* plane1, int16_t* plane2, uint32_t rows, uint32_t cols,
                              int32_t rowStep, const int32_t* coefficients, uint32_t shift, uint32_t form);

// Equal to the reference bit for bit; rows start at the given pointers and
// take their ragged ends through the reference. The three destination planes
// must share one 16-byte phase, and the sums must fit 32 bits, or the call
// goes to the reference whole.
void ConvertColorArea8To16_SSE2(const uint8_t* src, uint16_t* dst, uint32_t rows, uint32_t cols, int32_t sRowStep,
                                int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep, const uint16_t* table,
                                const int16_t* coefficients, uint32_t shift);

// Sums in single precision as the reference does, with flush-to-zero and
// denormals-are-zero for the call; NaN and results below 0 give 0, results
// above 1 give 1.
void ApplyColorMatrix32_SSE2(float* plane0, float* plane1, float* plane2, uint32_t rows, uint32_t cols, int32_t rowStep,
                             const float* matrix);
