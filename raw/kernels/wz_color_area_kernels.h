// Slot 36: three 8-bit planes through a linearising table and a 3x3 matrix
// into three unsigned 16-bit planes, the form decoded JPEG tiles take into
// the engine.
#pragma once

#include <cstdint>

// Output r = (h + m[3r] t0 + m[3r+1] t1 + m[3r+2] t2) >> shift, h =
// (1 << shift) >> 1, with t the table values of the three source samples,
// clamped to 0..65535. The sums are 64 bits wide, so no coefficient and table
// value can wrap them.
void RefConvertColorArea8To16(const uint8_t* src, uint16_t* dst, uint32_t rows, uint32_t cols, int32_t sRowStep,
                              int32_t dRowStep, int32_t sPlaneStep, int32_t dPlaneStep, const uint16_t* table,
                              const int16_t* coefficients, uint32_t shift);
