// The fill-light gain curve: at an sRGB-encoded local brightness, the gain
// that lifts the shadows by the amount and, with recovery stops, pulls the
// highlights back.
#pragma once

#include <vector>

#include "dng/foundation/dng_1d_function.h"

class wz_fill_light_function : public dng_1d_function {
 public:
  // amount as a fraction (FillLight / 100); exposure is carried for the
  // callers' records and not used; recovery in stops.
  wz_fill_light_function(real64 amount, real64 exposure, real64 recovery);

  real64 Evaluate(real64 x) const override;

 private:
  real64 fAmount4;
  real64 fToe;
  real64 fRecovery;
};

class wz_params;

// Whether a legacy render needs a fill-light stage: FillLight, exposure or
// recovery stops above 0, or local exposure corrections.
bool WantsFillLight(const wz_params& params, real64 exposure, real64 recovery);

// The 16-bit form of the gain: table[u] = gain(u / 65535) in units of
// 2^-shift, the largest shift up to 15 that keeps every gain within 16 bits.
struct wz_fill_light_gains16 {
  uint32 fShift = 15;
  std::vector<uint16> fTable;
};
wz_fill_light_gains16 MakeFillLightGains16(const dng_1d_function& gain);
// The float form, table[u] = gain(u / 65535).
std::vector<real32> MakeFillLightGains32(const dng_1d_function& gain);

// Signed 16-bit samples of count pixels in planes planeStep apart, each
// times its pixel's gain (already mapped through the 16-bit table),
// rounded and held at white.
void ApplyFillLightGains16(int16* samples, uint32 count, uint32 planes, int32 planeStep, const uint16* gains,
                           uint32 shift);
