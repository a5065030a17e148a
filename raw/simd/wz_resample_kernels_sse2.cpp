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
  const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

constexpr uint32_t kLinesPerPass = 4;

// Lines of resampling, kBlocks blocks of 8 weights per sample. dst is
// 16-byte aligned and every line step a multiple of 8 samples.
template <uint32_t kBlocks>
void Resample(const int16_t* src, int16_t* dst, uint32_t lines, uint32_t count, int32_t srcStep, int32_t dstStep,
              int64_t start, int64_t step, int64_t lo, int64_t hi, const int16_t* weights, uint32_t weightStep) {
  const int64_t loIndex = lo >> 32, hiIndex = hi >> 32;
  const __m128i round = _mm_set1_epi32(8192);
  const uint32_t groups = (count + 7) / 8;
  ptrdiff_t first[8];
  const int16_t* w[8];
  for (uint32_t line = 0; line < lines; line += kLinesPerPass) {
    const uint32_t n = lines - line < kLinesPerPass ? lines - line : kLinesPerPass;
    uint64_t pos = uint64_t(start);
    for (uint32_t g = 0; g < groups; ++g) {
      for (uint32_t j = 0; j < 8; ++j, pos += uint64_t(step)) {
        const int64_t i = int64_t(pos) >> 32;
        uint32_t phase = uint32_t(pos >> 25) & 127u;
        int64_t at = i;
        if (i < loIndex) at = loIndex, phase = 0;
        if (i > hiIndex) at = hiIndex, phase = 0;
        first[j] = ptrdiff_t(at);
        w[j] = weights + size_t(phase) * weightStep;
      }
      for (uint32_t l = 0; l < n; ++l) {
        const int16_t* s = src + ptrdiff_t(line + l) * srcStep;
        __m128i sum[8];
        for (uint32_t j = 0; j < 8; ++j) {
          __m128i acc = _mm_madd_epi16(LoadU(s + first[j]), LoadU(w[j]));
          for (uint32_t b = 1; b < kBlocks; ++b)
            acc = _mm_add_epi32(acc, _mm_madd_epi16(LoadU(s + first[j] + 8 * b), LoadU(w[j] + 8 * b)));
          sum[j] = acc;
        }
        const __m128i a = _mm_srai_epi32(_mm_add_epi32(Totals(sum[0], sum[1], sum[2], sum[3]), round), 14);
        const __m128i b = _mm_srai_epi32(_mm_add_epi32(Totals(sum[4], sum[5], sum[6], sum[7]), round), 14);
        _mm_store_si128(reinterpret_cast<__m128i*>(dst + ptrdiff_t(line + l) * dstStep + 8 * g),
                        _mm_packs_epi32(a, b));
      }
    }
  }
}

// True when the call ran here; false sends it to the reference.
bool ResampleLines(const int16_t* src, int16_t* dst, uint32_t lines, uint32_t count, int32_t srcStep, int32_t dstStep,
                   int64_t start, int64_t step, int64_t lo, int64_t hi, const int16_t* weights, uint32_t taps,
                   uint32_t weightStep) {
  if (taps == 0 || taps > 24 || weightStep != (taps + 7) / 8 * 8) return false;
  const int32_t p = Phase(dst);
  if (p < 0 || (lines > 1 && dstStep % 8 != 0)) return false;
  if (lines == 0 || count == 0) return true;
  // The first group starts p samples, and so p steps, earlier.
  const int64_t from = int64_t(uint64_t(start) - uint64_t(p) * uint64_t(step));
  dst -= p;
  count += uint32_t(p);
  switch (weightStep / 8) {
    case 1: Resample<1>(src, dst, lines, count, srcStep, dstStep, from, step, lo, hi, weights, weightStep); break;
    case 2: Resample<2>(src, dst, lines, count, srcStep, dstStep, from, step, lo, hi, weights, weightStep); break;
    default: Resample<3>(src, dst, lines, count, srcStep, dstStep, from, step, lo, hi, weights, weightStep); break;
  }
  return true;
}

// Source and destination of one phase, and tap rows that keep it.
template <typename T>
int32_t SharedPhase(const T* src, const T* dst, int32_t srcRowStep, uint32_t taps) {
  const int32_t p = Phase(src);
  if (p < 0 || p != Phase(dst) || (taps > 1 && srcRowStep % int32_t(16 / sizeof(T)) != 0)) return -1;
  return p;
}

}  // namespace wz_resample_sse2

void ResampleRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                          int32_t dstRowStep, int64_t start, int64_t step, int64_t lo, int64_t hi,
                          const int16_t* weights, uint32_t taps, uint32_t weightStep) {
  if (!wz_resample_sse2::ResampleLines(src, dst, rows, cols, srcRowStep, dstRowStep, start, step, lo, hi, weights,
                                       taps, weightStep))
    RefResampleRowsS16(src, dst, rows, cols, srcRowStep, dstRowStep, start, step, lo, hi, weights, taps, weightStep);
}

void ResampleRowPlanesS16_SSE2(const int16_t* src, int16_t* dst, uint32_t cols, uint32_t planes, int32_t srcPlaneStep,
                               int32_t dstPlaneStep, int64_t start, int64_t step, int64_t lo, int64_t hi,
                               const int16_t* weights, uint32_t taps, uint32_t weightStep) {
  if (!wz_resample_sse2::ResampleLines(src, dst, planes, cols, srcPlaneStep, dstPlaneStep, start, step, lo, hi,
                                       weights, taps, weightStep))
    RefResampleRowPlanesS16(src, dst, cols, planes, srcPlaneStep, dstPlaneStep, start, step, lo, hi, weights, taps,
                            weightStep);
}

void FilterColumnsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t cols, int32_t srcRowStep, const int16_t* weights,
                           uint32_t taps) {
  using namespace wz_resample_sse2;
  const int32_t p = SharedPhase(src, dst, srcRowStep, taps);
  if (p < 0) return RefFilterColumnsS16(src, dst, cols, srcRowStep, weights, taps);
  if (cols == 0) return;
  src -= p;
  dst -= p;
  const uint32_t groups = (cols + uint32_t(p) + 7) / 8;
  const __m128i round = _mm_set1_epi32(8192);
  const auto at = [&](uint32_t k, uint32_t g) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(src + ptrdiff_t(k) * srcRowStep + 8 * g));
  };
  const auto finish = [](__m128i lo, __m128i hi) {
    return _mm_packs_epi32(_mm_srai_epi32(lo, 14), _mm_srai_epi32(hi, 14));
  };
  // Exact 32-bit products from the low and high halves of 16-bit multiplies.
  const auto accumulate = [](__m128i v, __m128i w, __m128i& lo, __m128i& hi) {
    const __m128i l = _mm_mullo_epi16(v, w), h = _mm_mulhi_epi16(v, w);
    lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(l, h));
    hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(l, h));
  };
  uint32_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    __m128i a0 = round, a1 = round, b0 = round, b1 = round;
    for (uint32_t k = 0; k < taps; ++k) {
      const __m128i w = _mm_set1_epi16(weights[k]);
      accumulate(at(k, g), w, a0, a1);
      accumulate(at(k, g + 1), w, b0, b1);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + 8 * g), finish(a0, a1));
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + 8 * g + 8), finish(b0, b1));
  }
  if (g < groups) {
    __m128i a0 = round, a1 = round;
    for (uint32_t k = 0; k < taps; ++k) accumulate(at(k, g), _mm_set1_epi16(weights[k]), a0, a1);
    _mm_store_si128(reinterpret_cast<__m128i*>(dst + 8 * g), finish(a0, a1));
  }
}

void FilterColumns32_SSE2(const float* src, float* dst, uint32_t cols, int32_t srcRowStep, const float* weights,
                          uint32_t taps) {
  using namespace wz_resample_sse2;
  const int32_t p = SharedPhase(src, dst, srcRowStep, taps);
  if (p < 0) return RefFilterColumns32(src, dst, cols, srcRowStep, weights, taps);
  if (cols == 0) return;
  wz_sse2_kernel_mode mode;
  src -= p;
  dst -= p;
  const uint32_t groups = (cols + uint32_t(p) + 3) / 4;
  uint32_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    for (uint32_t k = 0; k < taps; ++k) {
      const float* s = src + ptrdiff_t(k) * srcRowStep + 4 * g;
      const __m128 w = _mm_set1_ps(weights[k]);
      a = _mm_add_ps(a, _mm_mul_ps(w, _mm_load_ps(s)));
      b = _mm_add_ps(b, _mm_mul_ps(w, _mm_load_ps(s + 4)));
    }
    _mm_store_ps(dst + 4 * g, a);
    _mm_store_ps(dst + 4 * g + 4, b);
  }
  if (g < groups) {
    __m128 a = _mm_setzero_ps();
    for (uint32_t k = 0; k < taps; ++k)
      a = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(weights[k]), _mm_load_ps(src + ptrdiff_t(k) * srcRowStep + 4 * g)));
    _mm_store_ps(dst + 4 * g, a);
  }
}
