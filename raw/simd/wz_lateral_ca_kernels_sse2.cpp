/*
 * Measures per sample how far planes A and C are displaced against B and adds weighted terms to 32
 * running sums. Each level difference is divided by the gradient along the direction (dRow, dCol),
 * and the quotient is split into a column and a row part. Masks drop samples whose levels are out
 * of range and parts that are too large. The stepped scalars run through the vector loop and on
 * into the reference call, so the tail continues where the blocks stopped.
 */
#include "raw/simd/wz_lateral_ca_kernels_sse2.h"

#include <emmintrin.h>

#include "raw/kernels/wz_lateral_ca_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_lateral_ca_sse2 {

inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// The gradient along the direction pushed at least minGrad away from zero,
// as the reference's min and max pick (a NaN stays NaN).
inline __m128 PushFromZero(__m128 g, __m128 minGrad, __m128 negMinGrad) {
  // With minGrad = 0.1, a gradient of -0.02 becomes -0.1, 0 becomes 0.1 and 0.3 stays. The result
  // is a divisor, so a positive minGrad keeps it away from zero.
  const __m128 low = Select(_mm_cmplt_ps(negMinGrad, g), negMinGrad, g);
  const __m128 high = Select(_mm_cmplt_ps(g, minGrad), minGrad, g);
  return Select(_mm_cmplt_ps(g, _mm_setzero_ps()), low, high);
}

}  // namespace wz_lateral_ca_sse2

// sums holds four groups of eight: A's column part, A's row part, C's column part, C's row part.
// In each group the first four are k * part * weight and the last four k * weight. Terms are added
// to what sums already holds.
void AccumulateLateralCAFit32_SSE2(const float* A, const float* B, const float* C, const float* colGradA,
                                   const float* gCol, const float* colGradC, const float* rowGradA, const float* gRow,
                                   const float* rowGradC, uint32_t count, float offA, float offB, float offC, float hi,
                                   float lo, float k0, float k1, float k2, float k3, float dCol, float dRow, float incA,
                                   float incB, float incC, float incK0, float incK1, float incK2, float incK3,
                                   float maxDisp2, float minGrad, float* sums) {
  using namespace wz_lateral_ca_sse2;
  // Rounds down to a multiple of four: of 10 samples, 8 run here and 2 in the tail.
  const uint32_t whole = count & ~3u;
  float offset[3] = {offA, offB, offC};
  const float offsetStep[3] = {incA, incB, incC};
  float k[4] = {k0, k1, k2, k3};
  const float kStep[4] = {incK0, incK1, incK2, incK3};
  if (whole > 0) {
    wz_sse2_kernel_mode mode;
    __m128 acc[32];
    for (__m128& a : acc) a = _mm_setzero_ps();
    const __m128 hiV = _mm_set1_ps(hi), loV = _mm_set1_ps(lo), one = _mm_set1_ps(1.0f);
    const __m128 dRowV = _mm_set1_ps(dRow), dRow2 = _mm_mul_ps(dRowV, dRowV);
    const __m128 minG = _mm_set1_ps(minGrad), negMinG = _mm_set1_ps(-minGrad), maxD = _mm_set1_ps(maxDisp2);
    const float* level[3] = {A, B, C};
    for (uint32_t i = 0; i < whole; i += 4) {
      // The lanes' offsets, weights and centre offsets, stepped one sample
      // at a time as the reference steps them.
      alignas(16) float laneOffset[3][4], laneK[4][4], laneDCol[4];
      // Repeated addition rounds differently from offset + l * step, so the lanes are filled in
      // sample order. From dCol = 10 they get 10, 9, 8 and 7.
      for (int l = 0; l < 4; ++l) {
        for (int p = 0; p < 3; ++p) laneOffset[p][l] = offset[p], offset[p] += offsetStep[p];
        for (int j = 0; j < 4; ++j) laneK[j][l] = k[j], k[j] += kStep[j];
        laneDCol[l] = dCol;
        dCol -= 1.0f;
      }
      __m128 a[3];
      __m128 inRange = _mm_castsi128_ps(_mm_set1_epi32(-1));
      for (int p = 0; p < 3; ++p) {
        a[p] = _mm_add_ps(_mm_loadu_ps(level[p] + i), _mm_load_ps(laneOffset[p]));
        // A NaN level fails both compares and drops its sample.
        inRange = _mm_and_ps(inRange, _mm_and_ps(_mm_cmple_ps(loV, a[p]), _mm_cmple_ps(a[p], hiV)));
      }
      const __m128 dColV = _mm_load_ps(laneDCol);
      // Where dRow and dCol are both 0, s is infinite and the unit vector NaN; the NaN then fails
      // the compare in keep, so the sample adds nothing.
      const __m128 s = _mm_div_ps(one, _mm_sqrt_ps(_mm_add_ps(dRow2, _mm_mul_ps(dColV, dColV))));
      const __m128 uRow = _mm_mul_ps(dRowV, s), uCol = _mm_mul_ps(dColV, s);
      const __m128 gc = _mm_loadu_ps(gCol + i), gr = _mm_loadu_ps(gRow + i);
      const __m128 weight[2] = {_mm_mul_ps(gc, gc), _mm_mul_ps(gr, gr)};
      const float* rowGrad[2] = {rowGradA, rowGradC};
      const float* colGrad[2] = {colGradA, colGradC};
      const __m128 kV[4] = {_mm_load_ps(laneK[0]), _mm_load_ps(laneK[1]), _mm_load_ps(laneK[2]), _mm_load_ps(laneK[3])};
      for (int m = 0; m < 2; ++m) {
        const __m128 g = PushFromZero(
            _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(rowGrad[m] + i), uRow), _mm_mul_ps(_mm_loadu_ps(colGrad[m] + i), uCol)),
            minG, negMinG);
        // a[2 * m] is A for m = 0 and C for m = 1.
        const __m128 d = _mm_div_ps(_mm_sub_ps(a[1], a[2 * m]), g);
        const __m128 parts[2] = {_mm_mul_ps(d, uCol), _mm_mul_ps(d, uRow)};
        for (int q = 0; q < 2; ++q) {
          const __m128 e = parts[q];
          // Each part is tested alone, so the column part can count while the row part is dropped.
          const __m128 keep = _mm_and_ps(inRange, _mm_cmplt_ps(_mm_mul_ps(e, e), maxD));
          const __m128 ew = _mm_mul_ps(e, weight[q]);
          // For m = 1 and q = 0 the group starts at 16, so j = 2 updates sums 18 and 22.
          __m128* out = acc + 8 * (2 * m + q);
          for (int j = 0; j < 4; ++j) {
            // The mask turns a dropped term into 0, which also keeps a NaN out of the sum.
            out[j] = _mm_add_ps(out[j], _mm_and_ps(keep, _mm_mul_ps(kV[j], ew)));
            out[4 + j] = _mm_add_ps(out[4 + j], _mm_and_ps(keep, _mm_mul_ps(kV[j], weight[q])));
          }
        }
      }
    }
    for (int j = 0; j < 32; ++j) {
      alignas(16) float lanes[4];
      _mm_store_ps(lanes, acc[j]);
      sums[j] += ((lanes[0] + lanes[1]) + lanes[2]) + lanes[3];
    }
  }
  if (whole < count)
    RefAccumulateLateralCAFit32(A + whole, B + whole, C + whole, colGradA + whole, gCol + whole, colGradC + whole,
                                rowGradA + whole, gRow + whole, rowGradC + whole, count - whole, offset[0], offset[1],
                                offset[2], hi, lo, k[0], k[1], k[2], k[3], dCol, dRow, incA, incB, incC, incK0, incK1,
                                incK2, incK3, maxDisp2, minGrad, sums);
}
