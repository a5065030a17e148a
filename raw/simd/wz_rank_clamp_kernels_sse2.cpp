#include "raw/simd/wz_rank_clamp_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "raw/kernels/wz_rank_kernels.h"

namespace wz_rank_clamp_sse2 {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Batcher's odd-even merge of nine, pruned: s[0] <= ... <= s[8] per lane.
constexpr uint8_t kNetwork[28][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}, {4, 5}, {6, 7}, {4, 6}, {5, 7}, {5, 6},
                                     {0, 4}, {2, 6}, {2, 4}, {1, 5}, {3, 7}, {3, 5}, {1, 2}, {3, 4}, {5, 6}, {0, 8},
                                     {4, 8}, {2, 4}, {6, 8}, {3, 5}, {1, 2}, {3, 4}, {5, 6}, {7, 8}};

// (a (256 - w) + b w + 128) >> 8 per lane, exact in 32 bits.
inline __m128i Blend(__m128i a, __m128i b, __m128i weights) {
  const __m128i round = _mm_set1_epi32(128);
  const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), round), 8);
  const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), round), 8);
  return _mm_packs_epi32(lo, hi);
}

}  // namespace wz_rank_clamp_sse2

void FilterRankClamp3x3S16_SSE2(const int16_t* above, const int16_t* row, const int16_t* below, int16_t* out,
                                uint32_t count, uint32_t mode) {
  using namespace wz_rank_clamp_sse2;
  const uint32_t k = mode >> 8, w = mode & 255u;
  // The modes that write anything: k = 1..4 alone, or k = 0..3 with a blend.
  if (mode == 0 || mode > 1024 || (w == 0 && k == 0)) return;
  const uint32_t whole = count & ~7u;
  const __m128i weights = _mm_set1_epi32(int32_t((w << 16) | (256u - w)));
  for (uint32_t i = 0; i < whole; i += 8) {
    __m128i s[9] = {Load(above + i - 1), Load(above + i),     Load(above + i + 1), Load(row + i - 1),  Load(row + i),
                    Load(row + i + 1),   Load(below + i - 1), Load(below + i),     Load(below + i + 1)};
    const __m128i centre = s[4];
    for (const auto& c : kNetwork) {
      const __m128i a = s[c[0]], b = s[c[1]];
      s[c[0]] = _mm_min_epi16(a, b);
      s[c[1]] = _mm_max_epi16(a, b);
    }
    const __m128i lo = w ? Blend(s[k], s[k + 1], weights) : s[k];
    const __m128i hi = w ? Blend(s[8 - k], s[7 - k], weights) : s[8 - k];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_max_epi16(lo, _mm_min_epi16(hi, centre)));
  }
  RefFilterRankClamp3x3S16(above + whole, row + whole, below + whole, out + whole, count - whole, mode);
}
