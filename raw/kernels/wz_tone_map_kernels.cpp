/*
 * Luminance is moved in the log2 domain and the channels are then scaled by the ratio of new to
 * old. Both tone-map loops pass a pixel's log luminance and mask value through NewLuminance and
 * write back in place; one takes its amounts straight from the arguments, the other forms them per
 * pixel from local planes. The upsampling kernel stands apart: it brings a coarse mask grid to
 * full resolution, guided by log luminance. No pixel's result feeds another.
 */
#include "raw/kernels/wz_tone_map_kernels.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Stays near 0 over most of 0..1 and climbs steeply at the end (0.5 gives 1/256), so the roll-offs
// built on it act close to one end of the histogram position.
float Pow8(float x) {
  const float x2 = x * x, x4 = x2 * x2;
  return x4 * x4;
}

// The signed change 2^a - 1 below 0 and 1 - 2^-a above, a within +-16.
float SignedChange(float a) {
  // NaN differs from itself and so counts as no change. One stop up gives 1 - 1/2 = 0.5, one stop
  // down 1/2 - 1 = -0.5.
  if (!(a == a) || a == 0.0f) return 0.0f;
  a = Clamp(a, -16.0f, 16.0f);
  return a < 0.0f ? std::exp2(a) - 1.0f : 1.0f - std::exp2(-a);
}

// The quotient lies within +-2: s = h = 0.5 gives 2, s = 0.5 with h = -0.5 gives 0. The flare
// floor keeps s = h = 0 from dividing by zero.
float GlobalAmount(float s, float h, float scale, float flare) {
  return (s + h) / std::max(std::max(std::fabs(s), std::fabs(h)), flare) * scale;
}

float BalancedClarity(float clarity, float s, float h) {
  return std::max(clarity, 0.0f) * Clamp(2.0f - (s - h) * 0.5f, 1.0f, 2.0f);
}

// The new luminance for the pixel's log luminance L and mask m.
float NewLuminance(float L, float m, float s, float h, float clarity, float amount, const wz_tone_map_kernel_args& a) {
  const float t = L <= a.pivot ? a.black(L) : a.white(L);
  const float p = Clamp(L <= a.pivot ? a.positionLow(L) : a.positionHigh(L), 0.0f, 1.0f);
  // The sign of c matters below: its darkening part fades out towards p = 1, its brightening part
  // towards p = 0.
  const float c = clarity * ((L + m) - t);
  // Positive shadows are halved at p = 0 and almost whole by p = 0.5 (1 - 0.5/256).
  const float ws = s > 0.0f ? 1.0f - 0.5f * Pow8(1.0f - p) : 1.0f;
  const float wh = h < 0.0f && a.headroom > 0.0f ? 1.0f - 0.5f * a.headroom * Pow8(p) : 1.0f;
  float delta = std::min(c, 0.0f) * (1.0f - Pow8(p));
  delta += ws * (Clamp(s, -1.0f, 1.0f) * std::max(m, 0.0f) + std::fabs(s) * (1.0f - p) * amount);
  delta += wh * (Clamp(-h, -1.0f, 1.0f) * std::min(m, 0.0f) + std::fabs(h) * p * amount);
  delta += std::max(c, 0.0f) * (1.0f - Pow8(1.0f - p));
  // Brightening fades out towards 1.0 and darkening towards the floor.
  if (delta > 0.0f && L > -2.0f * delta) {
    // For delta = 1 the fade starts at L = -2; L = -1 gives w = 0.5 and leaves 0.75 of delta, and
    // from L = 0 up nothing is left.
    const float w = Clamp((L + 2.0f * delta) / (2.0f * delta), 0.0f, 1.0f);
    delta *= 1.0f - w * w;
  } else if (delta < 0.0f) {
    // delta is negative, so e lies above the floor: with logEpsilon -12 and delta -1 it is -10,
    // and L = -11 keeps 0.75 of the darkening.
    const float e = a.logEpsilon - 2.0f * delta;
    if (L < e) {
      const float w = Clamp((L - e) / (2.0f * delta), 0.0f, 1.0f);
      delta *= 1.0f - w * w;
    }
  }
  // The bounds keep exp2 finite; taking epsilon off again undoes what LogLuminance added.
  const float l2 = Clamp(L + delta, -120.0f, 120.0f);
  return std::max(std::exp2(l2) - a.epsilon, 0.0f);
}

float LogLuminance(float y, float epsilon) { return std::log2(Clamp(y, 0.0f, 0x1p120f) + epsilon); }

}  // namespace

void RefToneMap32(float* r, float* g, float* b, int32_t rowStep, const float* mask, int32_t maskStep, uint32_t rows,
                  uint32_t cols, const wz_tone_map_kernel_args& a) {
  for (uint32_t row = 0; row < rows; ++row)
    for (uint32_t col = 0; col < cols; ++col) {
      const int64_t i = int64_t(row) * rowStep + col;
      const float y = 0.3f * r[i] + 0.59f * g[i] + 0.11f * b[i];
      const float n = NewLuminance(LogLuminance(y, a.epsilon), mask[int64_t(row) * maskStep + col], a.shadows,
                                   a.highlights, a.clarity, a.amount, a);
      // The floored divisor keeps a black pixel from dividing by zero.
      const float k = n / std::max(y, a.flareEpsilon);
      r[i] *= k, g[i] *= k, b[i] *= k;
    }
}

void RefToneMapMasked32(float* r, float* g, float* b, int32_t rowStep, const float* mask, int32_t maskStep,
                        const float* localShadows, int32_t shadowsStep, const float* localHighlights,
                        int32_t highlightsStep, const float* localClarity, int32_t clarityStep, uint32_t rows,
                        uint32_t cols, const wz_tone_map_kernel_args& a) {
  auto local = [](const float* plane, int32_t step, uint32_t row, uint32_t col) {
    return plane ? SignedChange(plane[int64_t(row) * step + col]) : 0.0f;
  };
  for (uint32_t row = 0; row < rows; ++row)
    for (uint32_t col = 0; col < cols; ++col) {
      const int64_t i = int64_t(row) * rowStep + col;
      // A local value of one stop adds 2 x 0.5 = 1 to the amount; an absent plane adds 0.
      const float s = a.shadows + 2.0f * local(localShadows, shadowsStep, row, col);
      const float h = a.highlights + 2.0f * local(localHighlights, highlightsStep, row, col);
      const float clarity = BalancedClarity(a.clarity + 2.0f * local(localClarity, clarityStep, row, col), s, h);
      const float amount = GlobalAmount(s, h, a.amount, a.flareEpsilon);
      const float y = 0.3f * r[i] + 0.59f * g[i] + 0.11f * b[i];
      const float n =
          NewLuminance(LogLuminance(y, a.epsilon), mask[int64_t(row) * maskStep + col], s, h, clarity, amount, a);
      if (a.toneMapOnly) {
        r[i] = g[i] = b[i] = std::min(n, 1.0f);
        continue;
      }
      const float k = n / std::max(y, a.flareEpsilon);
      r[i] = std::max(r[i] * k, 0.0f), g[i] = std::max(g[i] * k, 0.0f), b[i] = std::max(b[i] * k, 0.0f);
    }
}

void RefEdgeAwareUpsample32(const float* maskGrid, const float* logGrid, int32_t maskStep, const float* logFull,
                            int32_t logFullStep, float* dst, int32_t dstStep, uint32_t rows, uint32_t cols,
                            const float* rowMap, const float* colMap, const float* weights, float floor) {
  for (uint32_t row = 0; row < rows; ++row)
    for (uint32_t col = 0; col < cols; ++col) {
      const float v = rowMap[row], u = colMap[col];
      // The window starts one sample before the floor: v = 5.3 reads grid rows 4 to 7.
      const int32_t i0 = int32_t(std::floor(v)) - 1, j0 = int32_t(std::floor(u)) - 1;
      // Phase 9 for a fraction of 0.3. A tiny negative position can have a fraction that rounds to
      // 1, and the cap keeps that inside the 32 phases.
      const int32_t pv = std::min(int32_t((v - std::floor(v)) * 32.0f), 31);
      const int32_t pu = std::min(int32_t((u - std::floor(u)) * 32.0f), 31);
      const float centre = logFull[int64_t(row) * logFullStep + col];
      float sum = 0.0f, weight = 0.0f;
      for (int32_t di = 0; di < 4; ++di)
        for (int32_t dj = 0; dj < 4; ++dj) {
          const int64_t at = int64_t(i0 + di) * maskStep + (j0 + dj);
          const float d = logGrid[at] - centre;
          const float t = std::max(0.0f, 1.0f - 0.05f * d * d);
          const float t2 = t * t;
          const float w = weights[pv * 4 + di] * weights[pu * 4 + dj] * std::max(t2 * t2, floor);
          sum += w * maskGrid[at];
          weight += w;
        }
      // No weight at all (a zero floor with every neighbour far off) takes
      // the pixel's own value rather than 0/0.
      dst[int64_t(row) * dstStep + col] = weight > 0.0f ? sum / weight : centre;
    }
}
