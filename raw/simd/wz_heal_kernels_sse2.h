// SSE2 forms of the heal kernels (raw slots 116 to 119). Each takes its
// slot's arguments and works on aligned blocks of four samples from the
// 16-byte boundary at or before a row's first sample, moving the mask back by
// the same number of bytes; all planes of a call share the first plane's
// phase. Neighbours come from unaligned loads. Calls that do not fit (other
// phases, mask rows longer than the local copy) go to the reference.
#pragma once

#include <cstdint>

void BlendHealRatio32_SSE2(const float* s, int32_t sRowStep, const float* t, int32_t tRowStep, float* r,
                           int32_t rRowStep, uint32_t rows, uint32_t cols);
void RelaxBiharmonic32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                            uint32_t cols);
void RelaxHarmonicMasked32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                const uint8_t* mask, int32_t maskRowStep, uint32_t rows, uint32_t cols);
void RelaxBiharmonicMasked32_SSE2(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                  const uint8_t* mask, int32_t maskRowStep, uint32_t rows, uint32_t cols);
