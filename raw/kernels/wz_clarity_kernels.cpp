/*
 * Changes local contrast by moving a pixel's luminance, in a square-root encoding, away from or
 * towards blurred luminance. Both clarity kernels look up encoded values by sample + 32768, work
 * out a new encoded luminance weighted towards the midtones, and hand it to ApplyLumaGain, which
 * scales the three channels alike.
 */
#include "raw/kernels/wz_clarity_kernels.h"

#include <algorithm>
#include <cmath>

#include "raw/kernels/wz_sharpen_kernels.h"

// The weights add up to 4, so the result stays within 16 bits without a clamp.
void RefLumaS16(const int16_t* r, const int16_t* g, const int16_t* b, int16_t* y, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) y[i] = int16_t((int32_t(r[i]) + 2 * int32_t(g[i]) + int32_t(b[i]) + 2) >> 2);
}

namespace {

// Scales r, g and b of pixel i by the ratio of the encoded luminance u,
// decoded, to the pixel's luminance y (at least one unit).
inline void ApplyLumaGain(int16_t* r, int16_t* g, int16_t* b, uint32_t i, int32_t y, float u) {
  // Decoding maps u = 0 to exactly 0 and u = 1 to about 1. The gain has 14 fraction bits
  // (1073725440 is 65535 * 16384) and is capped just below 2.
  const float root = 0.9394512f * u + 0.0625f;
  const float divisor = float(std::max(y + 32768, 1));
  const float c = std::min(32767.5f, ((root * root - 0.00390625f) / divisor) * 1073725440.0f + 0.5f);
  const int64_t gain = int64_t(c);
  for (int16_t* p : {r + i, g + i, b + i}) {
    // The constant is 32768 * 16384 less 8192 for rounding, so a gain of 16384 returns the sample
    // unchanged. With a gain of 0 the result is -32768, hence no lower clamp.
    const int64_t v = (int64_t(*p) * gain + 32768 * gain - 536862720) >> 14;
    *p = int16_t(std::min<int64_t>(v, 32767));
  }
}

inline int32_t Luma(const int16_t* r, const int16_t* g, const int16_t* b, uint32_t i) {
  return (int32_t(r[i]) + 2 * int32_t(g[i]) + int32_t(b[i]) + 2) >> 2;
}

inline float Pow8(float x) {
  const float s = x * x;
  const float q = s * s;
  return q * q;
}

}  // namespace

void RefClarityS16(int16_t* r, int16_t* g, int16_t* b, const int16_t* blur, uint32_t count, float amount) {
  const float* e = SqrtEncodingTable();
  float k = amount;
  if (amount < 0.0f) {
    // Softer towards -1, which leaves the blur's luminance.
    const float s = amount + 1.0f;
    const float f = s * 0.5f + 0.5f;
    // An amount of -0.5 gives s = 0.5, f = 0.75 and k = -0.71875.
    k = s * f * f - 1.0f;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t y = Luma(r, g, b, i);
    const float o = e[y + 32768];
    const float t = 2.0f * o - 1.0f;
    // The weight w is 1 at o = 0.5 and falls to 0 at both ends.
    const float t4 = (t * t) * (t * t);
    const float m = 1.0f - t4;
    const float w = (m * m) * (m * m);
    ApplyLumaGain(r, g, b, i, y, std::clamp(o + k * w * (o - e[blur[i] + 32768]), 0.0f, 1.0f));
  }
}

void RefLocalizedDetailS16(int16_t* r, int16_t* g, int16_t* b, const int16_t* y, const int16_t* blur,
                           const float* clarityMask, const int16_t* fine, const int16_t* coarse,
                           const float* sharpnessMask, uint32_t count, const wz_localized_detail_params& p) {
  const float* e = SqrtEncodingTable();
  const float a = p.fAmount;
  const int32_t fineWeight = int32_t(std::lround(256.0f * p.fFineWeight));
  for (uint32_t i = 0; i < count; ++i) {
    const float m = clarityMask[i], k = sharpnessMask[i];
    if (a == 0.0f && m == 0.0f && k == 0.0f) continue;
    const float M = e[y[i] + 32768], Kb = e[blur[i] + 32768], L = e[coarse[i] + 32768];
    const float t = 2.0f * M - 1.0f;
    const float O0 = 1.0f - (t * t) * (t * t);
    const float O = O0 * O0;
    const float Wm = O * O;
    float U = std::exp2(0.5859375f * m) * (a + 1.0f);
    if (!p.fLegacy) U = std::min(U, 1.0f);
    float V = 0.0f;
    if (U < 1.0f) {
      const float h = (U + 1.0f) * 0.5f;
      V = (U * h * h - 1.0f) * (M - Kb);
    } else if (U > 1.0f) {
      const float w = 2.0f * (U - 1.0f), d = M - Kb;
      V = 0.5f * w * d;
      // Strong boosts are compressed for large differences: U = 2 and d = 0.5 give 0.5 / 1.5,
      // about 0.33.
      if (w > 1.0f) V /= (w - 1.0f) * std::fabs(d) + 1.0f;
    }
    const float P = std::exp2(0.875f * k);
    if (P < 1.0f) {
      const float h = (P + 1.0f) * 0.5f;
      V += (P * h * h - 1.0f) * (M - L);
    } else if (P > 1.0f) {
      const float G = 4.0f * p.fDetailRatio * (P - 1.0f);
      const int32_t blend = int32_t(coarse[i]) + (((int32_t(y[i]) - int32_t(coarse[i])) * fineWeight + 128) >> 8);
      const float d = e[fine[i] + 32768] - e[std::clamp(blend, -32768, 32767) + 32768];
      float yy = G * d;
      if (G > 1.0f) yy /= (G - 1.0f) * std::fabs(d) + 1.0f;
      // An odd curve that rises steeply from zero: 0.1 becomes about 0.57, and -0.1 its negative.
      const float z = yy > 0.0f ? 1.0f - Pow8(1.0f - yy) : Pow8(yy + 1.0f) - 1.0f;
      const float az = std::fabs(z);
      // Small z is damped to about a sixteenth, while a magnitude of 1 passes unchanged.
      const float q = z * ((1.9375f * az + 0.0625f) * (1.0f - az) + z * z);
      V += 0.25f * O * q * (2.0f - std::fabs(q));
    }
    ApplyLumaGain(r, g, b, i, Luma(r, g, b, i), std::clamp(M + V * Wm, 0.0f, 1.0f));
  }
}
