// Sensor noise as a function of signal level: for a normalised signal x the
// noise standard deviation is sqrt(scale x + offset), for all planes or per
// colour plane.
#pragma once

#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_types.h"

class dng_noise_function : public dng_1d_function {
 public:
  dng_noise_function() = default;
  dng_noise_function(real64 scale, real64 offset) : fScale(scale), fOffset(offset) {}

  real64 Evaluate(real64 x) const override;

  real64 Scale() const { return fScale; }
  real64 Offset() const { return fOffset; }
  void SetScale(real64 scale) { fScale = scale; }
  void SetOffset(real64 offset) { fOffset = offset; }

 private:
  real64 fScale = 0.0;
  real64 fOffset = 0.0;
};

class dng_noise_profile {
 public:
  static constexpr uint32 kMaxFunctions = 4;

  dng_noise_profile() = default;
  explicit dng_noise_profile(const std::vector<dng_noise_function>& functions) : fNoiseFunctions(functions) {}

  uint32 FunctionCount() const { return static_cast<uint32>(fNoiseFunctions.size()); }

  // The single function serves every plane; otherwise the plane's own, and
  // a plane past the count is a program error.
  const dng_noise_function& NoiseFunction(uint32 plane) const;

  // 1 to 4 functions, each with scale > 0 and offset >= 0 (NaN fails).
  bool IsValid() const;

  // Valid, with one function or one per colour channel. The negative's
  // form asks this with its colour channel count.
  bool IsValidForColorChannels(uint32 colorChannels) const;

  bool operator==(const dng_noise_profile& other) const;

 private:
  std::vector<dng_noise_function> fNoiseFunctions;
};
