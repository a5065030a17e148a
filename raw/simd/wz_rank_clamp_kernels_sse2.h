// SSE2 form of the 3 x 3 rank clamp on offset-signed 16-bit rows (raw slot
// 128): eight windows at a time are sorted by a network of signed minimum
// and maximum steps held in registers, the limits blended with exact
// 16 x 16 -> 32-bit products, and the centre clamped; the plain median
// sorts each column once and takes the median of the columns' lows, middles
// and highs. All of it is integer arithmetic, so the results equal the
// reference's bit for bit in every mode. Rows of 8 samples or more are
// written in aligned blocks between an unaligned first and last eight that
// overlap them, shorter ones by the reference, so only the row's own
// samples are written and, as for the reference, the source rows must be
// readable one sample beyond each end.
#pragma once

#include <cstdint>

void FilterRankClamp3x3S16_SSE2(const int16_t* above, const int16_t* row, const int16_t* below, int16_t* out,
                                uint32_t count, uint32_t mode);
