// Reference kernels that smooth two float planes along rows or columns with
// weights per tap that fall off with the differences to the centre in a
// guide plane and in the planes themselves: one weight per plane (slots 169
// and 170) or one joint weight with a distance term (slots 171 and 172).
#pragma once

#include <cstdint>

// For taps k = -radius .. radius: s = k^2 spatial, m = s + (1 - s) mix,
// q = m ((wA dA^2 + wB dB^2) + wG dG^2), weight clamp((1 + 0.2 q)^3, 0, 1)
// (NaN counts as 1); outputs are the weighted means. Sources share one row
// step and are read radius samples (slot 171) or rows (slot 172) beyond the
// area; outputs share another.
void RefSmoothEdgeAwareRowsSpatial32(const float* guide, const float* planeA, const float* planeB, float* outA,
                                     float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                                     int32_t radius, float wG, float wA, float wB, float spatial, float spatialMix);
void RefSmoothEdgeAwareColumnsSpatial32(const float* guide, const float* planeA, const float* planeB, float* outA,
                                        float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                        int32_t dstRowStep, int32_t radius, float wG, float wA, float wB, float spatial,
                                        float spatialMix);

// For taps k = -radius .. radius: qA = wA dA^2 + wG dG^2 and
// qB = wG dG^2 + wB dB^2, each plane's weight clamp((1 + 0.2 q)^3, 0, 1)
// (NaN counts as 1); outputs are each plane's weighted mean. Steps and reach
// as above.
void RefSmoothEdgeAwareRows32(const float* guide, const float* planeA, const float* planeB, float* outA, float* outB,
                              uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, int32_t radius,
                              float wG, float wA, float wB);
void RefSmoothEdgeAwareColumns32(const float* guide, const float* planeA, const float* planeB, float* outA, float* outB,
                                 uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, int32_t radius,
                                 float wG, float wA, float wB);
