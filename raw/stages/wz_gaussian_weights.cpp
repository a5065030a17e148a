/*
 * Integrates a Gaussian sampled ten times per pixel over each tap, rounds the side taps to 1/16384
 * and leaves the remainder to the centre.
 */
#include "raw/stages/wz_gaussian_weights.h"

#include <cmath>

uint32 GaussianTapWeights(real32* weights, uint32 radius, real64 width) {
  for (uint32 k = 0; k <= radius; ++k) weights[k] = 0.0f;
  if (!(width > 0.0)) {
    weights[0] = 1.0f;
    return 0;
  }
  auto g = [width](real64 t) { return std::exp(-(t / (10.0 * width)) * (t / (10.0 * width))); };
  real64 area = 0.0;
  for (uint32 i = 1; i <= 10 * radius; ++i) area += g(i);
  area = 1.0 + 2.0 * area;
  int32 fixed[64] = {};
  int32 outer = 0;
  uint32 last = 0;
  for (uint32 k = 1; k <= radius && k < 64; ++k) {
    real64 sum = 0.0;
    // Trapezoid rule over the tap's unit interval: tap 1 adds samples 5 to 15, the two end ones at
    // half weight.
    for (uint32 s = 0; s <= 10; ++s) sum += (s == 0 || s == 10 ? 0.5 : 1.0) * g(10.0 * k - 5.0 + s);
    fixed[k] = int32(std::lround(16384.0 / area * sum));
    outer += fixed[k];
    if (fixed[k] != 0) last = k;
  }
  fixed[0] = 16384 - 2 * outer;
  for (uint32 k = 0; k <= radius && k < 64; ++k) weights[k] = real32(fixed[k]) / 16384.0f;
  return last;
}
