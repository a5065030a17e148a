// Sensor noise for noise reduction: per-camera ISO tables evaluated at a
// shot's ISO, the legacy variance-flattening curve, the stated and relative
// ISO of a negative, its built-in profile, and a noise function that carries
// its mean noise in the engine's logarithmic encoding.
#pragma once

#include <vector>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_noise_profile.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_types.h"

class dng_negative;
class wz_params;
struct wz_noise_profile_adjust;
class wz_negative;

// One row of a noise table: scale in units of 1/65535 of full scale, offset
// in units of 1/65535^2, one pair per plane.
struct wz_noise_data_entry {
  real64 fISO = 0.0;
  std::vector<real64> fScale;
  std::vector<real64> fOffset;

  wz_noise_data_entry() = default;
  wz_noise_data_entry(real64 iso, std::vector<real64> scale, std::vector<real64> offset)
      : fISO(iso), fScale(std::move(scale)), fOffset(std::move(offset)) {}
  // The entry at k times its ISO: scale times k, offset times k^2, as noise
  // grows with gain.
  static wz_noise_data_entry Scaled(const wz_noise_data_entry& e, real64 iso);
  // Between a and b (b's ISO above a's): scales linearly, offsets linearly
  // in their square roots; the ISO is clamped to the pair.
  static wz_noise_data_entry Interpolated(const wz_noise_data_entry& a, const wz_noise_data_entry& b, real64 iso);

  // In the DNG profile's units (fractions of full scale).
  dng_noise_profile ToNoiseProfile() const;
};

using wz_noise_table = std::vector<wz_noise_data_entry>;

// Rows of ISO, scale, offset; and of ISO and three scale-offset pairs.
void MakeNoiseTable1(wz_noise_table& table, const real64 (*rows)[3], uint32 count);
void MakeNoiseTable3(wz_noise_table& table, const real64 (*rows)[7], uint32 count);

// The table at an ISO: ISO 0 the first row as it is; below the first row or
// above the last that row scaled; between two rows their interpolation.
// Program error for an empty or unsorted table or a row of ISO 0 in use.
dng_noise_profile MakeNoiseProfileFromTable(const wz_noise_table& table, uint32 iso);

// The profile of a camera of no known noise: one function, 2 and 1000 in
// table units at ISO 100, at the given ISO.
dng_noise_profile MakeDefaultNoiseProfile(uint32 iso = 100);

// The legacy noise model sigma(x) = a + c sqrt(x) made flat: the integral
// of 1 / sigma, mapped so that 0 stays 0 and 1 stays 1.
class wz_flatten_noise_curve : public dng_1d_function {
 public:
  wz_flatten_noise_curve(real64 offsetSigma, real64 sqrtSigma);
  real64 Evaluate(real64 x) const override;

 private:
  real64 Integral(real64 x) const;

  real64 fOffsetSigma;
  real64 fSqrtSigma;
  real64 fBase = 0.0;
  real64 fNorm = 1.0;
};

// The ISO after a reader's shift in stops (half up, never negative).
uint32 AdjustISO(const wz_noise_profile_adjust& adjust, uint32 iso);
// The first EXIF ISO rating of a raw negative, else 100.
uint32 StatedISO(const dng_negative& negative);
// The stated ISO times the negative's baseline noise over the reference.
// Program error unless the reference is above 0.
uint32 GetRelativeStatedISO(const dng_negative& negative, real64 referenceBaselineNoise);
// sqrt(area of b / area of a); 1 when a is empty.
real64 ImageSizeRatio(const dng_int_point& a, const dng_int_point& b);

// The built-in per-camera profile of a model at an ISO, scaled by the
// reader's noise scale; empty when the model is not known or the scaled
// profile is not valid.
dng_noise_profile MakeTableNoiseProfile(const char* model, const wz_noise_profile_adjust& adjust, uint32 iso);
// Gives a raw negative without its own profile the built-in one of its
// model when that fits its colour channels; false otherwise. The negative
// readers call it after reading.
bool AssignBuiltInNoiseProfile(wz_negative& negative);

// The negative's own profile when it fits the negative, else the default
// profile at its ISO relative to the reference baseline noise, so that noise
// reduction always has a profile to work from.
dng_noise_profile ReferenceNoiseProfile(const dng_negative& negative, real64 referenceBaselineNoise);

// A noise function with its mean noise in the logarithmic encoding, worked
// out when it is made so that stage workers only read it.
class wz_cached_noise_function : public dng_noise_function {
 public:
  explicit wz_cached_noise_function(const dng_noise_function& noise);
  real64 MeanLogNoise() const { return fMeanLogNoise; }

 private:
  real64 fMeanLogNoise;
};

// The legacy wavelet noise reduction runs for unversioned and pre-5.7
// settings on full-resolution renders of negatives that are not previews.
bool UseWaveletNoiseReduction(bool fullResolution, const dng_negative& negative, const wz_params& params);
