// SSE2 forms of the bilateral grid's splat and slice (raw slots 107 and
// 108) for cells of 4 to 128 pixels (levels 2 to 7); other levels go to the
// reference. Both walk the image cell by cell: a cell's four nodes are one
// vector per bin, each pixel's four spatial weights (the same products the
// reference forms) one vector, so the splat sums a cell into local tables
// and adds them to the grid once, and the slice reads a cell's nodes once.
// The slice reads only the nodes the reference reads (a node row or column
// whose weights are all 0 is not touched) and passes the guide value where
// the weights vanish. The sums are grouped differently from the
// reference's, so results agree to single-precision rounding, not bit for
// bit. Only the area (and the grid's nodes) are written; flush-to-zero and
// denormals-are-zero hold for the call.
#pragma once

#include <cstdint>

void SplatBilateralGrid32_SSE2(const float* src, int32_t srcRowStep, uint32_t rows, uint32_t cols, int32_t top,
                               int32_t left, uint32_t level, float* grid, int32_t gridRowStep, int32_t gridPlaneStep,
                               int32_t gTop, int32_t gLeft);
void SliceBilateralGrid32_SSE2(const float* grid, int32_t gridRowStep, int32_t gridPlaneStep, int32_t gTop,
                               int32_t gLeft, const float* guide, int32_t guideRowStep, float* dst, int32_t dstRowStep,
                               uint32_t rows, uint32_t cols, int32_t top, int32_t left, uint32_t level);
