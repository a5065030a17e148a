/*
 * Copies, blends and relaxes float areas for filling in a masked region, one pass per call. The
 * relaxation sweeps read src and write dst, so repeating them means swapping buffers between
 * calls, whereas the ratio blend updates r in place. The two biharmonic sweeps share one stencil
 * and differ only in the mask.
 */
#include "raw/kernels/wz_heal_kernels.h"

#include <algorithm>
#include <cstddef>

namespace {

// The weights add up to 32, so a constant area is unchanged. The result equals the centre minus
// 1/32 of the discrete biharmonic, so a surface where that is zero stays put. The leading casts
// make each sum run in double.
inline double BiharmonicAt(const float* p, ptrdiff_t step) {
  const double n4 = double(p[-step]) + p[step] + p[-1] + p[1];
  const double d4 = double(p[-step - 1]) + p[-step + 1] + p[step - 1] + p[step + 1];
  const double f4 = double(p[-2 * step]) + p[2 * step] + p[-2] + p[2];
  return (8.0 * n4 - (2.0 * d4 + f4) + 12.0 * p[0]) * 0.03125;
}

}  // namespace

void RefCopyMaskedArea32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                         uint32_t cols, const uint8_t* mask, int32_t maskRowStep) {
  for (uint32_t r = 0; r < rows; ++r, src += srcRowStep, dst += dstRowStep, mask += maskRowStep) {
    for (uint32_t c = 0; c < cols; ++c) {
      // Samples outside the mask keep what dst held, unlike in the masked sweeps below.
      if (mask[c]) dst[c] = src[c];
    }
  }
}

void RefBlendHealRatio32(const float* s, int32_t sRowStep, const float* t, int32_t tRowStep, float* r, int32_t rRowStep,
                         uint32_t rows, uint32_t cols) {
  for (uint32_t y = 0; y < rows; ++y, s += sRowStep, t += tRowStep, r += rRowStep) {
    for (uint32_t x = 0; x < cols; ++x) {
      // With r = 0.2, t = 0.1 and s = 0.12 the ratio is 2 and the result 0.2 + 2 * 0.02 = 0.24;
      // the floor keeps a zero t from dividing by zero.
      const double q = double(r[x]) / double(std::max(t[x], kWZHealRatioFloor));
      const double v = double(r[x]) + std::min(q, double(kWZHealRatioLimit)) * (double(s[x]) - double(t[x]));
      // Written so that a NaN comes out as 0, as the clamp below does in
      // the vector form.
      r[x] = float(v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0);
    }
  }
}

void RefRelaxBiharmonic32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, uint32_t rows,
                          uint32_t cols) {
  for (uint32_t r = 0; r < rows; ++r, src += srcRowStep, dst += dstRowStep) {
    for (uint32_t c = 0; c < cols; ++c) dst[c] = float(BiharmonicAt(src + c, srcRowStep));
  }
}

void RefRelaxHarmonicMasked32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep, const uint8_t* mask,
                              int32_t maskRowStep, uint32_t rows, uint32_t cols) {
  const ptrdiff_t step = srcRowStep;
  for (uint32_t r = 0; r < rows; ++r, src += srcRowStep, dst += dstRowStep, mask += maskRowStep) {
    for (uint32_t c = 0; c < cols; ++c) {
      const float* p = src + c;
      // Unmasked samples are copied so that dst is a complete source for the next sweep.
      dst[c] = mask[c] ? float(0.25 * (double(p[-step - 1]) + p[-step + 1] + p[step - 1] + p[step + 1])) : p[0];
    }
  }
}

void RefRelaxBiharmonicMasked32(const float* src, int32_t srcRowStep, float* dst, int32_t dstRowStep,
                                const uint8_t* mask, int32_t maskRowStep, uint32_t rows, uint32_t cols) {
  for (uint32_t r = 0; r < rows; ++r, src += srcRowStep, dst += dstRowStep, mask += maskRowStep) {
    for (uint32_t c = 0; c < cols; ++c) dst[c] = mask[c] ? float(BiharmonicAt(src + c, srcRowStep)) : src[c];
  }
}
