// Loads and stores shared by the SSE2 kernels: every access is unaligned
// and touches only the bytes of the pixels named, so rows may start
// anywhere and end right before unreadable memory.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace zelv_sse2 {

inline __m128 Load3(const float* p) {
  const __m128 lo = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  return _mm_movelh_ps(lo, _mm_load_ss(p + 2));
}

inline void Store3(float* p, __m128 v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
  _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
}

// Clamped to 0..1 with a NaN read as 0.0, as the reference kernels clamp.
inline __m128 Clamp01(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }

inline __m128i Load64i(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
inline void Store64i(void* p, __m128i v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
inline __m128i Load32i(const void* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline void Store32i(void* p, __m128i v) {
  const int32_t w = _mm_cvtsi128_si32(v);
  std::memcpy(p, &w, 4);
}

template <typename Kernel>
inline ZelvAnyKernel Erase(Kernel k) {
  return reinterpret_cast<ZelvAnyKernel>(k);
}

}  // namespace zelv_sse2
