// SSE2 forms of the edge-preserving means (raw slots 120 to 123) and
// the three-tap smoothers (slots 131 and 132) on float rows: four samples
// per step with unaligned loads and stores, so no plane needs any phase; the
// last count mod 4 samples go to the reference, and nothing outside the row
// is written. Every operation rounds to single precision where the
// references keep double intermediates, so results agree to within a few
// units in the last place (the neighbour weights' cubes and the final
// division add a little on top), not bit for bit. Flush-to-zero and
// denormals-are-zero hold for the call.
#pragma once

#include <cstdint>

void SmoothEdgeAware32_SSE2(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale, float amount);
void SmoothEdgeAwareJoint32_SSE2(const float* guide, const float* p, const float* q, float* outP, float* outQ,
                                 uint32_t count, int32_t rowStep, float guideScale, float pScale, float qScale);
void SmoothEdgeAwareDiagonal32_SSE2(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale,
                                    float amount);
// Slot 123's lanes alternate between its two neighbourhoods as the
// reference's samples do.
void SmoothEdgeAwareChecker32_SSE2(const float* src, float* dst, uint32_t count, int32_t rowStep, float scale,
                                   float amount, uint32_t phase);
void SmoothRows3Tap32_SSE2(const float* src, float* dst, uint32_t count, float weight);
void SmoothColumns3Tap32_SSE2(const float* src, float* dst, uint32_t count, int32_t rowStep, float weight);
