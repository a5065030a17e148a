#include "raw/simd/wz_tone_map_kernels_sse2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "raw/kernels/wz_tone_map_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_tone_map_sse2 {

// The window's first index and the phase of a grid position, as the
// reference forms them.
inline void Place(float x, int32_t& first, int32_t& phase) {
  const float f = std::floor(x);
  first = int32_t(f) - 1;
  phase = std::min(int32_t((x - f) * 32.0f), 31);
}

}  // namespace wz_tone_map_sse2

void UpsampleEdgeAware32_SSE2(const float* maskGrid, const float* logGrid, int32_t maskStep, const float* logFull,
                              int32_t logFullStep, float* dst, int32_t dstStep, uint32_t rows, uint32_t cols,
                              const float* rowMap, const float* colMap, const float* weights, float floor) {
  using wz_tone_map_sse2::Place;
  const uint32_t whole = cols & ~3u;
  if (whole > 0) {
    wz_sse2_kernel_mode mode;
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), k = _mm_set1_ps(0.05f);
    const __m128 floorV = _mm_set1_ps(floor);
    for (uint32_t row = 0; row < rows; ++row) {
      int32_t i0, pv;
      Place(rowMap[row], i0, pv);
      const float* guide = logFull + ptrdiff_t(row) * logFullStep;
      float* out = dst + ptrdiff_t(row) * dstStep;
      for (uint32_t col = 0; col < whole; col += 4) {
        int32_t j0[4], pu[4];
        for (int l = 0; l < 4; ++l) Place(colMap[col + uint32_t(l)], j0[l], pu[l]);
        const __m128 centre = _mm_loadu_ps(guide + col);
        __m128 sum = zero, weight = zero;
        for (int32_t di = 0; di < 4; ++di) {
          const ptrdiff_t line = ptrdiff_t(i0 + di) * maskStep;
          const __m128 wv = _mm_set1_ps(weights[pv * 4 + di]);
          for (int32_t dj = 0; dj < 4; ++dj) {
            const auto gather = [&](const float* plane) {
              return _mm_setr_ps(plane[line + j0[0] + dj], plane[line + j0[1] + dj], plane[line + j0[2] + dj],
                                 plane[line + j0[3] + dj]);
            };
            const __m128 wu = _mm_setr_ps(weights[pu[0] * 4 + dj], weights[pu[1] * 4 + dj], weights[pu[2] * 4 + dj],
                                          weights[pu[3] * 4 + dj]);
            const __m128 d = _mm_sub_ps(gather(logGrid), centre);
            const __m128 t = _mm_max_ps(_mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(k, d), d)), zero);
            const __m128 t2 = _mm_mul_ps(t, t);
            const __m128 w = _mm_mul_ps(_mm_mul_ps(wv, wu), _mm_max_ps(floorV, _mm_mul_ps(t2, t2)));
            sum = _mm_add_ps(sum, _mm_mul_ps(w, gather(maskGrid)));
            weight = _mm_add_ps(weight, w);
          }
        }
        const __m128 some = _mm_cmpgt_ps(weight, zero);
        _mm_storeu_ps(out + col, _mm_and_ps(some, _mm_div_ps(sum, weight)));
      }
    }
  }
  if (whole < cols)
    RefEdgeAwareUpsample32(maskGrid, logGrid, maskStep, logFull + whole, logFullStep, dst + whole, dstStep, rows,
                           cols - whole, rowMap, colMap + whole, weights, floor);
}
