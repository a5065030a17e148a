/*
 * Resamples planes along a radial map: a destination sample's squared distance from the coordinate
 * origin picks a factor from its plane's table, and the factor scales the row and column into a
 * source position. The whole part of that position places a 4 x 4 window, and the fraction picks
 * the window's weights. Squared distances and table indices are worked out once per four columns
 * and shared by the planes; factors, positions and sums are computed per plane.
 */
#include "raw/simd/wz_radial_warp_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "raw/kernels/wz_radial_warp_kernels.h"
#include "raw/simd/wz_window_sums_sse2.h"

namespace wz_radial_warp_sse2 {

// Picks bit by bit, so each mask lane must be all ones or all zeros, as the compares give.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

}  // namespace wz_radial_warp_sse2

void WarpRadialS16_SSE2(const int16_t* src, int16_t* dst, const float* const* tables, const int16_t* weights,
                        int32_t rowBegin, int32_t rowEnd, int32_t colBegin, int32_t colEnd, int32_t planes,
                        int32_t srcRowStep, int32_t dstRowStep, int32_t srcPlaneStep, int32_t dstPlaneStep,
                        int32_t srcOffset, int32_t rowPhaseStride, int32_t colPhaseStride, int32_t taps,
                        int32_t maxIndex, float indexScale, float rowOrigin, float colOrigin, int32_t srcTop,
                        int32_t srcLeft, float phases, float aspect) {
  using namespace wz_radial_warp_sse2;
  using wz_window_sums_sse2::SumLanes;
  using wz_window_sums_sse2::WindowPartials;
  // d points at the sample for row y0 and column x0, not at the start of the whole area, so a
  // partial call must pass a pointer already moved there.
  const auto reference = [&](int16_t* d, int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
    RefWarpRadialS16(src, d, tables, weights, y0, y1, x0, x1, planes, srcRowStep, dstRowStep, srcPlaneStep,
                     dstPlaneStep, srcOffset, rowPhaseStride, colPhaseStride, taps, maxIndex, indexScale, rowOrigin,
                     colOrigin, srcTop, srcLeft, phases, aspect);
  };
  if (taps != 4) return reference(dst, rowBegin, rowEnd, colBegin, colEnd);

  const __m128 scale = _mm_set1_ps(indexScale), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
  const __m128 maxF = _mm_set1_ps(float(maxIndex)), phaseCount = _mm_set1_ps(phases);
  const __m128i maxI = _mm_set1_epi32(maxIndex), last = _mm_set1_epi32(int32_t(phases) - 1);
  // Conversion truncates toward 0, which is a floor only for values of 0 or more. Subtracting one
  // less than the source's first index keeps positions down to that index non-negative. With
  // srcTop = 0, position -0.25 becomes 0.75, truncates to 0 and returns as -1, where plain
  // truncation would give 0.
  const __m128i topLess1 = _mm_set1_epi32(srcTop - 1), leftLess1 = _mm_set1_epi32(srcLeft - 1);
  const __m128 topLess1F = _mm_set1_ps(float(srcTop - 1)), leftLess1F = _mm_set1_ps(float(srcLeft - 1));
  const __m128i round = _mm_set1_epi32(8192);
  const __m128 rowO = _mm_set1_ps(rowOrigin), colO = _mm_set1_ps(colOrigin);

  for (int32_t y = rowBegin; y < rowEnd; ++y) {
    const float fy = float(y);
    const __m128 fyV = _mm_set1_ps(fy), yy = _mm_set1_ps(aspect * (fy * fy));
    int16_t* dRow = dst + ptrdiff_t(y - rowBegin) * dstRowStep;
    int32_t x = colBegin;
    for (; colEnd - x >= 4; x += 4) {
      const __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3)));
      const __m128 scaled = _mm_add_ps(_mm_mul_ps(scale, _mm_add_ps(_mm_mul_ps(fx, fx), yy)), half);
      // The compare mask turns negative and NaN values into index 0. With scale 0.01, aspect 1, x
      // = 30 and y = 40, 2500 scales to 25, plus 0.5, and truncates to 25.
      __m128i index = _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(scaled, zero)), _mm_cvttps_epi32(scaled));
      // Tested on the float value, because a number too large for 32 bits converts to a negative
      // integer. The tables need maxIndex + 1 entries.
      index = Select(_mm_castps_si128(_mm_cmpge_ps(scaled, maxF)), maxI, index);
      alignas(16) int32_t at[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
      for (int32_t p = 0; p < planes; ++p) {
        const float* table = tables[p];
        const __m128 s = _mm_setr_ps(table[at[0]], table[at[1]], table[at[2]], table[at[3]]);
        const __m128 posRow = _mm_add_ps(rowO, _mm_mul_ps(fyV, s));
        const __m128 posCol = _mm_add_ps(colO, _mm_mul_ps(fx, s));
        const __m128i ir = _mm_add_epi32(_mm_cvttps_epi32(_mm_sub_ps(posRow, topLess1F)), topLess1);
        const __m128i ic = _mm_add_epi32(_mm_cvttps_epi32(_mm_sub_ps(posCol, leftLess1F)), leftLess1);
        __m128i fr = _mm_cvttps_epi32(_mm_mul_ps(phaseCount, _mm_sub_ps(posRow, _mm_cvtepi32_ps(ir))));
        __m128i fc = _mm_cvttps_epi32(_mm_mul_ps(phaseCount, _mm_sub_ps(posCol, _mm_cvtepi32_ps(ic))));
        // A fraction that reached 1 would give a phase equal to the phase count, one past the last
        // weight set.
        fr = Select(_mm_cmpgt_epi32(fr, last), last, fr);
        fc = Select(_mm_cmpgt_epi32(fc, last), last, fc);
        alignas(16) int32_t rows[4], cols[4], rowPhase[4], colPhase[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(rows), ir);
        _mm_store_si128(reinterpret_cast<__m128i*>(cols), ic);
        _mm_store_si128(reinterpret_cast<__m128i*>(rowPhase), fr);
        _mm_store_si128(reinterpret_cast<__m128i*>(colPhase), fc);
        const int16_t* plane = src + ptrdiff_t(p) * srcPlaneStep + srcOffset;
        __m128i partials[4];
        // Each column has its own window and weight set, so the addresses are formed one by one
        // from the stored lanes.
        for (int32_t k = 0; k < 4; ++k)
          partials[k] = WindowPartials(plane + ptrdiff_t(rows[k]) * srcRowStep + cols[k], srcRowStep,
                                       weights + (colPhase[k] * colPhaseStride + rowPhase[k] * rowPhaseStride));
        // Weights carry 14 fraction bits and 8192 is half a unit. A flat window of 1000 whose
        // weights add up to 16384 gives (16384000 + 8192) >> 14 = 1000.
        const __m128i sums = _mm_srai_epi32(_mm_add_epi32(SumLanes(partials), round), 14);
        // Saturates to 16 bits and writes only the low 8 bytes, the four samples of this step, so
        // nothing past colEnd is touched.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dRow + ptrdiff_t(p) * dstPlaneStep + (x - colBegin)),
                         _mm_packs_epi32(sums, sums));
      }
    }
    if (x < colEnd) reference(dRow + (x - colBegin), y, y + 1, x, colEnd);
  }
}
