/*
 * Smooths two float planes with weights that fall as a neighbour differs from the centre sample in
 * the guide or in the plane itself. The four entry points share one template: its flag chooses a
 * joint weight or one per plane, and the tap step chooses the direction, 1 along a row or the
 * source row step along a column. Each call handles the columns in fours first, then passes the
 * remaining columns to the matching reference routine with the plane pointers moved right. No
 * state is kept between calls.
 */
#include "raw/simd/wz_edge_aware_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "raw/kernels/wz_edge_aware_kernels.h"

namespace wz_edge_aware_sse2 {

inline __m128 Load(const float* p) { return _mm_loadu_ps(p); }

// Not below 1 (NaN too) gives 1, below 0 gives 0.
inline __m128 Clamp01(__m128 w) {
  // _mm_min_ps returns its second operand when either is NaN, so the 1 has to stay second;
  // swapped, a NaN weight would spread into the sums.
  w = _mm_min_ps(w, _mm_set1_ps(1.0f));
  return _mm_andnot_ps(_mm_cmplt_ps(w, _mm_setzero_ps()), w);
}

// An odd power keeps the sign, so a base pushed below 0 by a large difference stays negative and
// Clamp01 drops the tap.
inline __m128 Cube(__m128 t) { return _mm_mul_ps(_mm_mul_ps(t, t), t); }

// The reference's loop over a row's first cols - cols mod 4 samples, four at
// a time; taps lie tapStep samples apart. kJoint: one weight with a distance
// term for both planes (slots 171, 172); otherwise a weight per plane
// (slots 169, 170).
template <bool kJoint>
void SmoothRows(const float* guide, const float* planeA, const float* planeB, float* outA, float* outB, uint32_t rows,
                uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, int32_t radius, float wG, float wA, float wB,
                float spatial, float spatialMix, ptrdiff_t tapStep) {
  const __m128 g = _mm_set1_ps(wG), a = _mm_set1_ps(wA), b = _mm_set1_ps(wB);
  const __m128 one = _mm_set1_ps(1.0f), fifth = _mm_set1_ps(0.2f), zero = _mm_setzero_ps();
  for (uint32_t r = 0; r < rows; ++r) {
    // Widened before the multiplication, since uint32_t times a negative int32_t step would wrap
    // as unsigned.
    const ptrdiff_t row = ptrdiff_t(r) * srcRowStep;
    // c moves in fours and stays at or below cols, so the unsigned difference cannot wrap; with
    // fewer than four columns the loop does not run.
    for (uint32_t c = 0; cols - c >= 4; c += 4) {
      const ptrdiff_t at = row + c;
      const __m128 g0 = Load(guide + at), a0 = Load(planeA + at), b0 = Load(planeB + at);
      __m128 weightA = zero, weightB = zero, sumA = zero, sumB = zero;
      // For finite input the tap at k = 0 has zero differences and thus weight 1, which keeps the
      // weight sums at 1 or more and the divisions below defined.
      for (int32_t k = -radius; k <= radius; ++k) {
        // The source must be readable for radius taps on both sides of the area. Outputs must not
        // overlap the inputs, or later windows would pick up smoothed samples.
        const ptrdiff_t i = at + k * tapStep;
        const __m128 vg = Load(guide + i), va = Load(planeA + i), vb = Load(planeB + i);
        const __m128 dG = _mm_sub_ps(vg, g0), dA = _mm_sub_ps(va, a0), dB = _mm_sub_ps(vb, b0);
        const __m128 termG = _mm_mul_ps(_mm_mul_ps(g, dG), dG);
        const __m128 termA = _mm_mul_ps(_mm_mul_ps(a, dA), dA), termB = _mm_mul_ps(_mm_mul_ps(b, dB), dB);
        __m128 wa, wb;
        if constexpr (kJoint) {
          // The factor on the range term goes from spatialMix at the centre to 1 where k * k *
          // spatial reaches 1. With spatial 0.25 and spatialMix 0.5, k = 1 gives 0.25 + 0.75 * 0.5
          // = 0.625 and k = 2 gives 1.
          const float s = float(k) * float(k) * spatial;
          const __m128 m = _mm_set1_ps(s + (1.0f - s) * spatialMix);
          // The grouping (A + B) + G is part of the result; another grouping can round
          // differently.
          const __m128 range = _mm_add_ps(_mm_add_ps(termA, termB), termG);
          wa = wb = Clamp01(Cube(_mm_add_ps(one, _mm_mul_ps(fifth, _mm_mul_ps(m, range)))));
        } else {
          // The factors wG, wA and wB must be negative for a difference to lower the weight: a
          // range sum of -1 gives 0.8 cubed, 0.512, and -5 or less gives 0.
          wa = Clamp01(Cube(_mm_add_ps(one, _mm_mul_ps(fifth, _mm_add_ps(termA, termG)))));
          wb = Clamp01(Cube(_mm_add_ps(one, _mm_mul_ps(fifth, _mm_add_ps(termG, termB)))));
        }
        weightA = _mm_add_ps(weightA, wa);
        if constexpr (!kJoint) weightB = _mm_add_ps(weightB, wb);
        sumA = _mm_add_ps(sumA, _mm_mul_ps(wa, va));
        sumB = _mm_add_ps(sumB, _mm_mul_ps(wb, vb));
      }
      const ptrdiff_t out = ptrdiff_t(r) * dstRowStep + c;
      if constexpr (kJoint) {
        // Multiplying by a rounded reciprocal can differ in the last bit from the direct division
        // in the other branch, so the two forms are not interchangeable.
        const __m128 inv = _mm_div_ps(one, weightA);
        _mm_storeu_ps(outA + out, _mm_mul_ps(inv, sumA));
        _mm_storeu_ps(outB + out, _mm_mul_ps(inv, sumB));
      } else {
        _mm_storeu_ps(outA + out, _mm_div_ps(sumA, weightA));
        _mm_storeu_ps(outB + out, _mm_div_ps(sumB, weightB));
      }
    }
  }
}

}  // namespace wz_edge_aware_sse2

void SmoothEdgeAwareRowsSpatial32_SSE2(const float* guide, const float* planeA, const float* planeB, float* outA,
                                       float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                       int32_t dstRowStep, int32_t radius, float wG, float wA, float wB, float spatial,
                                       float spatialMix) {
  wz_edge_aware_sse2::SmoothRows<true>(guide, planeA, planeB, outA, outB, rows, cols, srcRowStep, dstRowStep, radius,
                                       wG, wA, wB, spatial, spatialMix, 1);
  // With cols = 10 the template covers columns 0 to 7 and the reference the last 2; its windows
  // still reach left into the same source rows.
  const uint32_t done = cols - cols % 4;
  if (done < cols)
    RefSmoothEdgeAwareRowsSpatial32(guide + done, planeA + done, planeB + done, outA + done, outB + done, rows,
                                    cols - done, srcRowStep, dstRowStep, radius, wG, wA, wB, spatial, spatialMix);
}

// Passing srcRowStep as the tap step turns the window vertical, so radius rows above and below the
// area are read.
void SmoothEdgeAwareColumnsSpatial32_SSE2(const float* guide, const float* planeA, const float* planeB, float* outA,
                                          float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                          int32_t dstRowStep, int32_t radius, float wG, float wA, float wB,
                                          float spatial, float spatialMix) {
  wz_edge_aware_sse2::SmoothRows<true>(guide, planeA, planeB, outA, outB, rows, cols, srcRowStep, dstRowStep, radius,
                                       wG, wA, wB, spatial, spatialMix, srcRowStep);
  const uint32_t done = cols - cols % 4;
  if (done < cols)
    RefSmoothEdgeAwareColumnsSpatial32(guide + done, planeA + done, planeB + done, outA + done, outB + done, rows,
                                       cols - done, srcRowStep, dstRowStep, radius, wG, wA, wB, spatial, spatialMix);
}

void SmoothEdgeAwareRows32_SSE2(const float* guide, const float* planeA, const float* planeB, float* outA, float* outB,
                                uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, int32_t radius,
                                float wG, float wA, float wB) {
  // The two zeros fill the distance parameters, which the per-plane branch does not read.
  wz_edge_aware_sse2::SmoothRows<false>(guide, planeA, planeB, outA, outB, rows, cols, srcRowStep, dstRowStep, radius,
                                        wG, wA, wB, 0.0f, 0.0f, 1);
  const uint32_t done = cols - cols % 4;
  if (done < cols)
    RefSmoothEdgeAwareRows32(guide + done, planeA + done, planeB + done, outA + done, outB + done, rows, cols - done,
                             srcRowStep, dstRowStep, radius, wG, wA, wB);
}

void SmoothEdgeAwareColumns32_SSE2(const float* guide, const float* planeA, const float* planeB, float* outA,
                                   float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                                   int32_t radius, float wG, float wA, float wB) {
  wz_edge_aware_sse2::SmoothRows<false>(guide, planeA, planeB, outA, outB, rows, cols, srcRowStep, dstRowStep, radius,
                                        wG, wA, wB, 0.0f, 0.0f, srcRowStep);
  const uint32_t done = cols - cols % 4;
  if (done < cols)
    RefSmoothEdgeAwareColumns32(guide + done, planeA + done, planeB + done, outA + done, outB + done, rows, cols - done,
                                srcRowStep, dstRowStep, radius, wG, wA, wB);
}
