// SSE2 forms of the edge-aware smoothing along rows and columns on float
// planes: a weight per plane (raw slots 169 and 170) and the noise
// reduction's joint weight (slots 171 and 172). Four outputs at a
// time from unaligned windows, each tap's weight in the reference's order of
// single-precision steps, so the results equal the reference's bit for bit
// (the processor's floating-point mode is left as the caller set it, as the
// reference runs in it too). The last cols mod 4 samples of a row go to the
// reference; nothing beside the area is written.
#pragma once

#include <cstdint>

void SmoothEdgeAwareRowsSpatial32_SSE2(const float* guide, const float* planeA, const float* planeB, float* outA,
                                       float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                       int32_t dstRowStep, int32_t radius, float wG, float wA, float wB, float spatial,
                                       float spatialMix);
void SmoothEdgeAwareColumnsSpatial32_SSE2(const float* guide, const float* planeA, const float* planeB, float* outA,
                                          float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep,
                                          int32_t dstRowStep, int32_t radius, float wG, float wA, float wB,
                                          float spatial, float spatialMix);
void SmoothEdgeAwareRows32_SSE2(const float* guide, const float* planeA, const float* planeB, float* outA, float* outB,
                                uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep, int32_t radius,
                                float wG, float wA, float wB);
void SmoothEdgeAwareColumns32_SSE2(const float* guide, const float* planeA, const float* planeB, float* outA,
                                   float* outB, uint32_t rows, uint32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                                   int32_t radius, float wG, float wA, float wB);
