/*
 * Combines two signed 16-bit planes sample by sample into a third, or into the second itself for
 * the blend. PairRows walks the rows and takes two callables from each kernel: one for a vector of
 * eight samples, one that passes the row's tail to the reference. The kernels widen to 32 bits,
 * compute there and pack back with signed saturation.
 */
#include "raw/simd/wz_plane_pair_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "raw/kernels/wz_plane_pair_kernels.h"

namespace wz_plane_pair_sse2 {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The low and high four lanes widened to signed 32 bits.
inline __m128i Low32(__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
// Pairing each value with itself puts it in the upper half of a 32-bit lane, and the arithmetic
// shift brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE, then -2.
inline __m128i High32(__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }

// Runs `block` on whole blocks of eight and `reference` on a row's tail.
template <typename Block, typename Reference>
void PairRows(const int16_t* a, const int16_t* b, int16_t* dst, int32_t aStep, int32_t bStep, int32_t dstStep,
              uint32_t rows, uint32_t cols, Block block, Reference reference) {
  for (uint32_t row = 0; row < rows; ++row) {
    const int16_t* ar = a + ptrdiff_t(row) * aStep;
    const int16_t* br = b + ptrdiff_t(row) * bStep;
    int16_t* dr = dst + ptrdiff_t(row) * dstStep;
    uint32_t x = 0;
    // Both inputs are loaded before the store, so dst may be the same plane as a or b. With cols =
    // 21, blocks start at 0 and 8 and the reference gets the last 5 samples.
    for (; cols - x >= 8; x += 8) Store(dr + x, block(Load(ar + x), Load(br + x)));
    if (x < cols) reference(ar + x, br + x, dr + x, cols - x);
  }
}

}  // namespace wz_plane_pair_sse2

void AddScaledPairS16_SSE2(const int16_t* a, const int16_t* b, int16_t* dst, int32_t aStep, int32_t bStep,
                           int32_t dstStep, uint32_t rows, uint32_t cols) {
  using namespace wz_plane_pair_sse2;
  // Each lane is 2x + 4y + 98304, which needs more than 16 bits before the pack: -20000 and -15000
  // give -40000 - 60000 + 98304 = -1696.
  const __m128i bias = _mm_set1_epi32(98304);
  const auto half = [&](__m128i x, __m128i y) {
    return _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(x, 1), _mm_slli_epi32(y, 2)), bias);
  };
  PairRows(
      a, b, dst, aStep, bStep, dstStep, rows, cols,
      [&](__m128i x, __m128i y) { return _mm_packs_epi32(half(Low32(x), Low32(y)), half(High32(x), High32(y))); },
      [&](const int16_t* x, const int16_t* y, int16_t* d, uint32_t n) {
        RefAddScaledPair16(x, y, d, aStep, bStep, dstStep, 1, n);
      });
}

void SubtractScaledPairS16_SSE2(const int16_t* a, const int16_t* b, int16_t* dst, int32_t aStep, int32_t bStep,
                                int32_t dstStep, uint32_t rows, uint32_t cols) {
  using namespace wz_plane_pair_sse2;
  // Undoes the sum above where that did not saturate. With a = -1696 and b = -15000, (-1696 +
  // 60000 - 98304) >> 1 = -20000, the first input again.
  const __m128i bias = _mm_set1_epi32(98304);
  const auto half = [&](__m128i x, __m128i y) {
    return _mm_srai_epi32(_mm_sub_epi32(_mm_sub_epi32(x, _mm_slli_epi32(y, 2)), bias), 1);
  };
  PairRows(
      a, b, dst, aStep, bStep, dstStep, rows, cols,
      [&](__m128i x, __m128i y) { return _mm_packs_epi32(half(Low32(x), Low32(y)), half(High32(x), High32(y))); },
      [&](const int16_t* x, const int16_t* y, int16_t* d, uint32_t n) {
        RefSubtractScaledPair16(x, y, d, aStep, bStep, dstStep, 1, n);
      });
}

void BlendPlanesS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                         int32_t dstStep, float weight) {
  using namespace wz_plane_pair_sse2;
  // The reference's rounding of the weight, in single precision; the pairs
  // (16384 - w, w) must fit the multiply-add's signed 16-bit factors.
  const float product = weight * 16384.0f;
  const float rounded = product > 0.0f ? product + 0.5f : product - 0.5f;
  // Truncation takes this open range to 0..16384; a weight of 0 gives -0.5 and so 0. The negated
  // test also sends a NaN weight to the reference.
  if (!(rounded > -1.0f && rounded < 16385.0f)) return RefBlendPlanes16(src, dst, rows, cols, srcStep, dstStep, weight);
  const int32_t w = int32_t(rounded);
  // The weight is dst's share. At 0.25, w is 4096 and src's factor 12288, so src 1000 and dst 2000
  // give (12288000 + 8192000 + 8192) >> 14 = 1250.
  const __m128i factors = _mm_set1_epi32(int32_t(uint32_t(uint16_t(16384 - w)) | (uint32_t(uint16_t(w)) << 16)));
  const __m128i round = _mm_set1_epi32(8192);
  const auto mix = [&](__m128i pairs) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, factors), round), 14);
  };
  // dst is both second input and output, so the tail callable ignores its second pointer.
  PairRows(
      src, dst, dst, srcStep, dstStep, dstStep, rows, cols,
      [&](__m128i s, __m128i d) {
        return _mm_packs_epi32(mix(_mm_unpacklo_epi16(s, d)), mix(_mm_unpackhi_epi16(s, d)));
      },
      [&](const int16_t* s, const int16_t*, int16_t* d, uint32_t n) {
        RefBlendPlanes16(s, d, 1, n, srcStep, dstStep, weight);
      });
}
