// The raw-noise flattening curve: a map of linear raw values onto 0..1 under
// which the sensor's noise has the same spread everywhere, so that filters
// can use one threshold over the whole range; and the engine's logarithmic
// encoding as curves.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_noise_profile.h"

class dng_negative;

// F(x) = (g(x) - g(0)) k with g the variance-stabilising transform of
// variance scale x + offset (g(x) = 2 sqrt(scale x + offset) / scale) and
// k = 1 / (g(1) - g(0)).
class wz_noise_flatten_function : public dng_1d_function {
 public:
  explicit wz_noise_flatten_function(const dng_noise_function& noise);

  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;

  real64 Normalization() const { return fK; }
  const dng_noise_function& Noise() const { return fNoise; }

 private:
  real64 Stabilize(real64 x) const;

  dng_noise_function fNoise;
  real64 fG0 = 0.0;
  real64 fK = 1.0;
};

struct wz_noise_flatten_result {
  std::unique_ptr<wz_noise_flatten_function> fCurve;  // null without a usable noise function
  std::vector<dng_noise_function> fNoiseFunctions;
  uint32 fChosen = 0;
  bool fSynthesized = false;
  bool fHasProfile = false;
};

// From the negative's noise profile: the function with the largest k is
// chosen. A negative without a usable profile gets none (and is reported as
// synthesised, so callers leave noise-dependent steps out).
wz_noise_flatten_result wz_flatten_raw_noise_curve(const dng_negative* negative, real64 scale = 1.0);

class wz_function_log_encode : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;
};

class wz_function_log_decode : public dng_1d_function {
 public:
  real64 Evaluate(real64 x) const override;
  real64 EvaluateInverse(real64 y) const override;
};
