#include "raw/simd/wz_warp_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdlib>

#include "raw/kernels/wz_warp_kernels.h"
#include "raw/simd/wz_window_sums_sse2.h"

namespace wz_warp_sse2 {

// Integers up to 2^24 convert to float and back exactly, so positions and
// bounds inside this range floor and pin as the reference's do.
constexpr int64_t kExact = int64_t(1) << 24;

inline bool Exact(int64_t x) { return x > -kExact && x < kExact; }

// max(min(x, hi), lo) with a NaN x taking lo, as the reference pins: minps
// hands back its second operand (x) when either is NaN, maxps then lo.
inline __m128 Pin(__m128 x, __m128 lo, __m128 hi) { return _mm_max_ps(_mm_min_ps(hi, x), lo); }

// floor(x) as integers, for |x| below 2^31: truncation, less one where it
// rounded up.
inline __m128i Floor(__m128 x) {
  const __m128i t = _mm_cvttps_epi32(x);
  return _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), x)));
}

}  // namespace wz_warp_sse2

void FillCoordinates32_SSE2(float* v, float* h, uint32_t rows, uint32_t cols, int32_t rowStep, int32_t top,
                            int32_t left) {
  // Past 32 bits the integer conversion would wrap; the reference counts in
  // 64 bits.
  if (int64_t(top) + rows > INT32_MAX || int64_t(left) + cols > INT32_MAX)
    return RefCoordinateGrid32(v, h, rows, cols, rowStep, top, left);
  const uint32_t whole = cols & ~3u;
  for (uint32_t r = 0; r < rows; ++r) {
    float* vr = v + ptrdiff_t(r) * rowStep;
    float* hr = h + ptrdiff_t(r) * rowStep;
    const __m128 row = _mm_cvtepi32_ps(_mm_set1_epi32(top + int32_t(r)));
    __m128i col = _mm_add_epi32(_mm_set1_epi32(left), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i four = _mm_set1_epi32(4);
    for (uint32_t c = 0; c < whole; c += 4, col = _mm_add_epi32(col, four)) {
      _mm_storeu_ps(vr + c, row);
      _mm_storeu_ps(hr + c, _mm_cvtepi32_ps(col));
    }
    if (whole < cols)
      RefCoordinateGrid32(vr + whole, hr + whole, 1, cols - whole, rowStep, top + int32_t(r), left + int32_t(whole));
  }
}

void ResampleAtCoordinatesS16_SSE2(const wz_warp_resample_args& a, const int16_t* src, int16_t* dst,
                                   const int16_t* weights) {
  using namespace wz_warp_sse2;
  using wz_window_sums_sse2::SumLanes;
  using wz_window_sums_sse2::WindowPartials;
  // The vector path needs the four-tap window, a source at least a window
  // wide (else the pinned range is empty and the reference's order of pins
  // decides) and bounds and phases that convert exactly.
  const bool vector = a.width == 4 && (a.planes == 1 || a.planes == 3) && a.phases > 0 && a.phases < kExact &&
                      int64_t(a.bottom) - a.top >= 4 && int64_t(a.right) - a.left >= 4 && Exact(a.top) &&
                      Exact(a.bottom) && Exact(a.left) && Exact(a.right) && std::abs(a.offset) < 64;
  const uint32_t whole = vector ? a.cols & ~3u : 0;
  if (whole < a.cols) {
    wz_warp_resample_args tail = a;
    tail.v += whole;
    tail.h += whole;
    tail.cols = a.cols - whole;
    RefWarpResample16(tail, src, dst + whole, weights);
  }
  if (whole == 0) return;

  // The same single-precision limits as the reference's.
  const float w = float(a.width), o = float(a.offset);
  const __m128 loV = _mm_set1_ps(float(a.top) - o), hiV = _mm_set1_ps(float(a.bottom) - w - o);
  const __m128 loH = _mm_set1_ps(float(a.left) - o), hiH = _mm_set1_ps(float(a.right) - w - o);
  const __m128 q = _mm_set1_ps(float(a.phases)), lastPhase = _mm_set1_ps(float(a.phases - 1));
  const __m128i round = _mm_set1_epi32(8192);
  for (uint32_t r = 0; r < a.rows; ++r) {
    const float* vr = a.v + ptrdiff_t(r) * a.coordRowStep;
    const float* hr = a.h + ptrdiff_t(r) * a.coordRowStep;
    int16_t* out = dst + ptrdiff_t(r) * a.dstRowStep;
    for (uint32_t c = 0; c < whole; c += 4) {
      const __m128 pv = Pin(_mm_loadu_ps(vr + c), loV, hiV), ph = Pin(_mm_loadu_ps(hr + c), loH, hiH);
      const __m128i iv = Floor(pv), ih = Floor(ph);
      // Truncating the product pinned to phases - 1 is the reference's
      // min of the truncation and phases - 1: both are whole numbers.
      const __m128 fv = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(pv, _mm_cvtepi32_ps(iv)), q), lastPhase);
      const __m128 fh = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(ph, _mm_cvtepi32_ps(ih)), q), lastPhase);
      alignas(16) int32_t rowAt[4], colAt[4], rowPhase[4], colPhase[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(rowAt), iv);
      _mm_store_si128(reinterpret_cast<__m128i*>(colAt), ih);
      _mm_store_si128(reinterpret_cast<__m128i*>(rowPhase), _mm_cvttps_epi32(fv));
      _mm_store_si128(reinterpret_cast<__m128i*>(colPhase), _mm_cvttps_epi32(fh));
      ptrdiff_t first[4];
      const int16_t* block[4];
      for (int k = 0; k < 4; ++k) {
        first[k] = ptrdiff_t(rowAt[k] + a.offset - a.top) * a.srcRowStep + ptrdiff_t(colAt[k] + a.offset - a.left);
        block[k] = weights + (size_t(rowPhase[k]) * a.weightRowStep + size_t(colPhase[k]) * a.weightColStep);
      }
      for (uint32_t p = 0; p < a.planes; ++p) {
        const int16_t* plane = src + ptrdiff_t(p) * a.srcPlaneStep;
        __m128i partials[4];
        for (int k = 0; k < 4; ++k) partials[k] = WindowPartials(plane + first[k], a.srcRowStep, block[k]);
        const __m128i sums = _mm_srai_epi32(_mm_add_epi32(SumLanes(partials), round), 14);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + ptrdiff_t(p) * a.dstPlaneStep + c),
                         _mm_packs_epi32(sums, sums));
      }
    }
  }
}
