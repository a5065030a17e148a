/*
 * Filters one row of signed 16-bit samples with a symmetric kernel, or with the minimum or maximum
 * over a window, along the row or down a column. SplitRow cuts the row into head, aligned blocks
 * and tail; Convolve or Rank handles the blocks and the reference the rest. The convolution first
 * checks that its taps cannot overflow and may decline the whole row, upon which its entry point
 * calls the reference; the rank filters have no such test and let an unsuitable row become all
 * head.
 */
#include "raw/simd/wz_blur_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdlib>

#include "raw/kernels/wz_blur_kernels.h"

namespace wz_blur_sse2 {

constexpr uint32_t kMaxRadius = 256;

// A row's samples before the destination's first 16-byte boundary, its
// whole aligned blocks and the samples after them, or no blocks when source
// and destination do not share their phase (or column rows break it).
struct Split {
  uint32_t head, blocks, tail;
};
// Counts are in samples. With dst 6 bytes past a boundary and count 30, head is (16 - 6) / 2 = 5,
// blocks is 25 / 8 = 3 and tail is 1. An odd address cannot reach a boundary in whole samples, so
// it gets no blocks.
Split SplitRow(const int16_t* src, const int16_t* dst, int32_t rowStep, uint32_t count) {
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  if ((d & 1) || (s & 15) != (d & 15) || rowStep % 8 != 0) return {count, 0, 0};
  uint32_t head = uint32_t((16 - (d & 15)) & 15) / 2;
  // A short row may end before the boundary; without the limit count - head would wrap.
  if (head > count) head = count;
  const uint32_t blocks = (count - head) / 8;
  return {head, blocks, count - head - 8 * blocks};
}

// Samples reach 32768 in magnitude, so a tap total of 32768 bounds the sum by 2^30, and the
// rounding term still fits. The outer taps count twice because each weighs a left and a right
// sample.
bool Fits32(const int16_t* taps, uint32_t radius) {
  int64_t total = std::abs(int32_t(taps[0]));
  for (uint32_t k = 1; k <= radius; ++k) total += 2 * std::abs(int32_t(taps[k]));
  return total <= 32768;
}

inline __m128i Load(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i LoadU(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// Block b of the convolution: the centre block is aligned, the neighbours at
// k steps away are aligned for columns (step a multiple of 8) and unaligned
// along a row. kRadius 0 takes the radius from the call.
template <uint32_t kRadius, bool kAligned>
void Convolve(const int16_t* src, ptrdiff_t step, int16_t* dst, uint32_t blocks, const __m128i* pairs,
              uint32_t radius) {
  const uint32_t r = kRadius ? kRadius : radius;
  // Half of 2^14, the divisor of the final shift. Taps 4096, 8192, 4096 over samples of 100 give
  // 1638400 + 8192, and the shift returns 100.
  const __m128i round = _mm_set1_epi32(8192), zero = _mm_setzero_si128();
  for (uint32_t b = 0; b < blocks; ++b) {
    const int16_t* s = src + 8 * ptrdiff_t(b);
    const __m128i c = Load(s);
    // Pairing the centre with zeros counts it once, while the same kind of weight pair counts both
    // neighbours below.
    __m128i lo = _mm_add_epi32(round, _mm_madd_epi16(_mm_unpacklo_epi16(c, zero), pairs[0]));
    __m128i hi = _mm_add_epi32(round, _mm_madd_epi16(_mm_unpackhi_epi16(c, zero), pairs[0]));
    for (uint32_t k = 1; k <= r; ++k) {
      const __m128i left = kAligned ? Load(s - ptrdiff_t(k) * step) : LoadU(s - ptrdiff_t(k) * step);
      const __m128i right = kAligned ? Load(s + ptrdiff_t(k) * step) : LoadU(s + ptrdiff_t(k) * step);
      lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(left, right), pairs[k]));
      hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(left, right), pairs[k]));
    }
    // The pack saturates, so a sum beyond the 16-bit range clips at its limits instead of
    // wrapping.
    Store(dst + 8 * ptrdiff_t(b), _mm_packs_epi32(_mm_srai_epi32(lo, 14), _mm_srai_epi32(hi, 14)));
  }
}

// True when the call ran here.
template <bool kColumns>
bool ConvolveAligned(const int16_t* src, ptrdiff_t step, int16_t* dst, uint32_t count, const int16_t* taps,
                     uint32_t radius) {
  if (radius > kMaxRadius || !Fits32(taps, radius)) return false;
  // Rows pass 0 as the step, since their neighbours are loaded unaligned and need no step test.
  const Split split = SplitRow(src, dst, kColumns ? int32_t(step) : 0, count);
  if (split.blocks == 0) return false;
  // Each weight as a (w, w) pair of every 32-bit lane, for the (left, right)
  // pairs of samples and the (centre, 0) pairs.
  __m128i pairs[kMaxRadius + 1];
  // The casts to 16 bits keep a negative weight's sign bits out of the upper half before the
  // halves are joined: -2 becomes 0xFFFEFFFE.
  for (uint32_t k = 0; k <= radius; ++k)
    pairs[k] = _mm_set1_epi32(int32_t((uint32_t(uint16_t(taps[k])) << 16) | uint16_t(taps[k])));
  const int16_t* s = src + split.head;
  int16_t* d = dst + split.head;
  const uint32_t blocks = split.blocks;
  // A fixed radius lets the compiler unroll the loop over k; radius 0 and radii above 7 take the
  // general form, which reads the radius from the call.
  switch (radius) {
    case 1: Convolve<1, kColumns>(s, step, d, blocks, pairs, radius); break;
    case 2: Convolve<2, kColumns>(s, step, d, blocks, pairs, radius); break;
    case 3: Convolve<3, kColumns>(s, step, d, blocks, pairs, radius); break;
    case 4: Convolve<4, kColumns>(s, step, d, blocks, pairs, radius); break;
    case 5: Convolve<5, kColumns>(s, step, d, blocks, pairs, radius); break;
    case 6: Convolve<6, kColumns>(s, step, d, blocks, pairs, radius); break;
    case 7: Convolve<7, kColumns>(s, step, d, blocks, pairs, radius); break;
    default: Convolve<0, kColumns>(s, step, d, blocks, pairs, radius); break;
  }
  // The edges of the row go to the reference.
  const uint32_t done = split.head + 8 * blocks;
  // The blocks are already stored here, so dst must not overlap the samples the reference still
  // reads.
  if (kColumns) {
    RefBlurColumns16(src, int32_t(step), dst, split.head, taps, radius);
    RefBlurColumns16(src + done, int32_t(step), dst + done, split.tail, taps, radius);
  } else {
    RefBlurRows16(src, dst, split.head, taps, radius);
    RefBlurRows16(src + done, dst + done, split.tail, taps, radius);
  }
  return true;
}

struct MinOf {
  static __m128i Pick(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
};
struct MaxOf {
  static __m128i Pick(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
};

// The blocks of a row; the caller runs the reference on its edges.
template <typename Of, bool kColumns>
void Rank(const int16_t* src, ptrdiff_t step, int16_t* dst, uint32_t blocks, uint32_t radius) {
  for (uint32_t b = 0; b < blocks; ++b) {
    const int16_t* s = src + 8 * ptrdiff_t(b);
    __m128i v = Load(s);
    // Each k widens the window by one step on both sides, so src must be readable radius steps
    // before and after the row.
    for (uint32_t k = 1; k <= radius; ++k) {
      const ptrdiff_t d = ptrdiff_t(k) * step;
      v = Of::Pick(v, kColumns ? Of::Pick(Load(s - d), Load(s + d)) : Of::Pick(LoadU(s - d), LoadU(s + d)));
    }
    Store(dst + 8 * ptrdiff_t(b), v);
  }
}

// Rows: ref(src, dst, n, radius); columns: ref(src, step, dst, n, radius).
template <typename Of, typename Ref>
void RankRow(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius, Ref ref) {
  // Without a shared phase the split is (count, 0, 0): the first reference call does the row and
  // the other two steps run empty.
  const Split split = SplitRow(src, dst, 0, count);
  ref(src, dst, split.head, radius);
  Rank<Of, false>(src + split.head, 1, dst + split.head, split.blocks, radius);
  const uint32_t done = split.head + 8 * split.blocks;
  ref(src + done, dst + done, split.tail, radius);
}
template <typename Of, typename Ref>
void RankColumns(const int16_t* src, int32_t step, int16_t* dst, uint32_t count, uint32_t radius, Ref ref) {
  const Split split = SplitRow(src, dst, step, count);
  ref(src, step, dst, split.head, radius);
  Rank<Of, true>(src + split.head, step, dst + split.head, split.blocks, radius);
  const uint32_t done = split.head + 8 * split.blocks;
  ref(src + done, step, dst + done, split.tail, radius);
}

}  // namespace wz_blur_sse2

void ConvolveRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t count, const int16_t* taps, uint32_t radius) {
  if (!wz_blur_sse2::ConvolveAligned<false>(src, 1, dst, count, taps, radius))
    RefBlurRows16(src, dst, count, taps, radius);
}

void ConvolveColumnsS16_SSE2(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, const int16_t* taps,
                             uint32_t radius) {
  // Nothing has been written when this returns false, so the reference can take the row from the
  // start.
  if (!wz_blur_sse2::ConvolveAligned<true>(src, srcRowStep, dst, count, taps, radius))
    RefBlurColumns16(src, srcRowStep, dst, count, taps, radius);
}

void FilterMinRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius) {
  using namespace wz_blur_sse2;
  RankRow<MinOf>(src, dst, count, radius, RefFilterMinRows16);
}

void FilterMaxRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius) {
  using namespace wz_blur_sse2;
  RankRow<MaxOf>(src, dst, count, radius, RefFilterMaxRows16);
}

void FilterMinColumnsS16_SSE2(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, uint32_t radius) {
  using namespace wz_blur_sse2;
  RankColumns<MinOf>(src, srcRowStep, dst, count, radius, RefFilterMinColumns16);
}

void FilterMaxColumnsS16_SSE2(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, uint32_t radius) {
  using namespace wz_blur_sse2;
  RankColumns<MaxOf>(src, srcRowStep, dst, count, radius, RefFilterMaxColumns16);
}
