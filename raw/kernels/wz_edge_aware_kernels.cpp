#include "raw/kernels/wz_edge_aware_kernels.h"

namespace {

float Clamp01(float v) {
  if (!(v < 1.0f)) return 1.0f;  // NaN included
  return v < 0.0f ? 0.0f : v;
}

void SmoothSpatial(const float* guide, const float* planeA, const float* planeB, float* outA, float* outB,
                   uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, int32_t radius, float wG,
                   float wA, float wB, float spatial, float spatialMix, int64_t tapStep) {
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c) {
      const int64_t at = int64_t(r) * srcRowStep + c;
      const float g0 = guide[at], a0 = planeA[at], b0 = planeB[at];
      float sum = 0.0f, sumA = 0.0f, sumB = 0.0f;
      for (int32_t k = -radius; k <= radius; ++k) {
        const int64_t i = at + k * tapStep;
        const float dG = guide[i] - g0, dA = planeA[i] - a0, dB = planeB[i] - b0;
        const float s = float(k) * float(k) * spatial;
        const float m = s + (1.0f - s) * spatialMix;
        const float t = 1.0f + 0.2f * (m * ((wA * dA * dA + wB * dB * dB) + wG * dG * dG));
        const float w = Clamp01(t * t * t);
        sum += w;
        sumA += w * planeA[i];
        sumB += w * planeB[i];
      }
      const float inv = 1.0f / sum;
      outA[int64_t(r) * dstRowStep + c] = inv * sumA;
      outB[int64_t(r) * dstRowStep + c] = inv * sumB;
    }
}

}  // namespace

void RefSmoothEdgeAwareRowsSpatial32(const float* guide, const float* planeA, const float* planeB, float* outA,
                                     float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                                     int32_t radius, float wG, float wA, float wB, float spatial, float spatialMix) {
  SmoothSpatial(guide, planeA, planeB, outA, outB, rows, cols, srcRowStep, dstRowStep, radius, wG, wA, wB, spatial,
                spatialMix, 1);
}

void RefSmoothEdgeAwareColumnsSpatial32(const float* guide, const float* planeA, const float* planeB, float* outA,
                                        float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                        int32_t dstRowStep, int32_t radius, float wG, float wA, float wB, float spatial,
                                        float spatialMix) {
  SmoothSpatial(guide, planeA, planeB, outA, outB, rows, cols, srcRowStep, dstRowStep, radius, wG, wA, wB, spatial,
                spatialMix, srcRowStep);
}
