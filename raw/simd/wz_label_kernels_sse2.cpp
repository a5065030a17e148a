/*
 * Marks, cleans and measures small labels in 16-bit planes, eight samples at a time, by comparing
 * each sample with its neighbours. Five of the six kernels hand LabelRows one lambda for whole
 * blocks and one that passes the rest of a row to the matching Ref function;
 * ChooseDirectionS16_SSE2 reads two source planes and walks its rows itself. Decisions are lane
 * masks of all ones or all zeros, joined by and, or and Select instead of branches. No state is
 * kept between calls, so the order of the passes over a map is up to the caller.
 */
#include "raw/simd/wz_label_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "raw/kernels/wz_label_kernels.h"

namespace wz_label_sse2 {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// dx counts columns and dy rows. The product is formed in ptrdiff_t, so a large step cannot
// overflow 32 bits.
inline __m128i At(const int16_t* p, int32_t step, int32_t dx, int32_t dy) {
  return Load(p + ptrdiff_t(dy) * step + dx);
}

// Selects a where mask is set, else b.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  // Each mask lane must be all ones or all zeros; a partial mask would mix bits of a and b.
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The largest sample at Chebyshev distance exactly k (k >= 1), lane by lane.
inline __m128i RingMax(const int16_t* p, int32_t step, int32_t k) {
  // The left corners start the maximum, the first loop adds the rest of the top and bottom rows,
  // and the second the side columns without their ends. That is 2 + 4k + (4k - 2) = 8k loads, 16
  // for k = 2, with no sample read twice.
  __m128i m = _mm_max_epi16(At(p, step, -k, -k), At(p, step, -k, k));
  for (int32_t d = -k + 1; d <= k; ++d) m = _mm_max_epi16(m, _mm_max_epi16(At(p, step, d, -k), At(p, step, d, k)));
  for (int32_t d = -k + 1; d < k; ++d) m = _mm_max_epi16(m, _mm_max_epi16(At(p, step, -k, d), At(p, step, k, d)));
  return m;
}

// Runs block(source, destination) on whole blocks of eight and
// tail(row, column, count) on the rest of each row.
template <typename Block, typename Tail>
void LabelRows(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep, int32_t dstStep,
               Block block, Tail tail) {
  for (uint32_t row = 0; row < rows; ++row) {
    // Without the cast the product would be unsigned, and a negative step would wrap to a huge
    // offset.
    const int16_t* s = src + ptrdiff_t(row) * srcStep;
    int16_t* d = dst + ptrdiff_t(row) * dstStep;
    uint32_t x = 0;
    // x never passes cols, so the unsigned difference cannot wrap. With cols = 21 the blocks start
    // at 0 and 8, and the tail gets x = 16 with 5 samples.
    for (; cols - x >= 8; x += 8) block(s + x, d + x);
    if (x < cols) tail(row, x, cols - x);
  }
}

}  // namespace wz_label_sse2

// Each sample gets the largest label its eight ring neighbours give: 4 for a difference above
// high, 3 for one above low, else 0. With high = 100, low = 50 and a centre of 200, a neighbour of
// 130 differs by 70 and gives 3, one of 90 differs by 110 and gives 4, so the result is 4. src is
// read up to three samples beyond the area.
void ClassifyNeighborContrastS16_SSE2(const int16_t* src, int16_t* map, uint32_t rows, uint32_t cols, int32_t srcStep,
                                      int32_t mapStep, int32_t high, int32_t low) {
  using namespace wz_label_sse2;
  // The pairs are {dx, dy}, in the argument order of At.
  static const int32_t kRing[8][2] = {{0, -3}, {-2, -2}, {2, -2}, {-3, 0}, {3, 0}, {-2, 2}, {2, 2}, {0, 3}};
  const __m128i hi = _mm_set1_epi16(int16_t(high)), lo = _mm_set1_epi16(int16_t(low));
  const __m128i four = _mm_set1_epi16(4), three = _mm_set1_epi16(3);
  LabelRows(
      src, map, rows, cols, srcStep, mapStep,
      [&](const int16_t* p, int16_t* out) {
        const __m128i c = Load(p);
        __m128i label = _mm_setzero_si128();
        for (const auto& o : kRing) {
          // The wrapping negation keeps -32768 negative, below every threshold.
          const __m128i d = _mm_subs_epi16(c, At(p, srcStep, o[0], o[1]));
          // The subtraction above saturates, so 30000 - (-30000) gives 32767 and not a wrapped
          // -5536.
          const __m128i a = _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
          // The labels are joined by max because an or of 3 and 4 would give 7.
          label = _mm_max_epi16(label, _mm_and_si128(_mm_cmpgt_epi16(a, lo), three));
          label = _mm_max_epi16(label, _mm_and_si128(_mm_cmpgt_epi16(a, hi), four));
        }
        Store(out, label);
      },
      [&](uint32_t row, uint32_t x, uint32_t n) {
        RefClassifyNeighborContrast16(src + ptrdiff_t(row) * srcStep + x, map + ptrdiff_t(row) * mapStep + x, 1, n,
                                      srcStep, mapStep, high, low);
      });
}

// Fills holes and removes isolated marks in one pass. The counts must come from unchanged samples,
// so dst has to be a separate plane: in place, later blocks would count what earlier ones wrote.
void CleanLabelMapS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                           int32_t dstStep) {
  using namespace wz_label_sse2;
  const __m128i zero = _mm_setzero_si128();
  LabelRows(
      src, dst, rows, cols, srcStep, dstStep,
      [&](const int16_t* p, int16_t* out) {
        // Compare masks are -1, so their sum is minus the count of marks.
        __m128i negCount = zero;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx)
            if (dx || dy) negCount = _mm_add_epi16(negCount, _mm_cmpgt_epi16(At(p, srcStep, dx, dy), zero));
        const __m128i c = Load(p);
        const __m128i empty = _mm_cmpeq_epi16(c, zero);
        // Four marks sum to -4 and fill a zero with 3; three leave it empty.
        const __m128i fill = _mm_and_si128(empty, _mm_cmplt_epi16(negCount, _mm_set1_epi16(-3)));
        // One mark sums to -1 and clears a nonzero sample; two keep it. The andnot leaves zeros
        // out, so fill and clear never meet in a lane.
        const __m128i clear = _mm_andnot_si128(empty, _mm_cmpgt_epi16(negCount, _mm_set1_epi16(-2)));
        Store(out, _mm_andnot_si128(clear, Select(fill, _mm_set1_epi16(3), c)));
      },
      [&](uint32_t row, uint32_t x, uint32_t n) {
        RefCleanLabelMap16(src + ptrdiff_t(row) * srcStep + x, dst + ptrdiff_t(row) * dstStep + x, 1, n, srcStep,
                           dstStep);
      });
}

// Writes the smallest ring from 2 to 4 that holds no mark, or 1 when all three hold one. With
// marks at distances 2 and 4 only, v stays 1 at ring 4, becomes 3 at ring 3 and is kept at ring 2.
// The centre and ring 1 are not looked at.
void MeasureLabelRadiusS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                                int32_t dstStep) {
  using namespace wz_label_sse2;
  const __m128i zero = _mm_setzero_si128();
  LabelRows(
      src, dst, rows, cols, srcStep, dstStep,
      [&](const int16_t* p, int16_t* out) {
        // From the outermost ring in, so that the first free ring wins.
        __m128i v = _mm_set1_epi16(1);
        for (int32_t ring = 4; ring >= 2; --ring)
          v = Select(_mm_cmpgt_epi16(RingMax(p, srcStep, ring), zero), v, _mm_set1_epi16(int16_t(ring)));
        Store(out, v);
      },
      [&](uint32_t row, uint32_t x, uint32_t n) {
        RefMeasureLabelRadius16(src + ptrdiff_t(row) * srcStep + x, dst + ptrdiff_t(row) * dstStep + x, 1, n, srcStep,
                                dstStep);
      });
}

// A label in src at distance k, up to 3, zeroes the dst sample when it is greater than both k and
// 1. A 3 clears at distance 2 but not at distance 3. dst is input too: samples out of reach keep
// their value.
void ClearNearLabelsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep,
                             int32_t dstStep) {
  using namespace wz_label_sse2;
  LabelRows(
      src, dst, rows, cols, srcStep, dstStep,
      [&](const int16_t* p, int16_t* out) {
        __m128i largest = Load(p), clear = _mm_setzero_si128();
        for (int32_t half = 1; half <= 3; ++half) {
          // largest carries over from the smaller rings, so it covers the whole square of this
          // half width, centre included.
          largest = _mm_max_epi16(largest, RingMax(p, srcStep, half));
          clear = _mm_or_si128(clear, _mm_cmpgt_epi16(largest, _mm_set1_epi16(int16_t(half))));
        }
        Store(out, _mm_andnot_si128(clear, Load(out)));
      },
      [&](uint32_t row, uint32_t x, uint32_t n) {
        RefClearNearLabels16(src + ptrdiff_t(row) * srcStep + x, dst + ptrdiff_t(row) * dstStep + x, 1, n, srcStep,
                             dstStep);
      });
}

// Turns a zero that has a neighbour equal to key into key - 1 and copies the rest. With key = 4
// the zeros around a 4 become 3.
void GrowLabelS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcStep, int32_t dstStep,
                       int32_t key) {
  using namespace wz_label_sse2;
  const __m128i k = _mm_set1_epi16(int16_t(key)), grown = _mm_set1_epi16(int16_t(int16_t(key) - 1));
  LabelRows(
      src, dst, rows, cols, srcStep, dstStep,
      [&](const int16_t* p, int16_t* out) {
        __m128i beside = _mm_setzero_si128();
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx)
            if (dx || dy) beside = _mm_or_si128(beside, _mm_cmpeq_epi16(At(p, srcStep, dx, dy), k));
        const __m128i c = Load(p);
        Store(out, Select(_mm_and_si128(beside, _mm_cmpeq_epi16(c, _mm_setzero_si128())), grown, c));
      },
      [&](uint32_t row, uint32_t x, uint32_t n) {
        RefGrowLabel16(src + ptrdiff_t(row) * srcStep + x, dst + ptrdiff_t(row) * dstStep + x, 1, n, srcStep, dstStep,
                       key);
      });
}

// Gives each marked sample the number, 1 to 16, of the line pattern whose samples differ least
// from it, and each unmarked sample 0.
void ChooseDirectionS16_SSE2(const int16_t* image, const int16_t* map, int16_t* dst, uint32_t rows, uint32_t cols,
                             int32_t imageStep, int32_t mapStep, int32_t dstStep) {
  using namespace wz_label_sse2;
  const __m128i zero = _mm_setzero_si128();
  for (uint32_t row = 0; row < rows; ++row) {
    const int16_t* im = image + ptrdiff_t(row) * imageStep;
    const int16_t* mp = map + ptrdiff_t(row) * mapStep;
    int16_t* out = dst + ptrdiff_t(row) * dstStep;
    uint32_t x = 0;
    for (; cols - x >= 8; x += 8) {
      const __m128i unmarked = _mm_cmpeq_epi16(Load(mp + x), zero);
      // Each lane gives two mask bits, so 0xFFFF means that all eight samples are unmarked.
      if (_mm_movemask_epi8(unmarked) == 0xFFFF) {
        Store(out + x, zero);
        continue;
      }
      const int16_t* p = im + x;
      const __m128i c = Load(p);
      __m128i sums[16];
      for (int32_t k = 0; k < 16; ++k) {
        __m128i sum = zero;
        for (const auto& o : kWZLinePatterns[k]) {
          // The saturating negation turns -32768 into 32767: min(|d|, 32767).
          const __m128i d = _mm_subs_epi16(c, At(p, imageStep, o[0], o[1]));
          const __m128i a = _mm_max_epi16(d, _mm_subs_epi16(zero, d));
          // The shift limits a term to 4095, so even eight of them add up to 32760 without
          // saturating.
          sum = _mm_adds_epi16(sum, _mm_srli_epi16(a, 3));
        }
        sums[k] = sum;
      }
      __m128i least = sums[0];
      for (int32_t k = 1; k < 16; ++k) least = _mm_min_epi16(least, sums[k]);
      __m128i best = zero;
      // Runs downwards so that the lowest index is written last and wins a tie: with equal least
      // sums at 2 and 5, best becomes 6 and then 3.
      for (int32_t k = 15; k >= 0; --k)
        best = Select(_mm_cmpeq_epi16(sums[k], least), _mm_set1_epi16(int16_t(k + 1)), best);
      Store(out + x, _mm_andnot_si128(unmarked, best));
    }
    if (x < cols) RefChooseDirection16(im + x, mp + x, out + x, 1, cols - x, imageStep, mapStep, dstStep);
  }
}
