// Reference kernels of spot healing (raw slots 115 to 119): the masked copy,
// the ratio transfer of the source's detail onto the membrane fill, and the
// relaxation sweeps that the heal stages repeat until the fill settles.
// Steps count samples (bytes for masks); a mask sample counts when it is not
// 0. The sweeps read two samples beyond every edge of the area (slot 118
// one), so callers keep that margin; src and dst are different buffers.
// Intermediates are computed in double, as the x87 unit of the original
// forms did.
#pragma once

#include <cstdint>

// The divisor below which a ratio's denominator is held (2^-17).
inline constexpr float kWZHealRatioFloor = 7.62939453125e-06f;
// The largest factor by which a fill takes on the source's detail.
inline constexpr float kWZHealRatioLimit = 8.0f;

// Slot 115: dst = src wherever the mask is set.
void RefCopyMaskedArea32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                         uint32_t cols, const uint8_t* mask, int32_t maskRowStep);
// Slot 116: R = clamp(R + min(R / max(T, 2^-17), 8) (S - T), 0, 1), in place.
void RefBlendHealRatio32(const float* s, int32_t sRowStep, const float* t, int32_t tRowStep, float* r, int32_t rRowStep,
                         uint32_t rows, uint32_t cols);
// Slot 117: one 13-point biharmonic sweep, dst = (8 N4 - (2 D4 + F4) + 12 C)
// / 32 over N4 the direct, D4 the diagonal and F4 the two-away neighbours.
void RefRelaxBiharmonic32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                          uint32_t cols);
// Slot 118: where the mask is set, the mean of the four diagonal neighbours;
// a copy elsewhere. The diagonal stencil couples only samples whose row and
// column sums share a parity, so callers alternate it with other sweeps.
void RefRelaxHarmonicMasked32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, const uint8_t* mask,
                              int32_t maskRowStep, uint32_t rows, uint32_t cols);
// Slot 119: slot 117 where the mask is set, a copy elsewhere.
void RefRelaxBiharmonicMasked32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                const uint8_t* mask, int32_t maskRowStep, uint32_t rows, uint32_t cols);
