// SSE2 form of the paint dabs' colour-spread measure (raw slot 188): four
// columns at a time, the inside test and the deviations in float as the
// reference forms them, the squares summed in double per lane and the lanes
// added at the end, so the spreads agree with the reference's to within the
// rounding of a double sum. The last cols mod 4 columns of a row are
// measured one at a time; nothing outside the area is read.
#pragma once

#include <cstdint>

void MeasureColorSpread32_SSE2(const float* buffer, uint32_t rows, uint32_t cols, int32_t rowStep, int32_t planeStep,
                               float radiusV, float radiusH, float offsetV, float offsetH, const float* means,
                               float* spreads);
