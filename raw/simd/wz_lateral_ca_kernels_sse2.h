// SSE2 form of the lateral chromatic-aberration study's row sums for three
// planes (raw slot 191): four samples per step, the level test, direction,
// gradient push, displacements and group tests lane-wise with masks. The
// offsets, corner weights and centre offset step sample by sample as the
// reference steps them, so every sample is used or skipped, and adds the
// same terms, as in the reference; only the order of the additions differs
// (per lane, then across lanes), so the sums agree to within float rounding.
// The last count mod 4 samples go to the reference. Flush-to-zero and
// denormals-are-zero hold for the call.
#pragma once

#include <cstdint>

void AccumulateLateralCAFit32_SSE2(const float* A, const float* B, const float* C, const float* colGradA,
                                   const float* gCol, const float* colGradC, const float* rowGradA, const float* gRow,
                                   const float* rowGradC, uint32_t count, float offA, float offB, float offC, float hi,
                                   float lo, float k0, float k1, float k2, float k3, float dCol, float dRow, float incA,
                                   float incB, float incC, float incK0, float incK1, float incK2, float incK3,
                                   float maxDisp2, float minGrad, float* sums);
