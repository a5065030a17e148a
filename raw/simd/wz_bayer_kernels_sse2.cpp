#include "raw/simd/wz_bayer_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>
#include <utility>

#include "raw/kernels/wz_bayer_kernels.h"
#include "raw/kernels/wz_edge_direction_kernels.h"
#include "raw/kernels/wz_mask_count_kernels.h"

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

bool Overlaps(const uint16_t* row, const uint16_t* dst, uint32_t count) {
  // The reference reads two samples beyond each end of the run.
  const uintptr_t r = reinterpret_cast<uintptr_t>(row), d = reinterpret_cast<uintptr_t>(dst);
  return d < r + 2 * (uintptr_t(count) + 2) && r < d + 2 * (uintptr_t(count) + 2);
}

inline __m128i Signed(const uint16_t* p) {
  return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi16(int16_t(0x8000)));
}

// Lanes whose eight neighbours all lie below `below` (hot) or above `above`
// (dead), in the signed order of unsigned values.
struct Screen {
  __m128i below, above, hot, dead;
  void Take(__m128i n) {
    hot = _mm_and_si128(hot, _mm_cmplt_epi16(n, below));
    dead = _mm_and_si128(dead, _mm_cmpgt_epi16(n, above));
  }
};

// The hot and dead candidates among the eight pixels starting at x: lanes
// of all ones in `any`, and in `hot` those whose ring lies below them; green
// lanes (the diagonal ring) are `greenLanes`.
struct CandidateLanes {
  __m128i any, hot;
};
CandidateLanes Candidates(const uint16_t* const* rows, uint32_t x, __m128i greenLanes) {
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[2] + x));
  const __m128i all = _mm_set1_epi16(-1);
  // b > 8000 is required of a hot pixel; subtracting with saturation leaves
  // 0 there, below which nothing lies.
  Screen ring{_mm_xor_si128(_mm_subs_epu16(c, _mm_set1_epi16(8000)), flip),
              _mm_xor_si128(_mm_adds_epu16(c, _mm_set1_epi16(6000)), flip), all, all};
  ring.Take(Signed(rows[0] + x));
  ring.Take(Signed(rows[4] + x));
  ring.Take(Signed(rows[2] + x - 2));
  ring.Take(Signed(rows[2] + x + 2));
  Screen green = ring, color = ring;
  green.Take(Signed(rows[1] + x - 1));
  green.Take(Signed(rows[1] + x + 1));
  green.Take(Signed(rows[3] + x - 1));
  green.Take(Signed(rows[3] + x + 1));
  color.Take(Signed(rows[0] + x - 2));
  color.Take(Signed(rows[0] + x + 2));
  color.Take(Signed(rows[4] + x - 2));
  color.Take(Signed(rows[4] + x + 2));
  const __m128i hot = _mm_or_si128(_mm_and_si128(greenLanes, green.hot), _mm_andnot_si128(greenLanes, color.hot));
  const __m128i dead = _mm_or_si128(_mm_and_si128(greenLanes, green.dead), _mm_andnot_si128(greenLanes, color.dead));
  return {_mm_or_si128(hot, dead), hot};
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Lanes in the signed order of unsigned values (see Signed), the smaller to
// a, the larger to b.
__attribute__((always_inline)) inline void Order(__m128i& a, __m128i& b) {
  const __m128i lo = _mm_min_epi16(a, b);
  b = _mm_max_epi16(a, b);
  a = lo;
}

// The reference's median of nine and mean of the middle two of six, lane
// by lane on signed-order lanes (the mean unsigned).
// A network's exchanges written out, so that its lanes stay in registers
// rather than an array indexed through the table.
template <size_t N, size_t... I>
__attribute__((always_inline)) inline void Exchange(__m128i* v, const int (&pairs)[N][2], std::index_sequence<I...>) {
  (Order(v[pairs[I][0]], v[pairs[I][1]]), ...);
}
__attribute__((always_inline)) inline __m128i Median9(__m128i* v) {
  Exchange(v, kMedianOfNinePairs, std::make_index_sequence<19>());
  return v[4];
}
__attribute__((always_inline)) inline __m128i MeanOfMiddle6(__m128i* six) {
  Exchange(six, kSortSixPairs, std::make_index_sequence<12>());
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
  return _mm_avg_epu16(_mm_xor_si128(six[2], flip), _mm_xor_si128(six[3], flip));
}

// 16-bit unsigned lanes as two halves of 32-bit lanes.
struct Wide {
  __m128i lo, hi;
  explicit Wide(__m128i v)
      : lo(_mm_unpacklo_epi16(v, _mm_setzero_si128())), hi(_mm_unpackhi_epi16(v, _mm_setzero_si128())) {}
  Wide(__m128i l, __m128i h) : lo(l), hi(h) {}
  Wide operator+(const Wide& o) const { return {_mm_add_epi32(lo, o.lo), _mm_add_epi32(hi, o.hi)}; }
  Wide operator-(const Wide& o) const { return {_mm_sub_epi32(lo, o.lo), _mm_sub_epi32(hi, o.hi)}; }
};

inline __m128i Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// 32-bit lanes of 0..65535 back to 16 bits.
inline __m128i Narrow(const Wide& w) {
  const __m128i offset = _mm_set1_epi32(32768);
  return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(w.lo, offset), _mm_sub_epi32(w.hi, offset)),
                       _mm_set1_epi16(int16_t(0x8000)));
}

// The eight pixels starting at x with every candidate that the reference's
// confirmation takes rebuilt from its four neighbours, as
// ConfirmDefectPixel16 and the repair judge and rebuild one pixel; the
// others as row 0 holds them.
__m128i Repaired(const uint16_t* const* rows, uint32_t x, __m128i greenLanes, const CandidateLanes& candidates) {
  const auto at = [&](int32_t dr, int32_t dc) { return rows[dr + 2] + ptrdiff_t(x) + dc; };
  const __m128i c = Load(at(0, 0));
  __m128i nine[9] = {Signed(at(0, 0)),
                     Signed(at(0, -2)),
                     Signed(at(0, 2)),
                     Signed(at(-2, 0)),
                     Signed(at(2, 0)),
                     Select(greenLanes, Signed(at(-1, -1)), Signed(at(-2, -2))),
                     Select(greenLanes, Signed(at(-1, 1)), Signed(at(-2, 2))),
                     Select(greenLanes, Signed(at(1, -1)), Signed(at(2, -2))),
                     Select(greenLanes, Signed(at(1, 1)), Signed(at(2, 2)))};
  const __m128i m = _mm_xor_si128(Median9(nine), _mm_set1_epi16(int16_t(0x8000)));
  __m128i across[6] = {Signed(at(-1, -2)), Signed(at(-1, 0)), Signed(at(-1, 2)),
                       Signed(at(1, -2)),  Signed(at(1, 0)),  Signed(at(1, 2))};
  __m128i down[6] = {Signed(at(-2, -1)), Signed(at(0, -1)), Signed(at(2, -1)),
                     Signed(at(-2, 1)),  Signed(at(0, 1)),  Signed(at(2, 1))};
  const Wide h(MeanOfMiddle6(across)), v(MeanOfMiddle6(down));
  const Wide s = Wide(Load(at(-1, 0))) + Wide(Load(at(1, 0))) + Wide(Load(at(0, -1))) + Wide(Load(at(0, 1)));
  // s - 2 (h + v) against floor((3 (c - m) + 2) / 4): below it for a hot
  // pixel, above it for a dead one.
  const Wide hv = h + v, cm = Wide(c) - Wide(m);
  const Wide left = s - (hv + hv);
  const Wide right(
      _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(cm.lo, _mm_add_epi32(cm.lo, cm.lo)), _mm_set1_epi32(2)), 2),
      _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(cm.hi, _mm_add_epi32(cm.hi, cm.hi)), _mm_set1_epi32(2)), 2));
  const __m128i below = _mm_packs_epi32(_mm_cmplt_epi32(left.lo, right.lo), _mm_cmplt_epi32(left.hi, right.hi));
  const __m128i above = _mm_packs_epi32(_mm_cmpgt_epi32(left.lo, right.lo), _mm_cmpgt_epi32(left.hi, right.hi));
  const __m128i taken = _mm_and_si128(candidates.any, Select(candidates.hot, below, above));
  const Wide greenFour = Wide(Load(at(-1, -1))) + Wide(Load(at(-1, 1))) + Wide(Load(at(1, -1))) + Wide(Load(at(1, 1)));
  const Wide colorFour = Wide(Load(at(0, -2))) + Wide(Load(at(0, 2))) + Wide(Load(at(-2, 0))) + Wide(Load(at(2, 0)));
  const __m128i two = _mm_set1_epi32(2);
  const __m128i fourMean = Select(greenLanes,
                                  Narrow(Wide(_mm_srli_epi32(_mm_add_epi32(greenFour.lo, two), 2),
                                              _mm_srli_epi32(_mm_add_epi32(greenFour.hi, two), 2))),
                                  Narrow(Wide(_mm_srli_epi32(_mm_add_epi32(colorFour.lo, two), 2),
                                              _mm_srli_epi32(_mm_add_epi32(colorFour.hi, two), 2))));
  return Select(taken, fourMean, c);
}

// Sums of |a - b| over eight 16-bit lanes, widened to 32 bits.
struct DiffSums {
  __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
  void Add(const uint16_t* a, const uint16_t* b) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i d = _mm_or_si128(_mm_subs_epu16(x, y), _mm_subs_epu16(y, x)), zero = _mm_setzero_si128();
    lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(d, zero));
    hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(d, zero));
  }
};

inline __m128i Min32(__m128i a, __m128i b) {
  const __m128i less = _mm_cmplt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(less, a), _mm_andnot_si128(less, b));
}

// The code table on four 32-bit lanes: 4 - [h < v] + [v < h], then 4 where
// 2 min(d1, d2) < min(h, v).
inline __m128i Codes(__m128i h, __m128i v, __m128i d1, __m128i d2) {
  const __m128i d = _mm_slli_epi32(Min32(d1, d2), 1);
  const __m128i hv = _mm_cmplt_epi32(h, v), vh = _mm_cmplt_epi32(v, h), four = _mm_set1_epi32(4);
  const __m128i code = _mm_add_epi32(_mm_sub_epi32(four, hv), vh);
  const __m128i diagonal = _mm_cmplt_epi32(d, Min32(h, v));
  return _mm_or_si128(_mm_and_si128(diagonal, four), _mm_andnot_si128(diagonal, code));
}

}  // namespace wz_bayer_sse2

void FixHotDeadPixelsRow16_SSE2(const uint16_t* rowM2, const uint16_t* rowM1, const uint16_t* row0,
                                const uint16_t* rowP1, const uint16_t* rowP2, uint16_t* dst, uint32_t count,
                                bool phase) {
  using namespace wz_bayer_sse2;
  if (count == 0) return;
  const uint16_t* rows[5] = {rowM2, rowM1, row0, rowP1, rowP2};
  for (const uint16_t* r : rows)
    if (Overlaps(r, dst, count)) return RefFixHotDeadPixelsRow16(rowM2, rowM1, row0, rowP1, rowP2, dst, count, phase);
  std::memcpy(dst, row0, count * sizeof(uint16_t));
  // A lane is green when phase differs from its index's parity; the loop's
  // blocks start on even x.
  const __m128i greenLanes = phase ? _mm_set1_epi32(0x0000FFFF) : _mm_set1_epi32(int32_t(0xFFFF0000));
  const auto repair = [&](uint32_t x) {
    RefFixHotDeadPixelsRow16(rowM2 + x, rowM1 + x, row0 + x, rowP1 + x, rowP2 + x, dst + x, 1, phase != bool(x & 1));
  };
  const auto block = [&](uint32_t x, __m128i green) {
    const CandidateLanes candidates = Candidates(rows, x, green);
    if (_mm_movemask_epi8(candidates.any))
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), Repaired(rows, x, green, candidates));
  };
  uint32_t x = 0;
  for (; count - x >= 8; x += 8) block(x, greenLanes);
  if (x == count) return;
  // The last pixels as the last eight of the run: those already done come
  // out as they did, from the same rows.
  if (count >= 8) {
    const uint32_t last = count - 8;
    block(last, (last & 1) ? _mm_xor_si128(greenLanes, _mm_set1_epi16(-1)) : greenLanes);
    return;
  }
  for (; x < count; ++x) repair(x);
}

void ApplyBayerGains16_SSE2(uint16_t* row, uint32_t gainEven, uint32_t gainOdd, uint32_t count, uint32_t shift,
                            bool clip) {
  if (!wz_bayer_sse2::VectorGains(gainEven, gainOdd, shift) || (reinterpret_cast<uintptr_t>(row) & 1))
    return RefApplyBayerGains16(row, gainEven, gainOdd, count, shift, clip);
  wz_bayer_sse2::ScaleRun(row, gainEven, gainOdd, count, shift);
}

void ApplyPlaneGains16_SSE2(uint16_t* rowA, uint16_t* rowB, uint32_t gainA, uint32_t gainB, uint32_t count,
                            uint32_t shift, bool clip) {
  if (!wz_bayer_sse2::VectorGains(gainA, gainB, shift) ||
      ((reinterpret_cast<uintptr_t>(rowA) | reinterpret_cast<uintptr_t>(rowB)) & 1))
    return RefApplyPlaneGains16(rowA, rowB, gainA, gainB, count, shift, clip);
  // The rows are independent, so each runs at its own 16-byte phase.
  wz_bayer_sse2::ScaleRun(rowA, gainA, gainA, count, shift);
  wz_bayer_sse2::ScaleRun(rowB, gainB, gainB, count, shift);
}

void BlendByMaskCountRow16_SSE2(const uint16_t* first0, const uint16_t* first1, const uint16_t* first2,
                                const uint16_t* second0, const uint16_t* second1, const uint16_t* second2,
                                const uint16_t* above, const uint16_t* centre, const uint16_t* below, uint16_t* out0,
                                uint16_t* out1, uint16_t* out2, uint32_t count) {
  const auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const uint16_t* first[3] = {first0, first1, first2};
  const uint16_t* second[3] = {second0, second1, second2};
  uint16_t* out[3] = {out0, out1, out2};
  const __m128i flip = _mm_set1_epi16(int16_t(0x8000)), low = _mm_set1_epi16(48), span = _mm_set1_epi16(32);
  const __m128i constant = _mm_set1_epi32(32768 * 32 + 16), offset = _mm_set1_epi32(32768);
  uint32_t x = 0;
  for (; count - x >= 8; x += 8) {
    // Codes are small, so saturating 16-bit sums hold f.
    const auto row = [&](const uint16_t* c, int w) {
      const __m128i middle = load(c + x);
      const __m128i sides = _mm_adds_epu16(load(c + ptrdiff_t(x) - 1), load(c + x + 1));
      __m128i sum = _mm_adds_epu16(sides, _mm_adds_epu16(middle, middle));
      if (w == 2) sum = _mm_adds_epu16(sum, sum);
      return sum;
    };
    const __m128i f = _mm_adds_epu16(_mm_adds_epu16(row(above, 1), row(centre, 2)), row(below, 1));
    // t = clamp(f - 48, 0, 32) in unsigned saturating steps.
    const __m128i t = _mm_subs_epu16(_mm_subs_epu16(f, low), _mm_subs_epu16(_mm_subs_epu16(f, low), span));
    const __m128i weights = _mm_sub_epi16(span, t);
    const __m128i wLo = _mm_unpacklo_epi16(t, weights), wHi = _mm_unpackhi_epi16(t, weights);
    for (int p = 0; p < 3; ++p) {
      const __m128i a = _mm_xor_si128(load(first[p] + x), flip), b = _mm_xor_si128(load(second[p] + x), flip);
      const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), wLo), constant), 5);
      const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), wHi), constant), 5);
      const __m128i v = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(lo, offset), _mm_sub_epi32(hi, offset)), flip);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out[p] + x), v);
    }
  }
  if (x < count)
    RefBlendByMaskCountRow16(first0 + x, first1 + x, first2 + x, second0 + x, second1 + x, second2 + x, above + x,
                             centre + x, below + x, out0 + x, out1 + x, out2 + x, count - x);
}

void ClassifyEdgeDirectionRow16_SSE2(const uint16_t* const* window, uint16_t* codes, uint32_t count) {
  using namespace wz_bayer_sse2;
  const uint16_t* const* m = window + 4;
  const uint16_t* const* g = window + 13;
  uint32_t x = 0;
  for (; count - x >= 8; x += 8) {
    DiffSums h, v, d1, d2;
    for (ptrdiff_t k = -4; k <= 3; ++k) {
      h.Add(g[0] + x + k, g[0] + x + k + 1);
      v.Add(g[k] + x, g[k + 1] + x);
      d1.Add(g[k] + x + k, g[k + 1] + x + k + 1);
      d2.Add(g[k] + x - k, g[k + 1] + x - k - 1);
    }
    for (ptrdiff_t k = -4; k <= 2; ++k) {
      h.Add(m[0] + x + k, m[0] + x + k + 2);
      v.Add(m[k] + x, m[k + 2] + x);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(codes + x),
                     _mm_packs_epi32(Codes(h.lo, v.lo, d1.lo, d2.lo), Codes(h.hi, v.hi, d1.hi, d2.hi)));
  }
  if (x < count) {
    const uint16_t* rest[18];
    for (int i = 0; i < 18; ++i) rest[i] = window[i] + x;
    RefClassifyEdgeDirectionRow16(rest, codes + x, count - x);
  }
}
