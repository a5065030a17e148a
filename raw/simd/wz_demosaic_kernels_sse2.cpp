/*
 * Works on rows of a float Bayer demosaic four samples at a time: gradients and local spreads, a
 * direction-weighted green, colours filled in from colour differences, and two refinements of
 * colour planes against a reference plane. An entry point returns at once for a count of zero or
 * less, sets the kernel floating-point mode, loops over whole blocks and hands the rest to its Ref
 * counterpart with the pointers moved on by x. As x is a multiple of four, parity means the same
 * for that tail. Loads reach neighbouring columns and rows, so the source planes need readable
 * margins around the run.
 */
#include "raw/simd/wz_demosaic_kernels_sse2.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "raw/kernels/wz_bayer_kernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

namespace wz_demosaic_sse2 {

// The offset is signed: callers pass negative ones to reach columns to the left and rows above.
inline __m128 At(const float* p, ptrdiff_t offset) { return _mm_loadu_ps(p + offset); }

// -0.0f has just the sign bit set, so this clears the sign and nothing else; a NaN stays a NaN.
inline __m128 Abs(__m128 v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }

// A bitwise blend: mask lanes must be all ones or all zeros, and both sides have been computed
// before the choice is made.
inline __m128 Select(__m128 mask, __m128 yes, __m128 no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// 1 where v is not below 1 (NaN too), 0 below 0, else v.
inline __m128 Clamp01(__m128 v) { return _mm_max_ps(_mm_min_ps(v, _mm_set1_ps(1.0f)), _mm_setzero_ps()); }

// The lanes whose column has the run's first flag: lanes 0 and 2 when it is
// set (blocks start on even columns).
inline __m128 EvenLanes(bool set) {
  const __m128 even = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
  return set ? even : _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1));
}

// The root of the summed squared deviations from the mean of five samples, not divided by five: 0,
// 0, 1, 0, 0 has mean 0.2 and gives sqrt(4 x 0.04 + 0.64), about 0.894. A step of 1 runs along the
// row, a row step runs down the column.
inline __m128 Spread5(const float* p, ptrdiff_t step) {
  const __m128 a = At(p, -2 * step), b = At(p, -step), c = At(p, 0), d = At(p, step), e = At(p, 2 * step);
  // The additions run strictly from a to e; another grouping could round differently and part from
  // the reference.
  const __m128 m = _mm_mul_ps(_mm_set1_ps(0.2f), _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(a, b), c), d), e));
  __m128 sum = _mm_setzero_ps();
  for (const __m128 v : {a, b, c, d, e}) {
    const __m128 dv = _mm_sub_ps(v, m);
    sum = _mm_add_ps(sum, _mm_mul_ps(dv, dv));
  }
  return _mm_sqrt_ps(sum);
}

// The limited, weighted estimate of plane P at four sites from the
// differences P - R at their direct neighbours.
inline __m128 Refined(const float* R, const float* P, ptrdiff_t x, ptrdiff_t r, __m128 up, __m128 down, __m128 left,
                      __m128 right, __m128 weight, __m128 below, __m128 above) {
  // eps is about 0.0000153. It keeps the weights finite on flat areas, where the four become equal
  // and the estimate is R plus the plain mean of the four differences.
  const __m128 eps = _mm_set1_ps(65537.0f / 4294967296.0f), one = _mm_set1_ps(1.0f);
  const __m128 rx = At(R, x), px = At(P, x);
  const __m128 pUp = At(P, x - r), pDown = At(P, x + r), pLeft = At(P, x - 1), pRight = At(P, x + 1);
  // A direction's weight falls with two things: the step in P across the site on that axis, shared
  // by both of its directions, and the change in R two samples away on that side alone.
  const __m128 v = _mm_add_ps(eps, Abs(_mm_sub_ps(pUp, pDown)));
  const __m128 h = _mm_add_ps(eps, Abs(_mm_sub_ps(pLeft, pRight)));
  const __m128 wDown = _mm_div_ps(one, _mm_add_ps(v, down)), wUp = _mm_div_ps(one, _mm_add_ps(up, v));
  const __m128 wLeft = _mm_div_ps(one, _mm_add_ps(left, h)), wRight = _mm_div_ps(one, _mm_add_ps(h, right));
  __m128 sum = _mm_mul_ps(_mm_sub_ps(pDown, At(R, x + r)), wDown);
  sum = _mm_add_ps(sum, _mm_mul_ps(_mm_sub_ps(pUp, At(R, x - r)), wUp));
  sum = _mm_add_ps(sum, _mm_mul_ps(_mm_sub_ps(pLeft, At(R, x - 1)), wLeft));
  sum = _mm_add_ps(sum, _mm_mul_ps(_mm_sub_ps(pRight, At(R, x + 1)), wRight));
  const __m128 total = _mm_add_ps(wRight, _mm_add_ps(wLeft, _mm_add_ps(wDown, wUp)));
  // Multiplies by the reciprocal of the total rather than dividing by it; the two can differ in
  // the last bit.
  const __m128 est = _mm_add_ps(rx, _mm_mul_ps(sum, _mm_div_ps(one, total)));
  // max(min(est, P + above), P - below) with the reference's operand order,
  // so a NaN estimate stays NaN and clamps to 1.
  const __m128 lim = _mm_max_ps(_mm_sub_ps(px, below), _mm_min_ps(_mm_add_ps(px, above), est));
  // Moves from P towards the limited estimate by the weight: P 0.40, limit 0.50 and weight 0.5
  // give 0.45.
  return Clamp01(_mm_add_ps(px, _mm_mul_ps(_mm_sub_ps(lim, px), weight)));
}

// Slots 14 and 15 over whole blocks; `sites` are the lanes refined.
template <bool cross>
int32_t RefineBlocks(const float* R, const float* A, const float* B, const float* W, ptrdiff_t r, float* outA,
                     float* outB, int32_t count, __m128 sites, float belowValue, float aboveValue) {
  const __m128 below = _mm_set1_ps(belowValue), above = _mm_set1_ps(aboveValue), zero = _mm_setzero_ps();
  // Ends as the number of columns written, a multiple of four; the caller finishes from there.
  int32_t x = 0;
  for (; count - x >= 4; x += 4) {
    const __m128 weight =
        cross ? _mm_mul_ps(_mm_set1_ps(0.25f),
                           _mm_add_ps(_mm_add_ps(_mm_add_ps(At(W, x - r), At(W, x - 1)), At(W, x + 1)), At(W, x + r)))
              : At(W, x);
    // A site of zero weight is copied through instead of refined. The comparison is true for NaN,
    // so a NaN weight does not count as zero.
    const __m128 apply = _mm_and_ps(sites, _mm_cmpneq_ps(weight, zero));
    const __m128 a = At(A, x), b = At(B, x);
    // With no lane to refine, the two planes are copied and the divisions and square neighbourhood
    // loads are skipped.
    if (!_mm_movemask_ps(apply)) {
      _mm_storeu_ps(outA + x, a);
      _mm_storeu_ps(outB + x, b);
      continue;
    }
    const __m128 rx = At(R, x);
    // These reach two rows up and down and two columns to either side, the widest margin this loop
    // needs, and only R is read that far out.
    const __m128 up = Abs(_mm_sub_ps(rx, At(R, x - 2 * r))), down = Abs(_mm_sub_ps(rx, At(R, x + 2 * r)));
    const __m128 left = Abs(_mm_sub_ps(rx, At(R, x - 2))), right = Abs(_mm_sub_ps(rx, At(R, x + 2)));
    _mm_storeu_ps(outA + x, Select(apply, Refined(R, A, x, r, up, down, left, right, weight, below, above), a));
    _mm_storeu_ps(outB + x, Select(apply, Refined(R, B, x, r, up, down, left, right, weight, below, above), b));
  }
  return x;
}

}  // namespace wz_demosaic_sse2

// Writes out1 to out4 at the columns parity selects, and out5 and out6 at every column. The first
// four hold absolute differences between samples two apart, forward only or forward plus backward;
// the last two hold second differences to the direct neighbours.
void MeasureBayerGradients32_SSE2(const float* s, int32_t rowStep, float* out1, float* out2, float* out3, float* out4,
                                  float* out5, float* out6, int32_t count, bool parity) {
  using namespace wz_demosaic_sse2;
  if (count <= 0) return;
  wz_sse2_kernel_mode mode;
  const ptrdiff_t r = rowStep;
  const __m128 flagged = EvenLanes(parity);
  int32_t x = 0;
  for (; count - x >= 4; x += 4) {
    const __m128 c = At(s, x), twice = _mm_add_ps(c, c);
    const __m128 o1 = Abs(_mm_sub_ps(c, At(s, x + 2)));
    const __m128 o2 = _mm_add_ps(o1, Abs(_mm_sub_ps(c, At(s, x - 2))));
    const __m128 o3 = Abs(_mm_sub_ps(c, At(s, x + 2 * r)));
    const __m128 o4 = _mm_add_ps(o3, Abs(_mm_sub_ps(c, At(s, x - 2 * r))));
    // The other parity's samples keep what they held.
    _mm_storeu_ps(out1 + x, Select(flagged, o1, At(out1, x)));
    // Since old values are blended back, the outputs are read as well as written, four samples at
    // a time.
    _mm_storeu_ps(out2 + x, Select(flagged, o2, At(out2, x)));
    _mm_storeu_ps(out3 + x, Select(flagged, o3, At(out3, x)));
    _mm_storeu_ps(out4 + x, Select(flagged, o4, At(out4, x)));
    // The size of the bend at the centre: 0.2, 0.5, 0.4 gives |0.6 - 1.0| = 0.4, while a straight
    // ramp gives 0.
    _mm_storeu_ps(out5 + x, Abs(_mm_sub_ps(_mm_add_ps(At(s, x + 1), At(s, x - 1)), twice)));
    _mm_storeu_ps(out6 + x, Abs(_mm_sub_ps(_mm_add_ps(At(s, x - r), At(s, x + r)), twice)));
  }
  if (x < count)
    RefMeasureBayerGradients32(s + x, rowStep, out1 + x, out2 + x, out3 + x, out4 + x, out5 + x, out6 + x, count - x,
                               parity);
}

// Two independent measurements share one loop: srcH is measured along its row, srcV down its
// column. Either needs two samples beyond the site in both directions.
void MeasureGradientSpread32_SSE2(const float* srcH, const float* srcV, int32_t rowStep, float* outH, float* outV,
                                  int32_t count) {
  using namespace wz_demosaic_sse2;
  if (count <= 0) return;
  wz_sse2_kernel_mode mode;
  int32_t x = 0;
  for (; count - x >= 4; x += 4) {
    _mm_storeu_ps(outH + x, Spread5(srcH + x, 1));
    _mm_storeu_ps(outV + x, Spread5(srcV + x, rowStep));
  }
  if (x < count) RefMeasureGradientSpread32(srcH + x, srcV + x, rowStep, outH + x, outV + x, count - x);
}

void FilterBayerDirectional32_SSE2(const float* m, const float* diffRight, const float* sumH, const float* diffDown,
                                   const float* sumV, const float* activityH, const float* activityV,
                                   int32_t mosaicStep, int32_t scratchStep, float* green, float* confidence,
                                   int32_t count, bool parity, float angleThreshold, float angleSlope,
                                   float detailWeight, float greenBias) {
  using namespace wz_demosaic_sse2;
  if (count <= 0) return;
  // Before the call's mode, as the reference computes it.
  const float gainValue = angleSlope * (45.0f / angleThreshold);
  wz_sse2_kernel_mode mode;
  // The mosaic and the scratch planes have their own row steps; m moves by r, while diffDown and
  // sumV move by s.
  const ptrdiff_t r = mosaicStep, s = scratchStep;
  // Green sites keep the mosaic's sample and no confidence.
  const __m128 kept = EvenLanes(parity);
  const __m128 half = _mm_set1_ps(0.5f), quarter = _mm_set1_ps(0.25f), two = _mm_set1_ps(2.0f);
  const __m128 one = _mm_set1_ps(1.0f), eps = _mm_set1_ps(1.0e-6f), gain = _mm_set1_ps(gainValue);
  const __m128 bias = _mm_set1_ps(greenBias), detail = _mm_set1_ps(detailWeight);
  int32_t x = 0;
  for (; count - x >= 4; x += 4) {
    const __m128 c = At(m, x), twice = _mm_mul_ps(two, c);
    // Twice the centre less the samples two columns away: it is zero on a ramp and corrects the
    // neighbours' mean below.
    const __m128 curveH = _mm_sub_ps(_mm_sub_ps(twice, At(m, x - 2)), At(m, x + 2));
    const __m128 curveV = _mm_sub_ps(_mm_sub_ps(twice, At(m, x - 2 * r)), At(m, x + 2 * r));
    // With neighbours 0.4 and 0.6, centre 0.6 and both second neighbours 0.5, the curve is 0.2 and
    // the estimate (0.05 + 1.0) / 2 = 0.525.
    const __m128 estH =
        Clamp01(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(curveH, quarter), _mm_add_ps(At(m, x - 1), At(m, x + 1))), half));
    const __m128 estV =
        Clamp01(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(curveV, quarter), _mm_add_ps(At(m, x - r), At(m, x + r))), half));
    // When diffRight holds forward differences, as out1 of MeasureBayerGradients32_SSE2 does, its
    // entry at x - 1 spans the site from x - 1 to x + 1. The eps keeps the later division from
    // being 0 / 0 where the gradients vanish.
    __m128 gradH = _mm_add_ps(eps, _mm_mul_ps(two, At(diffRight, x - 1)));
    gradH = _mm_add_ps(gradH, _mm_mul_ps(half, _mm_add_ps(At(sumH, x - 1), At(sumH, x + 1))));
    gradH = _mm_add_ps(_mm_add_ps(gradH, Abs(curveH)), _mm_mul_ps(half, At(activityH, x)));
    __m128 gradV = _mm_add_ps(eps, _mm_mul_ps(two, At(diffDown, x - s)));
    gradV = _mm_add_ps(gradV, _mm_mul_ps(half, _mm_add_ps(At(sumV, x - s), At(sumV, x + s))));
    gradV = _mm_add_ps(_mm_add_ps(gradV, Abs(curveV)), _mm_mul_ps(half, At(activityV, x)));
    // The smaller gradient over the larger (NaN takes the vertical side, as
    // the reference's comparison does).
    const __m128 horizontal = _mm_cmple_ps(gradH, gradV);
    // For gradients that are not negative the ratio lies in 0 to 1, and the line below maps it to
    // about 60.97 down to 45. Mirroring about 45 for the vertical case makes the two sides meet at
    // equal gradients.
    const __m128 ratio = _mm_div_ps(Select(horizontal, gradH, gradV), Select(horizontal, gradV, gradH));
    const __m128 steep = _mm_sub_ps(_mm_set1_ps(60.970165f), _mm_mul_ps(_mm_set1_ps(15.970165f), ratio));
    const __m128 angle = Select(horizontal, steep, _mm_sub_ps(_mm_set1_ps(90.0f), steep));
    // An angle of 45 gives an even mix, larger ones favour the horizontal estimate: with gain 0.1,
    // angle 48 gives 0.8.
    const __m128 weightH = Clamp01(_mm_add_ps(half, _mm_mul_ps(_mm_sub_ps(angle, _mm_set1_ps(45.0f)), gain)));
    // 0 for an even mix and 1 for a single direction; weight 0.8 gives 0.6.
    const __m128 decided = Abs(_mm_sub_ps(_mm_mul_ps(two, weightH), one));
    // The bias draws undecided weights towards one half and leaves decided ones alone: weight 0.8,
    // decided 0.6 and bias 0.5 give 0.8 - 0.3 x 0.2 = 0.74.
    const __m128 w =
        _mm_add_ps(weightH, _mm_mul_ps(_mm_sub_ps(half, weightH), _mm_mul_ps(bias, _mm_sub_ps(one, decided))));
    const __m128 g = Clamp01(_mm_add_ps(_mm_mul_ps(w, estH), _mm_mul_ps(_mm_sub_ps(one, w), estV)));
    _mm_storeu_ps(green + x, Select(kept, c, g));
    // Half the detail weight where the direction is undecided, rising to the full weight; the
    // andnot writes zero at kept sites.
    _mm_storeu_ps(confidence + x, _mm_andnot_ps(kept, _mm_mul_ps(detail, _mm_add_ps(half, _mm_mul_ps(half, decided)))));
  }
  if (x < count)
    RefFilterBayerDirectional32(m + x, diffRight + x, sumH + x, diffDown + x, sumV + x, activityH + x, activityV + x,
                                mosaicStep, scratchStep, green + x, confidence + x, count - x, parity, angleThreshold,
                                angleSlope, detailWeight, greenBias);
}

// At flagged columns outA comes from the left and right neighbours and outB from those above and
// below. At the others outA copies C and outB comes from the four diagonals.
void InterpolateColorDifferences32_SSE2(const float* C, const float* G, int32_t colorRowStep, int32_t greenRowStep,
                                        float* outA, float* outB, int32_t count, bool parity) {
  using namespace wz_demosaic_sse2;
  if (count <= 0) return;
  wz_sse2_kernel_mode mode;
  const ptrdiff_t rc = colorRowStep, rg = greenRowStep;
  const __m128 flagged = EvenLanes(parity), half = _mm_set1_ps(0.5f), quarter = _mm_set1_ps(0.25f);
  int32_t x = 0;
  for (; count - x >= 4; x += 4) {
    const __m128 g = At(G, x), c = At(C, x);
    // Averages C - G rather than C, then adds the local green: differences 0.1 and 0.3 with green
    // 0.5 give 0.7.
    const __m128 setA = Clamp01(_mm_add_ps(
        _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_sub_ps(At(C, x - 1), At(G, x - 1)), At(C, x + 1)), At(G, x + 1)), half),
        g));
    const __m128 setB = Clamp01(_mm_add_ps(
        _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_sub_ps(At(C, x - rc), At(G, x - rg)), At(C, x + rc)), At(G, x + rg)),
                   half),
        g));
    // C and G are stepped by their own row steps, so a diagonal pair names the same site in two
    // differently laid out planes.
    __m128 sum = _mm_sub_ps(At(C, x - rc - 1), At(G, x - rg - 1));
    sum = _mm_sub_ps(_mm_add_ps(sum, At(C, x - rc + 1)), At(G, x - rg + 1));
    sum = _mm_sub_ps(_mm_add_ps(sum, At(C, x + rc - 1)), At(G, x + rg - 1));
    sum = _mm_sub_ps(_mm_add_ps(sum, At(C, x + rc + 1)), At(G, x + rg + 1));
    const __m128 clearB = Clamp01(_mm_add_ps(_mm_mul_ps(sum, quarter), g));
    _mm_storeu_ps(outA + x, Select(flagged, setA, c));
    _mm_storeu_ps(outB + x, Select(flagged, setB, clearB));
  }
  if (x < count)
    RefInterpolateColorDifferences32(C + x, G + x, colorRowStep, greenRowStep, outA + x, outB + x, count - x, parity);
}

void RefineBayerColors32_SSE2(const float* ref, const float* planeA, const float* planeB, const float* weight,
                              int32_t rowStep, float* outRef, float* outA, float* outB, int32_t count, bool parity,
                              float below, float above) {
  using namespace wz_demosaic_sse2;
  if (count <= 0) return;
  wz_sse2_kernel_mode mode;
  // The reference plane passes through unchanged. The count check must come first, as a negative
  // count would become a huge size_t.
  std::memcpy(outRef, ref, size_t(count) * sizeof(float));
  // Sites from column 1 when parity is set, else from column 0.
  const int32_t x =
      RefineBlocks<false>(ref, planeA, planeB, weight, rowStep, outA, outB, count, EvenLanes(!parity), below, above);
  if (x < count)
    RefRefineBayerColors32(ref + x, planeA + x, planeB + x, weight + x, rowStep, outRef + x, outA + x, outB + x,
                           count - x, parity, below, above);
}

// Here the weight comes from the four direct neighbours' mean, so the weight plane needs a margin
// of one row and one column too. The sites are the opposite parity to RefineBayerColors32_SSE2,
// and the plane and step arguments come in another order.
void RefineBayerColorsCross32_SSE2(const float* planeA, const float* ref, const float* planeB, const float* weight,
                                   float* outA, float* outRef, float* outB, int32_t rowStep, int32_t count, bool parity,
                                   float below, float above) {
  using namespace wz_demosaic_sse2;
  if (count <= 0) return;
  wz_sse2_kernel_mode mode;
  std::memcpy(outRef, ref, size_t(count) * sizeof(float));
  // Sites from column 0 when parity is set, else from column 1.
  const int32_t x =
      RefineBlocks<true>(ref, planeA, planeB, weight, rowStep, outA, outB, count, EvenLanes(parity), below, above);
  if (x < count)
    RefRefineBayerColorsCross32(planeA + x, ref + x, planeB + x, weight + x, outA + x, outRef + x, outB + x, rowStep,
                                count - x, parity, below, above);
}
