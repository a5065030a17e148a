#include "dng/foundation/dng_bilinear_row.h"

#include <emmintrin.h>

namespace {

constexpr uint32 kLanes = 8;
constexpr uint32 kMaxPhases = 8;
constexpr uint32 kMaxVectorTaps = 16;

inline __m128i Load(const uint16* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// One phase over eight lanes: taps of equal weight 256 / n for n = 1, 2 or 4
// (Kind n), which need no products, or any weights (Kind 0).
// (128 + 256 / n * sum) >> 8 is (sum + n / 2) >> log2 n.
template <uint32 Kind>
inline __m128i Phase(const uint16* s, const int32* offsets, uint32 taps, const __m128i* weights) {
  if constexpr (Kind == 1) {
    return Load(s + offsets[0]);
  } else if constexpr (Kind == 2) {
    return _mm_avg_epu16(Load(s + offsets[0]), Load(s + offsets[1]));
  } else if constexpr (Kind == 4) {
    // The average of x = avg(a, b) and y = avg(c, d) is one too high exactly
    // when x + y is odd and a pair was rounded up.
    const __m128i a = Load(s + offsets[0]), b = Load(s + offsets[1]);
    const __m128i c = Load(s + offsets[2]), d = Load(s + offsets[3]);
    const __m128i x = _mm_avg_epu16(a, b), y = _mm_avg_epu16(c, d);
    const __m128i up = _mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
    const __m128i fix = _mm_and_si128(_mm_and_si128(_mm_xor_si128(x, y), up), _mm_set1_epi16(1));
    return _mm_sub_epi16(_mm_avg_epu16(x, y), fix);
  } else {
    __m128i lo = _mm_set1_epi32(128), hi = lo;
    for (uint32 t = 0; t < taps; ++t) {
      const __m128i v = Load(s + offsets[t]);
      const __m128i pl = _mm_mullo_epi16(v, weights[t]);
      const __m128i ph = _mm_mulhi_epu16(v, weights[t]);
      lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(pl, ph));
      hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(pl, ph));
    }
    // The low 16 bits of sum >> 8, packed without saturation.
    lo = _mm_srai_epi32(_mm_slli_epi32(_mm_srli_epi32(lo, 8), 16), 16);
    hi = _mm_srai_epi32(_mm_slli_epi32(_mm_srli_epi32(hi, 8), 16), 16);
    return _mm_packs_epi32(lo, hi);
  }
}

struct PhaseSetup {
  const int32* offsets;
  uint32 taps;
  uint32 kind;  // 1, 2 or 4 equal taps, else 0
  __m128i mask;
  __m128i weights[kMaxVectorTaps];
};

// Blocks of a two-phase pattern with both kinds known: lanes alternate
// between the phases, so each block is two phase results and one blend.
template <uint32 K0, uint32 K1>
void TwoPhases(const uint16* sPtr, uint16* dPtr, uint32 from, uint32 to, const PhaseSetup* p) {
  for (uint32 i = from; i < to; i += kLanes) {
    const __m128i a = Phase<K0>(sPtr + i, p[0].offsets, p[0].taps, p[0].weights);
    const __m128i b = Phase<K1>(sPtr + i, p[1].offsets, p[1].taps, p[1].weights);
    const __m128i out = _mm_or_si128(_mm_and_si128(a, p[0].mask), _mm_andnot_si128(p[0].mask, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dPtr + i), out);
  }
}

template <uint32 K0>
void TwoPhasesSecond(const uint16* sPtr, uint16* dPtr, uint32 from, uint32 to, const PhaseSetup* p) {
  switch (p[1].kind) {
    case 1: return TwoPhases<K0, 1>(sPtr, dPtr, from, to, p);
    case 2: return TwoPhases<K0, 2>(sPtr, dPtr, from, to, p);
    case 4: return TwoPhases<K0, 4>(sPtr, dPtr, from, to, p);
    default: return TwoPhases<K0, 0>(sPtr, dPtr, from, to, p);
  }
}

__m128i AnyPhase(const uint16* s, const PhaseSetup& p) {
  switch (p.kind) {
    case 1: return Phase<1>(s, p.offsets, p.taps, p.weights);
    case 2: return Phase<2>(s, p.offsets, p.taps, p.weights);
    case 4: return Phase<4>(s, p.offsets, p.taps, p.weights);
    default: return Phase<0>(s, p.offsets, p.taps, p.weights);
  }
}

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
  PhaseSetup phase[kMaxPhases];
  for (uint32 p = 0; p < patCount; ++p) {
    PhaseSetup& f = phase[p];
    alignas(16) uint16 m[kLanes];
    for (uint32 j = 0; j < kLanes; ++j) m[j] = (first + j) % patCount == p ? 0xFFFF : 0;
    f.mask = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
    f.offsets = kernOffsets[p];
    f.taps = kernCounts[p];
    f.kind = f.taps == 1 || f.taps == 2 || f.taps == 4 ? f.taps : 0;
    for (uint32 t = 0; t < f.taps; ++t) {
      f.weights[t] = _mm_set1_epi16(static_cast<int16>(kernWeights[p][t]));
      if (kernWeights[p][t] != 256 / f.taps) f.kind = 0;
    }
  }
  if (patCount == 2) {
    switch (phase[0].kind) {
      case 1: TwoPhasesSecond<1>(sPtr, dPtr, head, tail, phase); break;
      case 2: TwoPhasesSecond<2>(sPtr, dPtr, head, tail, phase); break;
      case 4: TwoPhasesSecond<4>(sPtr, dPtr, head, tail, phase); break;
      default: TwoPhasesSecond<0>(sPtr, dPtr, head, tail, phase); break;
    }
  } else {
    for (uint32 i = head; i < tail; i += kLanes) {
      __m128i out = _mm_setzero_si128();
      for (uint32 p = 0; p < patCount; ++p)
        out = _mm_or_si128(out, _mm_and_si128(AnyPhase(sPtr + i, phase[p]), phase[p].mask));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dPtr + i), out);
    }
  }

  dng_bilinear_row16_reference(sPtr + tail, dPtr + tail, cols - tail, (patPhase + tail) % patCount, patCount,
                               kernCounts, kernOffsets, kernWeights, 0);
}
