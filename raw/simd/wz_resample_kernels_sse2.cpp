/*
 * Resamples lines at fixed-point positions and applies vertical filters to one output row, storing
 * only to 16-byte aligned blocks of the destination. SplitLine cuts a line into head, blocks and
 * tail; the edges are computed one sample at a time or by the reference, and the blocks by the
 * vector loops. ResampleLines serves both resampling entry points and reports false before
 * anything is written, so the caller can still hand the whole call to its own reference. The
 * column filters also load the source aligned, which is why they check SamePhase before using
 * their blocks.
 */
#include "raw/simd/wz_resample_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "raw/kernels/wz_resample_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_resample_sse2 {

// Samples of T from the 16-byte boundary at or before p, or -1 when p is not
// aligned to its own type.
template <typename T>
int32_t Phase(const T* p) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return a % sizeof(T) ? -1 : int32_t((a & 15) / sizeof(T));
}

inline __m128i LoadU(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Four vectors of four 32-bit partial sums into one vector of their totals.
inline __m128i Totals(__m128i a, __m128i b, __m128i c, __m128i d) {
  // The first sum holds a0 + a2, b0 + b2, a1 + a3, b1 + b3; joining its halves with those of c and
  // d leaves one total per input, in the order a, b, c, d.
  const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

constexpr uint32_t kLinesPerPass = 4;

// Lines of resampling in whole groups of 8 samples, kBlocks blocks of 8
// weights per sample; dst and every line of it 16-byte aligned.
template <uint32_t kBlocks>
void Resample(const int16_t* src, int16_t* dst, uint32_t lines, uint32_t groups, int32_t srcStep, int32_t dstStep,
              int64_t start, int64_t step, int64_t lo, int64_t hi, const int16_t* weights, uint32_t weightStep) {
  const int64_t loIndex = lo >> 32, hiIndex = hi >> 32;
  // Weights count 16384 as 1.0, so adding 8192 before the shift by 14 rounds to nearest, with
  // halves going up: a sum of -24576, or -1.5, becomes -16384 and then -1.
  const __m128i round = _mm_set1_epi32(8192);
  ptrdiff_t first[8];
  const int16_t* w[8];
  // Up to four lines share the eight positions and weight rows worked out for each group; every
  // pass starts again from the same position.
  for (uint32_t line = 0; line < lines; line += kLinesPerPass) {
    const uint32_t n = lines - line < kLinesPerPass ? lines - line : kLinesPerPass;
    // Positions are stepped as unsigned, where overflow wraps instead of being undefined, and read
    // back as signed for the index.
    uint64_t pos = uint64_t(start);
    for (uint32_t g = 0; g < groups; ++g) {
      for (uint32_t j = 0; j < 8; ++j, pos += uint64_t(step)) {
        const int64_t i = int64_t(pos) >> 32;
        // The upper 32 bits of a position are the index of the first tap and the next seven choose
        // one of 128 weight rows: position 2.5 gives index 2 and row 64. A negative position
        // rounds down, so -0.25 gives index -1 and row 96.
        uint32_t phase = uint32_t(pos >> 25) & 127u;
        int64_t at = i;
        // Outside the limits the index is held at the limit and weight row 0 is used. At an index
        // equal to a limit the fraction still counts, because only the whole parts of lo and hi
        // are compared.
        if (i < loIndex) at = loIndex, phase = 0;
        if (i > hiIndex) at = hiIndex, phase = 0;
        first[j] = ptrdiff_t(at);
        w[j] = weights + size_t(phase) * weightStep;
      }
      for (uint32_t l = 0; l < n; ++l) {
        const int16_t* s = src + ptrdiff_t(line + l) * srcStep;
        __m128i sum[8];
        for (uint32_t j = 0; j < 8; ++j) {
          // Each multiply-add leaves four 32-bit sums of two neighbouring products; they stay
          // apart until Totals, so that one set of shuffles serves four output samples.
          __m128i acc = _mm_madd_epi16(LoadU(s + first[j]), LoadU(w[j]));
          for (uint32_t b = 1; b < kBlocks; ++b)
            acc = _mm_add_epi32(acc, _mm_madd_epi16(LoadU(s + first[j] + 8 * b), LoadU(w[j] + 8 * b)));
          sum[j] = acc;
        }
        const __m128i a = _mm_srai_epi32(_mm_add_epi32(Totals(sum[0], sum[1], sum[2], sum[3]), round), 14);
        const __m128i b = _mm_srai_epi32(_mm_add_epi32(Totals(sum[4], sum[5], sum[6], sum[7]), round), 14);
        // The pack saturates, so overshoot from negative weights stops at -32768 or 32767 instead
        // of wrapping. The store faults unless the line is aligned, which ResampleLines has
        // checked.
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + ptrdiff_t(line + l) * dstStep + 8 * g), _mm_packs_epi32(a, b));
      }
    }
  }
}

// A line's samples before its first 16-byte boundary, its whole aligned
// blocks and the samples after them; all of it in `head` when the pointer
// is not aligned to its own type.
struct Split {
  uint32_t head, blocks, tail;
};
template <typename T>
Split SplitLine(const T* p, uint32_t count) {
  constexpr uint32_t kBlock = 16 / sizeof(T);
  const int32_t phase = Phase(p);
  if (phase < 0) return {count, 0, 0};
  // For 16-bit samples at phase 3 and a count of 30, the head is 5, three blocks take 24 and the
  // tail is 1. The outer remainder makes the head 0, not a full block, when p is already aligned.
  uint32_t head = (kBlock - uint32_t(phase)) % kBlock;
  if (head > count) head = count;
  const uint32_t blocks = (count - head) / kBlock;
  return {head, blocks, count - head - blocks * kBlock};
}

// True when the call ran here; false sends it whole to the reference.
bool ResampleLines(const int16_t* src, int16_t* dst, uint32_t lines, uint32_t count, int32_t srcStep, int32_t dstStep,
                   int64_t start, int64_t step, int64_t lo, int64_t hi, const int16_t* weights, uint32_t taps,
                   uint32_t weightStep) {
  // The vector loop reads whole groups of eight weights, so the step must be exactly the taps
  // rounded up: 10 taps need a step of 16.
  if (taps == 0 || taps > 24 || weightStep != (taps + 7) / 8 * 8) return false;
  const Split split = SplitLine(dst, count);
  // A destination not aligned to its own type has no blocks and is refused here too. The split is
  // taken from the first line, so further lines share it only if they lie a multiple of 8 samples
  // away.
  if (split.blocks == 0 || (lines > 1 && dstStep % 8 != 0)) return false;
  // The reference takes the samples before the first boundary and after the
  // last whole block, with the positions they have in the line.
  const auto at = [&](uint32_t column) { return int64_t(uint64_t(start) + uint64_t(column) * uint64_t(step)); };
  // Only dst moves along the line; src stays put because the positions themselves index it, and
  // body and tail therefore start from at(column).
  if (split.head)
    RefResampleRowsS16(src, dst, lines, split.head, srcStep, dstStep, start, step, lo, hi, weights, taps, weightStep);
  int16_t* body = dst + split.head;
  const int64_t from = at(split.head);
  // The check on taps and weightStep leaves 1, 2 or 3 here, so the default case is exactly three
  // blocks.
  switch (weightStep / 8) {
    case 1: Resample<1>(src, body, lines, split.blocks, srcStep, dstStep, from, step, lo, hi, weights, 8); break;
    case 2: Resample<2>(src, body, lines, split.blocks, srcStep, dstStep, from, step, lo, hi, weights, 16); break;
    default: Resample<3>(src, body, lines, split.blocks, srcStep, dstStep, from, step, lo, hi, weights, 24); break;
  }
  const uint32_t done = split.head + 8 * split.blocks;
  if (split.tail)
    RefResampleRowsS16(src, dst + done, lines, split.tail, srcStep, dstStep, at(done), step, lo, hi, weights, taps,
                       weightStep);
  return true;
}

// Tap rows that keep the destination's 16-byte phase.
template <typename T>
bool SamePhase(const T* src, const T* dst, int32_t srcRowStep, uint32_t taps) {
  // With one tap or none the row step is never applied, so it need not keep the phase.
  return Phase(src) >= 0 && Phase(src) == Phase(dst) && (taps <= 1 || srcRowStep % int32_t(16 / sizeof(T)) == 0);
}

}  // namespace wz_resample_sse2

void ResampleRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                          int32_t dstRowStep, int64_t start, int64_t step, int64_t lo, int64_t hi,
                          const int16_t* weights, uint32_t taps, uint32_t weightStep) {
  if (!wz_resample_sse2::ResampleLines(src, dst, rows, cols, srcRowStep, dstRowStep, start, step, lo, hi, weights, taps,
                                       weightStep))
    RefResampleRowsS16(src, dst, rows, cols, srcRowStep, dstRowStep, start, step, lo, hi, weights, taps, weightStep);
}

void ResampleRowPlanesS16_SSE2(const int16_t* src, int16_t* dst, uint32_t cols, uint32_t planes, int32_t srcPlaneStep,
                               int32_t dstPlaneStep, int64_t start, int64_t step, int64_t lo, int64_t hi,
                               const int16_t* weights, uint32_t taps, uint32_t weightStep) {
  // Planes take the place of lines, and the plane steps that of the row steps.
  if (!wz_resample_sse2::ResampleLines(src, dst, planes, cols, srcPlaneStep, dstPlaneStep, start, step, lo, hi, weights,
                                       taps, weightStep))
    RefResampleRowPlanesS16(src, dst, cols, planes, srcPlaneStep, dstPlaneStep, start, step, lo, hi, weights, taps,
                            weightStep);
}

void FilterColumnsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t cols, int32_t srcRowStep, const int16_t* weights,
                           uint32_t taps) {
  using namespace wz_resample_sse2;
  const Split split = SplitLine(dst, cols);
  // Aligned loads fault on a source of another phase, so such a call goes whole to the reference.
  if (split.blocks == 0 || !SamePhase(src, dst, srcRowStep, taps))
    return RefFilterColumnsS16(src, dst, cols, srcRowStep, weights, taps);
  RefFilterColumnsS16(src, dst, split.head, srcRowStep, weights, taps);
  const int16_t* s = src + split.head;
  int16_t* d = dst + split.head;
  const __m128i round = _mm_set1_epi32(8192);
  const auto at = [&](uint32_t k, uint32_t g) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(s + ptrdiff_t(k) * srcRowStep + 8 * g));
  };
  const auto finish = [](__m128i lo, __m128i hi) {
    return _mm_packs_epi32(_mm_srai_epi32(lo, 14), _mm_srai_epi32(hi, 14));
  };
  // Exact 32-bit products from the low and high halves of 16-bit multiplies.
  const auto accumulate = [](__m128i v, __m128i w, __m128i& lo, __m128i& hi) {
    // The low and high halves interleave into the full signed product: -3 times 5 gives 0xFFF1 and
    // 0xFFFF, together 0xFFFFFFF1, or -15.
    const __m128i l = _mm_mullo_epi16(v, w), h = _mm_mulhi_epi16(v, w);
    lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(l, h));
    hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(l, h));
  };
  const uint32_t groups = split.blocks;
  uint32_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    // The sums start at the rounding term, so it is added once per sample whatever the number of
    // taps. Two blocks run side by side to share each spread weight.
    __m128i a0 = round, a1 = round, b0 = round, b1 = round;
    for (uint32_t k = 0; k < taps; ++k) {
      const __m128i w = _mm_set1_epi16(weights[k]);
      accumulate(at(k, g), w, a0, a1);
      accumulate(at(k, g + 1), w, b0, b1);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 8 * g), finish(a0, a1));
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 8 * g + 8), finish(b0, b1));
  }
  if (g < groups) {
    __m128i a0 = round, a1 = round;
    for (uint32_t k = 0; k < taps; ++k) accumulate(at(k, g), _mm_set1_epi16(weights[k]), a0, a1);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 8 * g), finish(a0, a1));
  }
  const uint32_t done = split.head + 8 * groups;
  RefFilterColumnsS16(src + done, dst + done, split.tail, srcRowStep, weights, taps);
}

void FilterColumns32_SSE2(const float* src, float* dst, uint32_t cols, int32_t srcRowStep, const float* weights,
                          uint32_t taps) {
  using namespace wz_resample_sse2;
  if (Phase(src) < 0 || Phase(dst) < 0) return RefFilterColumns32(src, dst, cols, srcRowStep, weights, taps);
  Split split = SplitLine(dst, cols);
  // Planes that are aligned to float but differ in phase still run here, with the whole line as
  // head.
  if (!SamePhase(src, dst, srcRowStep, taps)) split = {cols, 0, 0};
  // Declared ahead of the first arithmetic and in scope to the end, so head, blocks and tail are
  // computed under one mode.
  wz_sse2_kernel_mode mode;
  // The edges in the same single-precision operations as the blocks.
  const auto scalar = [&](uint32_t from, uint32_t n) {
    for (uint32_t x = from; x < from + n; ++x) {
      // The sum starts at zero and adds the taps in rising order, as the blocks do;
      // single-precision addition depends on order, so a change in one place must be made in the
      // others.
      __m128 sum = _mm_setzero_ps();
      for (uint32_t k = 0; k < taps; ++k)
        sum = _mm_add_ss(sum, _mm_mul_ss(_mm_set_ss(weights[k]), _mm_load_ss(src + ptrdiff_t(k) * srcRowStep + x)));
      _mm_store_ss(dst + x, sum);
    }
  };
  scalar(0, split.head);
  const float* s = src + split.head;
  float* d = dst + split.head;
  const uint32_t groups = split.blocks;
  uint32_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    for (uint32_t k = 0; k < taps; ++k) {
      const float* t = s + ptrdiff_t(k) * srcRowStep + 4 * g;
      const __m128 w = _mm_set1_ps(weights[k]);
      a = _mm_add_ps(a, _mm_mul_ps(w, _mm_load_ps(t)));
      b = _mm_add_ps(b, _mm_mul_ps(w, _mm_load_ps(t + 4)));
    }
    _mm_store_ps(d + 4 * g, a);
    _mm_store_ps(d + 4 * g + 4, b);
  }
  if (g < groups) {
    __m128 a = _mm_setzero_ps();
    for (uint32_t k = 0; k < taps; ++k)
      a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(weights[k]), _mm_load_ps(s + ptrdiff_t(k) * srcRowStep + 4 * g)));
    _mm_store_ps(d + 4 * g, a);
  }
  scalar(split.head + 4 * groups, split.tail);
}
