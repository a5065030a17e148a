#include "raw/simd/wz_rank_clamp_kernels_sse2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "raw/kernels/wz_rank_kernels.h"

namespace wz_rank_clamp_sse2 {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i LoadAligned(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreAligned(int16_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// Batcher's odd-even merge of nine, pruned: s[0] <= ... <= s[8] per lane.
constexpr uint8_t kNetwork[28][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}, {4, 5}, {6, 7}, {4, 6}, {5, 7}, {5, 6},
                                     {0, 4}, {2, 6}, {2, 4}, {1, 5}, {3, 7}, {3, 5}, {1, 2}, {3, 4}, {5, 6}, {0, 8},
                                     {4, 8}, {2, 4}, {6, 8}, {3, 5}, {1, 2}, {3, 4}, {5, 6}, {7, 8}};

// The network expanded at compile time: every index is a constant, so the
// nine vectors stay in registers instead of going through the stack.
template <size_t... I>
inline void SortNine(__m128i (&s)[9], std::index_sequence<I...>) {
  auto step = [&s](auto a, auto b) {
    const __m128i lo = _mm_min_epi16(s[a()], s[b()]);
    s[b()] = _mm_max_epi16(s[a()], s[b()]);
    s[a()] = lo;
  };
  (step(std::integral_constant<size_t, kNetwork[I][0]>(), std::integral_constant<size_t, kNetwork[I][1]>()), ...);
}

// (a (256 - w) + b w + 128) >> 8 per lane, exact in 32 bits.
inline __m128i Blend(__m128i a, __m128i b, __m128i weights) {
  const __m128i round = _mm_set1_epi32(128);
  const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), round), 8);
  const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), round), 8);
  return _mm_packs_epi32(lo, hi);
}

inline __m128i Median3(__m128i a, __m128i b, __m128i c) {
  return _mm_max_epi16(_mm_min_epi16(a, b), _mm_min_epi16(_mm_max_epi16(a, b), c));
}

// Each column's three values sorted.
struct Sorted {
  __m128i lo, mid, hi;
};
inline Sorted SortColumns(const int16_t* a, const int16_t* b, const int16_t* d) {
  const __m128i x = Load(a), y = Load(b), z = Load(d);
  const __m128i mn = _mm_min_epi16(x, y), mx = _mm_max_epi16(x, y);
  return {_mm_min_epi16(mn, z), _mm_max_epi16(mn, _mm_min_epi16(mx, z)), _mm_max_epi16(mx, z)};
}

// The window's median from its three sorted columns: the median of the
// largest low, the middle middle and the smallest high.
inline __m128i Combine(const Sorted& a, const Sorted& b, const Sorted& c) {
  const __m128i l = _mm_max_epi16(_mm_max_epi16(a.lo, b.lo), c.lo);
  const __m128i h = _mm_min_epi16(_mm_min_epi16(a.hi, b.hi), c.hi);
  return Median3(l, Median3(a.mid, b.mid, c.mid), h);
}

// The medians of the eight windows centred on t .. t + 7, straight from the
// rows.
inline __m128i MedianAt(const int16_t* above, const int16_t* row, const int16_t* below, uint32_t t) {
  return Combine(SortColumns(above + t - 1, row + t - 1, below + t - 1), SortColumns(above + t, row + t, below + t),
                 SortColumns(above + t + 1, row + t + 1, below + t + 1));
}

// Samples from out to its first 16-byte boundary.
inline uint32_t ToBoundary(const int16_t* out) { return uint32_t((0u - reinterpret_cast<uintptr_t>(out)) & 15u) / 2; }

// The plain 3 x 3 median, count >= 8. Every column is sorted once, into a
// block-sized buffer, and each window's median read from three neighbouring
// columns of it: a third of the sorting the windows would each need. The
// buffer is filled a whole block before it is read, so its shifted loads
// find their stores done, and the rows' loads and out's stores, which often
// share their addresses' low bits, are a block apart rather than
// interleaved. The stores to out are aligned; the first and last eight
// samples, written unaligned, overlap the blocks.
constexpr uint32_t kBlock = 256;
void Median(const int16_t* above, const int16_t* row, const int16_t* below, int16_t* out, uint32_t count) {
  alignas(16) int16_t lo[kBlock + 8], mid[kBlock + 8], hi[kBlock + 8];
  uint32_t s = ToBoundary(out);
  if (s) Store(out, MedianAt(above, row, below, 0));
  while (count - s >= 8) {
    const uint32_t n = std::min(kBlock, (count - s) & ~7u);
    // Columns s - 1 .. s + n: the last two by a block ending at s + n, which
    // stays inside the rows' one readable sample past the end.
    const int16_t *a = above + s - 1, *b = row + s - 1, *d = below + s - 1;
    for (uint32_t j = 0; j < n; j += 8) {
      const Sorted c = SortColumns(a + j, b + j, d + j);
      StoreAligned(lo + j, c.lo);
      StoreAligned(mid + j, c.mid);
      StoreAligned(hi + j, c.hi);
    }
    const Sorted last = SortColumns(a + n - 6, b + n - 6, d + n - 6);
    Store(lo + n - 6, last.lo);
    Store(mid + n - 6, last.mid);
    Store(hi + n - 6, last.hi);
    for (uint32_t j = 0; j < n; j += 8) {
      const Sorted left{LoadAligned(lo + j), LoadAligned(mid + j), LoadAligned(hi + j)};
      const Sorted centre{Load(lo + j + 1), Load(mid + j + 1), Load(hi + j + 1)};
      const Sorted right{Load(lo + j + 2), Load(mid + j + 2), Load(hi + j + 2)};
      StoreAligned(out + s + j, Combine(left, centre, right));
    }
    s += n;
  }
  if (s < count) Store(out + count - 8, MedianAt(above, row, below, count - 8));
}

}  // namespace wz_rank_clamp_sse2

void FilterRankClamp3x3S16_SSE2(const int16_t* above, const int16_t* row, const int16_t* below, int16_t* out,
                                uint32_t count, uint32_t mode) {
  using namespace wz_rank_clamp_sse2;
  const uint32_t k = mode >> 8, w = mode & 255u;
  // The modes that write anything: k = 1..4 alone, or k = 0..3 with a blend.
  if (mode == 0 || mode > 1024 || (w == 0 && k == 0)) return;
  if (count < 8) return RefFilterRankClamp3x3S16(above, row, below, out, count, mode);
  if (mode == 1024) return Median(above, row, below, out, count);
  const __m128i weights = _mm_set1_epi32(int32_t((w << 16) | (256u - w)));
  const auto at = [&](uint32_t i) {
    __m128i s[9] = {Load(above + i - 1), Load(above + i),     Load(above + i + 1), Load(row + i - 1),  Load(row + i),
                    Load(row + i + 1),   Load(below + i - 1), Load(below + i),     Load(below + i + 1)};
    const __m128i centre = s[4];
    SortNine(s, std::make_index_sequence<28>());
    // k is the same for every block; the selections are cheap next to the sort.
    __m128i lo, hi;
    switch (k) {
      case 0: lo = s[0], hi = s[8]; break;
      case 1: lo = s[1], hi = s[7]; break;
      case 2: lo = s[2], hi = s[6]; break;
      case 3: lo = s[3], hi = s[5]; break;
      default: lo = hi = s[4]; break;
    }
    if (w) {
      __m128i nextLo, nextHi;
      switch (k) {
        case 0: nextLo = s[1], nextHi = s[7]; break;
        case 1: nextLo = s[2], nextHi = s[6]; break;
        case 2: nextLo = s[3], nextHi = s[5]; break;
        default: nextLo = nextHi = s[4]; break;
      }
      lo = Blend(lo, nextLo, weights);
      hi = Blend(hi, nextHi, weights);
    }
    return _mm_max_epi16(lo, _mm_min_epi16(hi, centre));
  };
  // Aligned stores between an unaligned first and last eight, which overlap
  // them.
  uint32_t i = ToBoundary(out);
  if (i) Store(out, at(0));
  for (; count - i >= 8; i += 8) StoreAligned(out + i, at(i));
  if (i < count) Store(out + count - 8, at(count - 8));
}
