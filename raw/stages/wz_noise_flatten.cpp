/*
 * Turns a negative's noise profile into a curve that evens out the noise, and wraps the
 * logarithmic encoding and its inverse as curve objects. The search scales each noise function,
 * builds a trial curve for each usable one and compares their normalisations. Evaluation goes
 * through Stabilize, whose value at 0 and span up to 1 are fixed on construction.
 */
#include "raw/stages/wz_noise_flatten.h"

#include <algorithm>
#include <cmath>

#include "dng/files/dng_negative.h"
#include "raw/simd/wz_encodings.h"

namespace {

bool Usable(const dng_noise_function& f) {
  // With scale and offset both 0, Stabilize would divide by the root of 0.
  return std::isfinite(f.Scale()) && std::isfinite(f.Offset()) && f.Scale() >= 0.0 && f.Offset() >= 0.0 &&
         (f.Scale() > 0.0 || f.Offset() > 0.0);
}

}  // namespace

wz_noise_flatten_function::wz_noise_flatten_function(const dng_noise_function& noise) : fNoise(noise) {
  fG0 = Stabilize(0.0);
  const real64 span = Stabilize(1.0) - fG0;
  fK = span > 0.0 ? 1.0 / span : 1.0;
}

real64 wz_noise_flatten_function::Stabilize(real64 x) const {
  const real64 s = fNoise.Scale(), o = fNoise.Offset();
  // Noise without a signal-dependent part needs only a straight line, and the general form would
  // divide by a scale of 0.
  if (s <= 0.0) return x / std::sqrt(o);
  return 2.0 * std::sqrt(std::max(s * x + o, 0.0)) / s;
}

real64 wz_noise_flatten_function::Evaluate(real64 x) const { return (Stabilize(x) - fG0) * fK; }

real64 wz_noise_flatten_function::EvaluateInverse(real64 y) const {
  const real64 g = y / fK + fG0;
  const real64 s = fNoise.Scale(), o = fNoise.Offset();
  if (s <= 0.0) return g * std::sqrt(o);
  // Solves g = 2 sqrt(s x + o) / s for x. With s = 0.01 and o = 0, 0.25 maps to 0.5; back again, g
  // is 10, root 0.05 and x 0.0025 / 0.01 = 0.25.
  const real64 root = g * s * 0.5;
  return (root * root - o) / s;
}

wz_noise_flatten_result wz_flatten_raw_noise_curve(const dng_negative* negative, real64 scale) {
  wz_noise_flatten_result result;
  result.fSynthesized = true;
  if (!negative) return result;
  for (uint32 i = 0; i < negative->NoiseProfile().FunctionCount(); ++i) {
    const dng_noise_function& f = negative->NoiseProfile().NoiseFunction(i);
    // Both terms are variances, so a factor of 2 on the noise multiplies them by 4.
    result.fNoiseFunctions.emplace_back(f.Scale() * scale * scale, f.Offset() * scale * scale);
  }
  real64 best = -1.0;
  for (uint32 i = 0; i < result.fNoiseFunctions.size(); ++i) {
    if (!Usable(result.fNoiseFunctions[i])) continue;
    const wz_noise_flatten_function candidate(result.fNoiseFunctions[i]);
    // The strict comparison keeps the earlier function on a tie.
    if (candidate.Normalization() > best) {
      best = candidate.Normalization();
      result.fChosen = i;
    }
  }
  if (best < 0.0) return result;
  result.fHasProfile = true;
  result.fSynthesized = false;
  result.fCurve = std::make_unique<wz_noise_flatten_function>(result.fNoiseFunctions[result.fChosen]);
  return result;
}

real64 wz_function_log_encode::Evaluate(real64 x) const { return log_encode_unit(x); }
real64 wz_function_log_encode::EvaluateInverse(real64 y) const { return log_decode_unit(y); }
real64 wz_function_log_decode::Evaluate(real64 x) const { return log_decode_unit(x); }
real64 wz_function_log_decode::EvaluateInverse(real64 y) const { return log_encode_unit(y); }
