#include "raw/simd/wz_three_tap_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "raw/kernels/wz_blur_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_three_tap_sse2 {

using Reference = void (*)(const float*, int32_t, float*, int32_t, uint32_t, uint32_t, const float*);

// (k0 x before + k1 x centre) + k2 x after over every row, the neighbours
// `apart` samples from the centre; the columns past the last whole block
// go to the reference.
void Filter(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows, uint32_t cols,
            const float* k, ptrdiff_t apart, Reference reference) {
  const uint32_t whole = cols & ~3u;
  if (whole > 0) {
    wz_sse2_kernel_mode mode;
    const __m128 k0 = _mm_set1_ps(k[0]), k1 = _mm_set1_ps(k[1]), k2 = _mm_set1_ps(k[2]);
    for (uint32_t r = 0; r < rows; ++r) {
      const float* s = src + ptrdiff_t(r) * srcRowStep;
      float* d = dst + ptrdiff_t(r) * dstRowStep;
      const auto block = [&](uint32_t c) {
        const __m128 sum = _mm_add_ps(_mm_mul_ps(k0, _mm_loadu_ps(s + c - apart)), _mm_mul_ps(k1, _mm_loadu_ps(s + c)));
        return _mm_add_ps(sum, _mm_mul_ps(k2, _mm_loadu_ps(s + c + apart)));
      };
      uint32_t c = 0;
      // Two blocks a turn, both read before either is stored: the loop's
      // own work is shared, and a store cannot hold up the next loads.
      for (; whole - c >= 8; c += 8) {
        const __m128 a = block(c), b = block(c + 4);
        _mm_storeu_ps(d + c, a);
        _mm_storeu_ps(d + c + 4, b);
      }
      if (c < whole) _mm_storeu_ps(d + c, block(c));
    }
  }
  if (whole < cols) reference(src + whole, srcRowStep, dst + whole, dstRowStep, rows, cols - whole, k);
}

}  // namespace wz_three_tap_sse2

void FilterRow3Tap32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                          uint32_t cols, const float* kernel) {
  wz_three_tap_sse2::Filter(src, srcRowStep, dst, dstRowStep, rows, cols, kernel, 1, RefFilter3Rows32);
}

void FilterColumn3Tap32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                             uint32_t cols, const float* kernel) {
  wz_three_tap_sse2::Filter(src, srcRowStep, dst, dstRowStep, rows, cols, kernel, srcRowStep, RefFilter3Columns32);
}
