#include "dng/foundation/dng_bilinear_row.h"

#include <emmintrin.h>

namespace {

constexpr uint32 kLanes = 8;
constexpr uint32 kMaxPhases = 8;
constexpr uint32 kMaxVectorTaps = 16;

}  // namespace

// Eight outputs at a time: every phase's taps are summed over all eight
// lanes (32-bit sums, as the plain form keeps them) and each lane keeps its
// own phase's result. A pattern whose period divides eight gives each lane
// the same phase in every block. Lanes also read the taps of the other
// phases; the first and last period of the row stay on the plain form, so
// those reads lie between samples the plain form reads itself.
void dng_bilinear_row16_sse2(const uint16* sPtr, uint16* dPtr, uint32 cols, uint32 patPhase, uint32 patCount,
                             const uint32* kernCounts, const int32* const* kernOffsets,
                             const uint16* const* kernWeights, uint32 sShift) {
  bool vectorOk =
      sShift == 0 && patCount != 0 && patCount <= kMaxPhases && kLanes % patCount == 0 && cols >= 2 * patCount + kLanes;
  for (uint32 p = 0; vectorOk && p < patCount; ++p) vectorOk = kernCounts[p] <= kMaxVectorTaps;
  if (!vectorOk) {
    dng_bilinear_row16_reference(sPtr, dPtr, cols, patPhase, patCount, kernCounts, kernOffsets, kernWeights, sShift);
    return;
  }

  const uint32 head = patCount;
  const uint32 blocks = (cols - 2 * patCount) / kLanes;
  const uint32 tail = head + blocks * kLanes;
  dng_bilinear_row16_reference(sPtr, dPtr, head, patPhase, patCount, kernCounts, kernOffsets, kernWeights, 0);

  // Lane j of every block has phase (first + j) mod patCount.
  const uint32 first = (patPhase + head) % patCount;
  __m128i mask[kMaxPhases];
  __m128i weight[kMaxPhases][kMaxVectorTaps];
  // Taps of equal weight 256 / n, n = 1, 2 or 4: (128 + 256 / n * sum) >> 8
  // is (sum + n / 2) >> log2 n, which needs no products.
  uint32 equalTaps[kMaxPhases];
  for (uint32 p = 0; p < patCount; ++p) {
    alignas(16) uint16 m[kLanes];
    for (uint32 j = 0; j < kLanes; ++j) m[j] = (first + j) % patCount == p ? 0xFFFF : 0;
    mask[p] = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
    const uint32 n = kernCounts[p];
    equalTaps[p] = n == 1 || n == 2 || n == 4 ? n : 0;
    for (uint32 t = 0; t < n; ++t) {
      weight[p][t] = _mm_set1_epi16(static_cast<int16>(kernWeights[p][t]));
      if (kernWeights[p][t] != 256 / n) equalTaps[p] = 0;
    }
  }
  const __m128i half = _mm_set1_epi32(128);
  const __m128i two = _mm_set1_epi32(2);
  const __m128i zero = _mm_setzero_si128();
  for (uint32 i = head; i < tail; i += kLanes) {
    __m128i out = _mm_setzero_si128();
    for (uint32 p = 0; p < patCount; ++p) {
      const int32* offsets = kernOffsets[p];
      auto at = [&](uint32 t) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(sPtr + i + offsets[t])); };
      if (equalTaps[p] == 1) {
        out = _mm_or_si128(out, _mm_and_si128(at(0), mask[p]));
        continue;
      }
      if (equalTaps[p] == 2) {
        out = _mm_or_si128(out, _mm_and_si128(_mm_avg_epu16(at(0), at(1)), mask[p]));
        continue;
      }
      __m128i lo = half, hi = half;
      if (equalTaps[p] == 4) {
        const __m128i a = at(0), b = at(1), c = at(2), d = at(3);
        lo = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(a, zero), _mm_unpacklo_epi16(b, zero)),
                           _mm_add_epi32(_mm_unpacklo_epi16(c, zero), _mm_unpacklo_epi16(d, zero)));
        hi = _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(a, zero), _mm_unpackhi_epi16(b, zero)),
                           _mm_add_epi32(_mm_unpackhi_epi16(c, zero), _mm_unpackhi_epi16(d, zero)));
        // At most 4 x 65535 + 2 >> 2: the signed pack keeps it once offset.
        lo = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(lo, two), 2), _mm_set1_epi32(32768));
        hi = _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(hi, two), 2), _mm_set1_epi32(32768));
        const __m128i packed = _mm_xor_si128(_mm_packs_epi32(lo, hi), _mm_set1_epi16(int16(0x8000)));
        out = _mm_or_si128(out, _mm_and_si128(packed, mask[p]));
        continue;
      }
      for (uint32 t = 0; t < kernCounts[p]; ++t) {
        const __m128i v = at(t);
        const __m128i pl = _mm_mullo_epi16(v, weight[p][t]);
        const __m128i ph = _mm_mulhi_epu16(v, weight[p][t]);
        lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(pl, ph));
        hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(pl, ph));
      }
      // The low 16 bits of sum >> 8, packed without saturation.
      lo = _mm_srai_epi32(_mm_slli_epi32(_mm_srli_epi32(lo, 8), 16), 16);
      hi = _mm_srai_epi32(_mm_slli_epi32(_mm_srli_epi32(hi, 8), 16), 16);
      out = _mm_or_si128(out, _mm_and_si128(_mm_packs_epi32(lo, hi), mask[p]));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dPtr + i), out);
  }

  dng_bilinear_row16_reference(sPtr + tail, dPtr + tail, cols - tail, (patPhase + tail) % patCount, patCount,
                               kernCounts, kernOffsets, kernWeights, 0);
}
