#include "raw/simd/wz_blur_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdlib>

#include "raw/kernels/wz_blur_kernels.h"

namespace wz_blur_sse2 {

constexpr uint32_t kMaxRadius = 256;

// The shared 16-byte phase of source and destination in samples, or -1.
int32_t SharedPhase(const int16_t* src, const int16_t* dst, int32_t rowStep) {
  const uintptr_t s = reinterpret_cast<uintptr_t>(src), d = reinterpret_cast<uintptr_t>(dst);
  if ((s & 1) || (s & 15) != (d & 15) || rowStep % 8 != 0) return -1;
  return int32_t((d & 15) / 2);
}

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
  const __m128i round = _mm_set1_epi32(8192), zero = _mm_setzero_si128();
  for (uint32_t b = 0; b < blocks; ++b) {
    const int16_t* s = src + 8 * ptrdiff_t(b);
    const __m128i c = Load(s);
    __m128i lo = _mm_add_epi32(round, _mm_madd_epi16(_mm_unpacklo_epi16(c, zero), pairs[0]));
    __m128i hi = _mm_add_epi32(round, _mm_madd_epi16(_mm_unpackhi_epi16(c, zero), pairs[0]));
    for (uint32_t k = 1; k <= r; ++k) {
      const __m128i left = kAligned ? Load(s - ptrdiff_t(k) * step) : LoadU(s - ptrdiff_t(k) * step);
      const __m128i right = kAligned ? Load(s + ptrdiff_t(k) * step) : LoadU(s + ptrdiff_t(k) * step);
      lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(left, right), pairs[k]));
      hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(left, right), pairs[k]));
    }
    Store(dst + 8 * ptrdiff_t(b), _mm_packs_epi32(_mm_srai_epi32(lo, 14), _mm_srai_epi32(hi, 14)));
  }
}

// True when the call ran here.
template <bool kColumns>
bool ConvolveAligned(const int16_t* src, ptrdiff_t step, int16_t* dst, uint32_t count, const int16_t* taps,
                     uint32_t radius) {
  if (radius > kMaxRadius || !Fits32(taps, radius)) return false;
  const int32_t p = SharedPhase(src, dst, kColumns ? int32_t(step) : 0);
  if (p < 0) return false;
  if (count == 0) return true;
  // Each weight as a (w, w) pair of every 32-bit lane, for the (left, right)
  // pairs of samples and the (centre, 0) pairs.
  __m128i pairs[kMaxRadius + 1];
  for (uint32_t k = 0; k <= radius; ++k)
    pairs[k] = _mm_set1_epi32(int32_t((uint32_t(uint16_t(taps[k])) << 16) | uint16_t(taps[k])));
  src -= p;
  dst -= p;
  const uint32_t blocks = (count + uint32_t(p) + 7) / 8;
  switch (radius) {
    case 1: Convolve<1, kColumns>(src, step, dst, blocks, pairs, radius); break;
    case 2: Convolve<2, kColumns>(src, step, dst, blocks, pairs, radius); break;
    case 3: Convolve<3, kColumns>(src, step, dst, blocks, pairs, radius); break;
    case 4: Convolve<4, kColumns>(src, step, dst, blocks, pairs, radius); break;
    case 5: Convolve<5, kColumns>(src, step, dst, blocks, pairs, radius); break;
    case 6: Convolve<6, kColumns>(src, step, dst, blocks, pairs, radius); break;
    case 7: Convolve<7, kColumns>(src, step, dst, blocks, pairs, radius); break;
    default: Convolve<0, kColumns>(src, step, dst, blocks, pairs, radius); break;
  }
  return true;
}

struct MinOf {
  static __m128i Pick(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
};
struct MaxOf {
  static __m128i Pick(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
};

// True when the call ran here.
template <typename Of, bool kColumns>
bool Rank(const int16_t* src, ptrdiff_t step, int16_t* dst, uint32_t count, uint32_t radius) {
  const int32_t p = SharedPhase(src, dst, kColumns ? int32_t(step) : 0);
  if (p < 0) return false;
  if (count == 0) return true;
  src -= p;
  dst -= p;
  const uint32_t blocks = (count + uint32_t(p) + 7) / 8;
  for (uint32_t b = 0; b < blocks; ++b) {
    const int16_t* s = src + 8 * ptrdiff_t(b);
    __m128i v = Load(s);
    for (uint32_t k = 1; k <= radius; ++k) {
      const ptrdiff_t d = ptrdiff_t(k) * step;
      v = Of::Pick(v, kColumns ? Of::Pick(Load(s - d), Load(s + d)) : Of::Pick(LoadU(s - d), LoadU(s + d)));
    }
    Store(dst + 8 * ptrdiff_t(b), v);
  }
  return true;
}

}  // namespace wz_blur_sse2

void ConvolveRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t count, const int16_t* taps, uint32_t radius) {
  if (!wz_blur_sse2::ConvolveAligned<false>(src, 1, dst, count, taps, radius))
    RefBlurRows16(src, dst, count, taps, radius);
}

void ConvolveColumnsS16_SSE2(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, const int16_t* taps,
                             uint32_t radius) {
  if (!wz_blur_sse2::ConvolveAligned<true>(src, srcRowStep, dst, count, taps, radius))
    RefBlurColumns16(src, srcRowStep, dst, count, taps, radius);
}

void FilterMinRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius) {
  if (!wz_blur_sse2::Rank<wz_blur_sse2::MinOf, false>(src, 1, dst, count, radius))
    RefFilterMinRows16(src, dst, count, radius);
}

void FilterMaxRowsS16_SSE2(const int16_t* src, int16_t* dst, uint32_t count, uint32_t radius) {
  if (!wz_blur_sse2::Rank<wz_blur_sse2::MaxOf, false>(src, 1, dst, count, radius))
    RefFilterMaxRows16(src, dst, count, radius);
}

void FilterMinColumnsS16_SSE2(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, uint32_t radius) {
  if (!wz_blur_sse2::Rank<wz_blur_sse2::MinOf, true>(src, srcRowStep, dst, count, radius))
    RefFilterMinColumns16(src, srcRowStep, dst, count, radius);
}

void FilterMaxColumnsS16_SSE2(const int16_t* src, int32_t srcRowStep, int16_t* dst, uint32_t count, uint32_t radius) {
  if (!wz_blur_sse2::Rank<wz_blur_sse2::MaxOf, true>(src, srcRowStep, dst, count, radius))
    RefFilterMaxColumns16(src, srcRowStep, dst, count, radius);
}
