// The 4 x 4 window sum of the 16-bit warps: each window's weighted sum by
// 16-bit multiply-adds into exact 32-bit partials, and the partials of four
// windows folded into one vector.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace wz_window_sums_sse2 {

// The 4 x 4 window at s (rows srcRowStep apart) weighted by the 16 weights
// at w, as four 32-bit partial sums. Only the window's own samples are read.
inline __m128i WindowPartials(const int16_t* s, ptrdiff_t srcRowStep, const int16_t* w) {
  const auto row = [&](ptrdiff_t j) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + j * srcRowStep)); };
  const __m128i upper = _mm_unpacklo_epi64(row(0), row(1)), lower = _mm_unpacklo_epi64(row(2), row(3));
  const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
  const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8));
  return _mm_add_epi32(_mm_madd_epi16(upper, w0), _mm_madd_epi16(lower, w1));
}

// Lane k of the result is the sum of the lanes of p[k].
inline __m128i SumLanes(const __m128i p[4]) {
  const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(p[0], p[1]), _mm_unpackhi_epi32(p[0], p[1]));
  const __m128i b = _mm_add_epi32(_mm_unpacklo_epi32(p[2], p[3]), _mm_unpackhi_epi32(p[2], p[3]));
  return _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}

}  // namespace wz_window_sums_sse2
