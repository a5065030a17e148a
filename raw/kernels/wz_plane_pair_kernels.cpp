/*
 * Combines two signed 16-bit planes sample by sample, computing in wider integers and saturating
 * on the way back. The first two kernels differ only in the lambda they give ForEachPair; the
 * blend has its own loop because its weight is fixed point.
 */
#include "raw/kernels/wz_plane_pair_kernels.h"

#include <algorithm>

namespace {

int16_t Saturate16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

template <typename F>
void ForEachPair(const int16_t* a, const int16_t* b, int16_t* dst, int32_t aStep, int32_t bStep, int32_t dstStep,
                 uint32_t rows, uint32_t cols, F f) {
  for (uint32_t r = 0; r < rows; ++r) {
    const int16_t* ar = a + int64_t(r) * aStep;
    const int16_t* br = b + int64_t(r) * bStep;
    int16_t* dr = dst + int64_t(r) * dstStep;
    for (uint32_t c = 0; c < cols; ++c) dr[c] = f(int32_t(ar[c]), int32_t(br[c]));
  }
}

}  // namespace

void RefAddScaledPair16(const int16_t* a, const int16_t* b, int16_t* dst, int32_t aStep, int32_t bStep, int32_t dstStep,
                        uint32_t rows, uint32_t cols) {
  // The constant cancels 4 y at y = -24576, leaving 2 x: x = 100 gives 200, and the subtracting
  // kernel turns 200 back into 100.
  ForEachPair(a, b, dst, aStep, bStep, dstStep, rows, cols,
              [](int32_t x, int32_t y) { return Saturate16(2 * x + 4 * y + 98304); });
}

void RefSubtractScaledPair16(const int16_t* a, const int16_t* b, int16_t* dst, int32_t aStep, int32_t bStep,
                             int32_t dstStep, uint32_t rows, uint32_t cols) {
  ForEachPair(a, b, dst, aStep, bStep, dstStep, rows, cols,
              [](int32_t x, int32_t y) { return Saturate16((x - 4 * y - 98304) >> 1); });
}

void RefBlendPlanes16(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep, int32_t dstStep,
                      float weight) {
  const float product = weight * 16384.0f;
  // The cast truncates towards zero, so half is added away from zero first.
  const int64_t w = int64_t(product > 0.0f ? product + 0.5f : product - 0.5f);
  for (uint32_t r = 0; r < rows; ++r) {
    const int16_t* s = src + int64_t(r) * srcStep;
    int16_t* d = dst + int64_t(r) * dstStep;
    // Weight 0.25 gives w = 4096; src 100 and dst 200 make 125.5 after rounding is added, stored
    // as 125.
    for (uint32_t c = 0; c < cols; ++c) d[c] = Saturate16((s[c] * (16384 - w) + d[c] * w + 8192) >> 14);
  }
}
