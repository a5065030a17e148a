/*
 * Computes sliding medians of 2r + 1 samples along a row or down a column, and pulls a filtered
 * plane back to within a limit of its source. Both median entry points share MedianRows and differ
 * in the distance between window samples: 1 along a row, srcRowStep down a column. Whole groups of
 * eight go through Median, and what is left of a row goes to the reference by callback. The source
 * must be readable radius samples or rows beyond the area and must not overlap dst, since later
 * windows read again the samples beside finished outputs.
 */
#include "raw/simd/wz_rank_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "raw/kernels/wz_rank_kernels.h"

namespace wz_rank_sse2 {

constexpr uint32_t kMaxWindow = 25;

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The median of the n = 2r + 1 vectors at p + k * stride, k = -r .. r, lane
// by lane.
inline __m128i Median(const int16_t* p, ptrdiff_t stride, uint32_t r) {
  const uint32_t n = 2 * r + 1;
  __m128i v[kMaxWindow];
  // With r + 2 samples held, r - 1 are still to come, so the least has r + 1 held samples at or
  // above it and cannot be the middle one; the same goes for the greatest. For r = 2, four are
  // held, two drop out, the fifth joins the two left, and the round of three leaves the median.
  uint32_t size = r + 2, next = r + 2;
  for (uint32_t k = 0; k < size; ++k) v[k] = Load(p + (ptrdiff_t(k) - ptrdiff_t(r)) * stride);
  __m128i* set = v;
  for (;;) {
    // The least to set[0], then the greatest of the rest to the end.
    for (uint32_t i = size - 1; i > 0; --i) {
      const __m128i a = set[i - 1], b = set[i];
      set[i - 1] = _mm_min_epi16(a, b);
      set[i] = _mm_max_epi16(a, b);
    }
    for (uint32_t i = 1; i + 1 < size; ++i) {
      const __m128i a = set[i], b = set[i + 1];
      set[i] = _mm_min_epi16(a, b);
      set[i + 1] = _mm_max_epi16(a, b);
    }
    ++set;
    size -= 2;
    if (next == n) return set[0];
    // The new sample takes the slot of the greatest just dropped, so v is filled no further than
    // index r + 1.
    set[size++] = Load(p + (ptrdiff_t(next) - ptrdiff_t(r)) * stride);
    ++next;
  }
}

template <typename Reference>
void MedianRows(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                uint32_t radius, ptrdiff_t stride, Reference reference) {
  for (uint32_t row = 0; row < rows; ++row) {
    const int16_t* s = src + ptrdiff_t(row) * srcRowStep;
    int16_t* d = dst + ptrdiff_t(row) * dstRowStep;
    uint32_t x = 0;
    for (; cols - x >= 8; x += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), Median(s + x, stride, radius));
    if (x < cols) reference(s + x, d + x, cols - x);
  }
}

}  // namespace wz_rank_sse2

void MedianFilterRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                              int32_t dstRowStep, uint32_t radius) {
  // Radius 12 makes a window of 25, the size of Median's array.
  if (radius < 2 || radius > 12) return RefMedianFilterRowsS16(src, dst, rows, cols, srcRowStep, dstRowStep, radius);
  wz_rank_sse2::MedianRows(src, dst, rows, cols, srcRowStep, dstRowStep, radius, 1,
                           [&](const int16_t* s, int16_t* d, uint32_t n) {
                             RefMedianFilterRowsS16(s, d, 1, n, srcRowStep, dstRowStep, radius);
                           });
}

void MedianFilterColumnsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                 int32_t dstRowStep, uint32_t radius) {
  if (radius < 2 || radius > 12) return RefMedianFilterColumnsS16(src, dst, rows, cols, srcRowStep, dstRowStep, radius);
  wz_rank_sse2::MedianRows(src, dst, rows, cols, srcRowStep, dstRowStep, radius, srcRowStep,
                           [&](const int16_t* s, int16_t* d, uint32_t n) {
                             RefMedianFilterColumnsS16(s, d, 1, n, srcRowStep, dstRowStep, radius);
                           });
}

void LimitDeviationS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                            int32_t dstRowStep, int32_t limit) {
  if (limit < 0 || limit > 32767) return RefLimitDeviationS16(src, dst, rows, cols, srcRowStep, dstRowStep, limit);
  const __m128i l = _mm_set1_epi16(int16_t(limit));
  for (uint32_t row = 0; row < rows; ++row) {
    const int16_t* s = src + ptrdiff_t(row) * srcRowStep;
    int16_t* d = dst + ptrdiff_t(row) * dstRowStep;
    uint32_t x = 0;
    for (; cols - x >= 8; x += 8) {
      const __m128i v = wz_rank_sse2::Load(s + x);
      __m128i* out = reinterpret_cast<__m128i*>(d + x);
      const __m128i o = _mm_loadu_si128(out);
      // Saturation keeps the bounds in order at the ends of the range: for src 32000 and limit
      // 1000 the upper bound stays at 32767, which no 16-bit value exceeds, where a wrapped sum
      // would turn negative.
      _mm_storeu_si128(out, _mm_min_epi16(_mm_max_epi16(o, _mm_subs_epi16(v, l)), _mm_adds_epi16(v, l)));
    }
    if (x < cols) RefLimitDeviationS16(s + x, d + x, 1, cols - x, srcRowStep, dstRowStep, limit);
  }
}
