/*
 * Evaluates the noise model and checks that a profile has a usable number of functions with usable
 * coefficients.
 */
#include "dng/foundation/dng_noise_profile.h"

#include <cmath>

#include "dng/foundation/dng_exception.h"

// With scale 0.16 and offset 0.01, x = 0.5 gives sqrt(0.09) = 0.3.
real64 dng_noise_function::Evaluate(real64 x) const { return std::sqrt(fScale * x + fOffset); }

const dng_noise_function& dng_noise_profile::NoiseFunction(uint32 plane) const {
  if (fNoiseFunctions.size() == 1) return fNoiseFunctions.front();
  // An empty profile also ends here, for any plane.
  if (plane >= fNoiseFunctions.size()) dng_throw_program_error("Bad plane index argument for NoiseFunction ().");
  return fNoiseFunctions[plane];
}

bool dng_noise_profile::IsValid() const {
  if (fNoiseFunctions.empty() || fNoiseFunctions.size() > kMaxFunctions) return false;
  for (const dng_noise_function& f : fNoiseFunctions) {
    // Written as negated comparisons because every comparison with NaN is false.
    if (!(f.Scale() > 0.0) || !(f.Offset() >= 0.0)) return false;
  }
  return true;
}

bool dng_noise_profile::IsValidForColorChannels(uint32 colorChannels) const {
  return (FunctionCount() == 1 || FunctionCount() == colorChannels) && IsValid();
}

bool dng_noise_profile::operator==(const dng_noise_profile& other) const {
  if (fNoiseFunctions.size() != other.fNoiseFunctions.size()) return false;
  for (size_t i = 0; i < fNoiseFunctions.size(); ++i) {
    // Compares exactly and in plane order, so a NaN coefficient makes a profile unequal even to
    // itself.
    if (fNoiseFunctions[i].Scale() != other.fNoiseFunctions[i].Scale() ||
        fNoiseFunctions[i].Offset() != other.fNoiseFunctions[i].Offset()) {
      return false;
    }
  }
  return true;
}
