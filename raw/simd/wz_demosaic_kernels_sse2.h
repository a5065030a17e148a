// SSE2 forms of the float Bayer demosaic row kernels (raw slots 10 to 15).
// Each takes its slot's arguments and computes four samples per step with
// the reference's operations in the reference's order, each rounded to
// single precision, so the results equal the reference's but where
// flush-to-zero and denormals-are-zero, set for the call, change a value (and
// a clamped -0 comes out +0). Site selection is by lanes: every sample the
// reference leaves alone keeps its value, and the last count mod 4 samples
// go through the reference, so nothing beside the run is written and no
// pointer needs a particular 16-byte phase.
#pragma once

#include <cstdint>

void MeasureBayerGradients32_SSE2(const float* src, int32_t rowStep, float* out1, float* out2, float* out3, float* out4,
                                  float* out5, float* out6, int32_t count, bool parity);
void MeasureGradientSpread32_SSE2(const float* srcH, const float* srcV, int32_t rowStep, float* outH, float* outV,
                                  int32_t count);
// The angle's division is a true division, as in the reference.
void FilterBayerDirectional32_SSE2(const float* mosaic, const float* diffRight, const float* sumH,
                                   const float* diffDown, const float* sumV, const float* activityH,
                                   const float* activityV, int32_t mosaicStep, int32_t scratchStep, float* green,
                                   float* confidence, int32_t count, bool parity, float angleThreshold,
                                   float angleSlope, float detailWeight, float greenBias);
void InterpolateColorDifferences32_SSE2(const float* color, const float* green, int32_t colorRowStep,
                                        int32_t greenRowStep, float* outA, float* outB, int32_t count, bool parity);
// The weights' divisions are true divisions, as in the reference.
void RefineBayerColors32_SSE2(const float* ref, const float* planeA, const float* planeB, const float* weight,
                              int32_t rowStep, float* outRef, float* outA, float* outB, int32_t count, bool parity,
                              float below, float above);
void RefineBayerColorsCross32_SSE2(const float* planeA, const float* ref, const float* planeB, const float* weight,
                                   float* outA, float* outRef, float* outB, int32_t rowStep, int32_t count, bool parity,
                                   float below, float above);
