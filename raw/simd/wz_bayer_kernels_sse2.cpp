#include "raw/simd/wz_bayer_kernels_sse2.h"

#include <emmintrin.h>

#include "raw/kernels/wz_bayer_kernels.h"

namespace wz_bayer_sse2 {

// The gains the vector code can take: 16-bit gains and a shift that leaves
// the rounded 32-bit product below 2^31.
bool VectorGains(uint32_t gainA, uint32_t gainB, uint32_t shift) {
  return gainA <= 0xFFFF && gainB <= 0xFFFF && shift >= 1 && shift <= 16;
}

inline uint16_t Scaled(uint32_t v, uint32_t gain, uint32_t shift) {
  const uint32_t r = (v * gain + (1u << (shift - 1))) >> shift;
  return uint16_t(r > 65535 ? 65535 : r);
}

// Eight samples times their lanes' gains, rounded, shifted and saturated.
inline __m128i Scale8(__m128i v, __m128i gains, __m128i half, __m128i count) {
  const __m128i lo = _mm_mullo_epi16(v, gains), hi = _mm_mulhi_epu16(v, gains);
  const __m128i offset = _mm_set1_epi32(32768);
  const __m128i a = _mm_sub_epi32(_mm_srl_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), half), count), offset);
  const __m128i b = _mm_sub_epi32(_mm_srl_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), half), count), offset);
  return _mm_xor_si128(_mm_packs_epi32(a, b), _mm_set1_epi16(int16_t(0x8000)));
}

// One run whose samples take gainEven and gainOdd by their index's parity.
void ScaleRun(uint16_t* row, uint32_t gainEven, uint32_t gainOdd, uint32_t count, uint32_t shift) {
  const __m128i half = _mm_set1_epi32(int32_t(1u << (shift - 1))), bits = _mm_cvtsi32_si128(int32_t(shift));
  uint32_t i = 0;
  const uint32_t head = uint32_t((16 - (reinterpret_cast<uintptr_t>(row) & 15)) & 15) / 2;
  for (; i < head && i < count; ++i) row[i] = Scaled(row[i], (i & 1) ? gainOdd : gainEven, shift);
  const __m128i pair = _mm_set1_epi32(int32_t(gainEven | (gainOdd << 16)));
  const __m128i gains = (i & 1) ? _mm_shufflelo_epi16(_mm_shufflehi_epi16(pair, 0xB1), 0xB1) : pair;
  for (; count - i >= 8; i += 8) {
    __m128i* p = reinterpret_cast<__m128i*>(row + i);
    _mm_store_si128(p, Scale8(_mm_load_si128(p), gains, half, bits));
  }
  for (; i < count; ++i) row[i] = Scaled(row[i], (i & 1) ? gainOdd : gainEven, shift);
}

}  // namespace wz_bayer_sse2

void ApplyBayerGains16_SSE2(uint16_t* row, uint32_t gainEven, uint32_t gainOdd, uint32_t count, uint32_t shift,
                            bool clip) {
  if (!wz_bayer_sse2::VectorGains(gainEven, gainOdd, shift) || (reinterpret_cast<uintptr_t>(row) & 1))
    return RefApplyBayerGains16(row, gainEven, gainOdd, count, shift, clip);
  wz_bayer_sse2::ScaleRun(row, gainEven, gainOdd, count, shift);
}

void ApplyPlaneGains16_SSE2(uint16_t* rowA, uint16_t* rowB, uint32_t gainA, uint32_t gainB, uint32_t count,
                            uint32_t shift, bool clip) {
  if (!wz_bayer_sse2::VectorGains(gainA, gainB, shift) || ((reinterpret_cast<uintptr_t>(rowA) |
                                                             reinterpret_cast<uintptr_t>(rowB)) & 1))
    return RefApplyPlaneGains16(rowA, rowB, gainA, gainB, count, shift, clip);
  // The rows are independent, so each runs at its own 16-byte phase.
  wz_bayer_sse2::ScaleRun(rowA, gainA, gainA, count, shift);
  wz_bayer_sse2::ScaleRun(rowB, gainB, gainB, count, shift);
}
