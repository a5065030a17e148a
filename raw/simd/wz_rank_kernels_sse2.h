// SSE2 forms of the separable median and its deviation limit (raw slots 38
// to 40) on offset-signed 16-bit planes. The medians take eight outputs at a
// time from the 2r + 1 shifted source vectors by forgetful selection: of
// r + 2 samples the least and the greatest cannot be the median, so each
// step drops both and takes in the next sample, until one is left. Radii
// 2 to 12 run so; others, and the last count mod 8 samples of a row, go to
// the reference. Results equal the reference's, and nothing beside the area
// is written.
#pragma once

#include <cstdint>

void MedianFilterRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                              int32_t dstRowStep, uint32_t radius);
void MedianFilterColumnsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                 int32_t dstRowStep, uint32_t radius);
// dst = min(max(dst, src - limit), src + limit) with saturating bounds, which
// equal the reference's for the limits 0..32767 the median stage passes;
// other limits go to the reference.
void LimitDeviationS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                            int32_t dstRowStep, int32_t limit);
