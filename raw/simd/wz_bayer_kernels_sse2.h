// SSE2 forms of the Bayer gain kernels (raw slots 16 and 17). Each takes its
// slot's arguments and equals its reference bit for bit: every result is
// saturated to 65535 whether or not clip is set. A row is taken sample by
// sample up to its first 16-byte boundary, then eight samples at a time, so
// nothing outside the run is touched. Gains above 65535 or shifts outside
// 1..16, which the gain stage never passes, go to the reference.
#pragma once

#include <cstdint>

void ApplyBayerGains16_SSE2(uint16_t* row, uint32_t gainEven, uint32_t gainOdd, uint32_t count, uint32_t shift,
                            bool clip);
void ApplyPlaneGains16_SSE2(uint16_t* rowA, uint16_t* rowB, uint32_t gainA, uint32_t gainB, uint32_t count,
                            uint32_t shift, bool clip);
