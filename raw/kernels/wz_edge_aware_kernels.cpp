/*
 * Computes edge-preserving weighted means of two planes along one axis, with a guide plane helping
 * to set the weights. All four entry points run the same Smooth template: the step between taps
 * picks the axis (1 along a row, the source row step down a column), and kJoint picks one shared
 * weight or one per plane. Weights fall below 1 only when wG, wA and wB make the weighted sum
 * negative; with positive factors each tap counts fully and the result is a plain mean. Nothing is
 * kept between pixels, but the outputs must not overlap the sources, whose original samples later
 * pixels still read.
 */
#include "raw/kernels/wz_edge_aware_kernels.h"

namespace {

// The negated test is what catches NaN, since a comparison with NaN is false; testing v >= 1
// instead would return the NaN.
float Clamp01(float v) {
  if (!(v < 1.0f)) return 1.0f;  // NaN included
  return v < 0.0f ? 0.0f : v;
}

// Slots 169 and 170 weigh each plane on its own differences (and the
// guide's); slots 171 and 172 weigh both planes with one joint weight and a
// distance term. Each operation rounds to single precision in the order
// written, which the SSE2 forms repeat.
template <bool kJoint>
void Smooth(const float* guide, const float* planeA, const float* planeB, float* outA, float* outB, uint32_t rows,
            uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, int32_t radius, float wG, float wA, float wB,
            float spatial, float spatialMix, int64_t tapStep) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const int64_t at = int64_t(r) * srcRowStep + c;
      const float g0 = guide[at], a0 = planeA[at], b0 = planeB[at];
      float weightA = 0.0f, weightB = 0.0f, sumA = 0.0f, sumB = 0.0f;
      for (int32_t k = -radius; k <= radius; ++k) {
        // Widened to 64 bits because a column tap lies k whole source rows away, and k can be
        // negative.
        const int64_t i = at + k * tapStep;
        const float dG = guide[i] - g0, dA = planeA[i] - a0, dB = planeB[i] - b0;
        float wa, wb;
        if constexpr (kJoint) {
          // Distance strengthens the penalty: m is spatialMix at the centre and reaches 1 where s
          // is 1. With spatial 0.25 and mix 0.2, k = 1 gives s = 0.25 and m = 0.4, and k = 2 gives
          // m = 1.
          const float s = float(k) * float(k) * spatial;
          const float m = s + (1.0f - s) * spatialMix;
          const float t = 1.0f + 0.2f * (m * ((wA * dA * dA + wB * dB * dB) + wG * dG * dG));
          wa = wb = Clamp01(t * t * t);
        } else {
          const float g = wG * dG * dG;
          // The cube approximates an exponential fall-off: a sum of -2.5 gives t = 0.5 and weight
          // 0.125, and from -5 down the weight is 0.
          const float ta = 1.0f + 0.2f * (wA * dA * dA + g), tb = 1.0f + 0.2f * (g + wB * dB * dB);
          wa = Clamp01(ta * ta * ta);
          wb = Clamp01(tb * tb * tb);
        }
        // For finite factors the centre tap weighs 1, as its differences are 0 or NaN, so with
        // radius >= 0 the divisors below are at least 1.
        weightA += wa;
        if constexpr (!kJoint) weightB += wb;
        sumA += wa * planeA[i];
        sumB += wb * planeB[i];
      }
      if constexpr (kJoint) {
        // One reciprocal serves both planes here, while the other branch divides; the two round
        // differently, so they are not interchangeable.
        const float inv = 1.0f / weightA;
        outA[int64_t(r) * dstRowStep + c] = inv * sumA;
        outB[int64_t(r) * dstRowStep + c] = inv * sumB;
      } else {
        outA[int64_t(r) * dstRowStep + c] = sumA / weightA;
        outB[int64_t(r) * dstRowStep + c] = sumB / weightB;
      }
    }
}

}  // namespace

void RefSmoothEdgeAwareRowsSpatial32(const float* guide, const float* planeA, const float* planeB, float* outA,
                                     float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                                     int32_t radius, float wG, float wA, float wB, float spatial, float spatialMix) {
  Smooth<true>(guide, planeA, planeB, outA, outB, rows, cols, srcRowStep, dstRowStep, radius, wG, wA, wB, spatial,
               spatialMix, 1);
}

void RefSmoothEdgeAwareColumnsSpatial32(const float* guide, const float* planeA, const float* planeB, float* outA,
                                        float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                        int32_t dstRowStep, int32_t radius, float wG, float wA, float wB, float spatial,
                                        float spatialMix) {
  Smooth<true>(guide, planeA, planeB, outA, outB, rows, cols, srcRowStep, dstRowStep, radius, wG, wA, wB, spatial,
               spatialMix, srcRowStep);
}

void RefSmoothEdgeAwareRows32(const float* guide, const float* planeA, const float* planeB, float* outA, float* outB,
                              uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, int32_t radius,
                              float wG, float wA, float wB) {
  // The two zeros fill the distance parameters, which the per-plane branch does not read.
  Smooth<false>(guide, planeA, planeB, outA, outB, rows, cols, srcRowStep, dstRowStep, radius, wG, wA, wB, 0.0f, 0.0f,
                1);
}

void RefSmoothEdgeAwareColumns32(const float* guide, const float* planeA, const float* planeB, float* outA, float* outB,
                                 uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, int32_t radius,
                                 float wG, float wA, float wB) {
  Smooth<false>(guide, planeA, planeB, outA, outB, rows, cols, srcRowStep, dstRowStep, radius, wG, wA, wB, 0.0f, 0.0f,
                srcRowStep);
}
