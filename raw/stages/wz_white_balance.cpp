/*
 * Converts between white chromaticities and the whole numbers that settings store, in absolute or
 * incremental form. The slider and incremental formulas come in inverse pairs, so a change to one
 * side must be matched in the other. Quantising sends a white to settings and back, and absolute
 * temperatures also pass through a slider step. Preset whites are looked up by mode and quantised
 * the same way.
 */
#include "raw/stages/wz_white_balance.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "dng/foundation/dng_temperature.h"

namespace {

// Both tint conversions use this as offset and as curvature, which makes the ends come out at
// exactly -150 and 150.
constexpr real64 kTintAtZero = 9.562965;

// The position in this list is the mode number, so the order must not change.
const char* const kModeNames[] = {"As Shot",  "Auto",        "Daylight", "Cloudy", "Shade",
                                  "Tungsten", "Fluorescent", "Flash",    "Custom"};

// Starts at kDaylight and runs to kFlash in the order of kModeNames.
constexpr dng_xy_coordinate kPresetWhite[] = {
    {0.3324, 0.3474}, {0.3127, 0.329}, {0.299, 0.3149}, {0.4476, 0.4074}, {0.3956, 0.4013}, {0.3324, 0.3408},
};
constexpr int32 kDaylight = 2, kFlash = 7;

int32 Round(real64 x) { return int32(std::round(x)); }

dng_xy_coordinate ToXY(real64 temperature, real64 tint) {
  dng_temperature_tint tt;
  tt.SetTemperature(temperature);
  tt.SetTint(tint);
  return tt.ToXY();
}

}  // namespace

int32 wz_white_balance_from_name(const char* name) {
  if (!name) return kWZNoWhiteBalanceMode;
  for (int32 i = 0; i < int32(std::size(kModeNames)); ++i)
    if (strcasecmp(name, kModeNames[i]) == 0) return i;
  return kWZNoWhiteBalanceMode;
}

int32 wz_white_balance_from_string(const dng_utf8_string& name) {
  return wz_white_balance_from_name(name.IsEmpty() ? nullptr : name.Get());
}

// Each offset is the position where the previous segment ends: (7900 - 2000) / 50 = 118, then 139
// and 167. Temperatures outside the range stop at 0 or 200.
real64 wz_temperature_to_slider(real64 t) {
  if (t <= 2000.0) return 0.0;
  if (t <= 7900.0) return (t - 2000.0) / 50.0;
  if (t <= 10000.0) return (t - 7900.0) / 100.0 + 118.0;
  if (t <= 17000.0) return (t - 10000.0) / 250.0 + 139.0;
  if (t <= 50000.0) return (t - 17000.0) / 1000.0 + 167.0;
  return 200.0;
}

real64 wz_slider_to_temperature(real64 p) {
  if (p <= 118.0) return p * 50.0 + 2000.0;
  if (p <= 139.0) return (p - 118.0) * 100.0 + 7900.0;
  if (p <= 167.0) return (p - 139.0) * 250.0 + 10000.0;
  // Measured back from the top end: position 167 gives 17000, meeting the segment before.
  // Positions are not clamped here, so 201 gives 51000.
  return (p - 200.0) * 1000.0 + 50000.0;
}

// Rounding to whole kelvins first can change the step: 5524.6 becomes 5525, position 70.5 and step
// 71, where the unrounded value would give 70.
int32 wz_temperature_slider_step(real64 t) { return Round(wz_temperature_to_slider(std::round(t))); }

real64 wz_incremental_to_temperature(real64 value) {
  const real64 a = std::clamp(value / 100.0, -1.0, 1.0);
  // The divisor is 25, 10 and 1 at a = -1, 0 and 1, giving 2000, 5000 and 50000 K.
  return 50000.0 / (a * (3.0 * a - 12.0) + 10.0);
}

real64 wz_temperature_to_incremental(real64 t) {
  const real64 q = std::clamp(50000.0 / t, 1.0, 25.0);
  // Solves 3a^2 - 12a + 10 = q for the smaller root, the one within -1..1. With q held to 1..25
  // the square root runs from 6 to 18 and never sees a negative number.
  return std::clamp(100.0 * (12.0 - std::sqrt(144.0 - 12.0 * (10.0 - q))) / 6.0, -100.0, 100.0);
}

real64 wz_incremental_to_tint(real64 value) {
  const real64 a = std::clamp(value / 100.0, -1.0, 1.0);
  // Makes the slider finer near 0: a value of 50 gives c = 0.375 and a tint of about 64.5.
  const real64 c = a * (std::fabs(a) + 1.0) / 2.0;
  return c * (150.0 - kTintAtZero * c) + kTintAtZero;
}

real64 wz_tint_to_incremental(real64 tint) {
  const real64 k = kTintAtZero;
  // Undoes the quadratic in c first; the branches below then undo its easing by sign, so c = 0.375
  // returns 50.
  const real64 c = (std::sqrt(22500.0 - (k - std::clamp(tint, -150.0, 150.0)) * (-4.0 * k)) - 150.0) / (-2.0 * k);
  if (c > 0.0) return (std::sqrt(8.0 * c + 1.0) - 1.0) * 50.0;
  if (c < 0.0) return (std::sqrt(1.0 - 8.0 * c) - 1.0) * -50.0;
  return 0.0;
}

void wz_white_xy_to_settings(const dng_xy_coordinate& white, bool incremental, int32& temperature, int32& tint) {
  // A white point that is no chromaticity (not finite, or off the positive
  // quadrant) says nothing about the light: it reads as D50, which the
  // incremental form holds as 0, 0.
  const bool usable = std::isfinite(white.x) && std::isfinite(white.y) && white.x > 0.0 && white.y > 0.0;
  dng_temperature_tint tt(usable ? white : dng_xy_coordinate_D50());
  if (!std::isfinite(tt.Temperature()) || !std::isfinite(tt.Tint())) tt = dng_temperature_tint(dng_xy_coordinate_D50());
  if (incremental && !usable) {
    temperature = tint = 0;
    return;
  }
  const real64 t = std::clamp(tt.Temperature(), 2000.0, 50000.0);
  const real64 u = std::clamp(tt.Tint(), -150.0, 150.0);
  temperature = Round(incremental ? wz_temperature_to_incremental(t) : t);
  tint = Round(incremental ? wz_tint_to_incremental(u) : u);
}

dng_xy_coordinate wz_settings_to_white_xy(int32 temperature, int32 tint, bool incremental) {
  if (incremental) {
    const int32 a = std::clamp(temperature, -100, 100), b = std::clamp(tint, -100, 100);
    // Returns the constant itself, as a trip through temperature and tint need not reproduce it
    // exactly.
    if (a == 0 && b == 0) return dng_xy_coordinate_D50();
    return ToXY(wz_incremental_to_temperature(a), wz_incremental_to_tint(b));
  }
  return ToXY(std::clamp(temperature, 2000, 50000), std::clamp(tint, -150, 150));
}

dng_xy_coordinate wz_quantize_white_xy(const dng_xy_coordinate& white, bool incremental) {
  int32 a = 0, b = 0;
  wz_white_xy_to_settings(white, incremental, a, b);
  // 5523 K lies at position 70.46, so it snaps to step 70 and 5500 K. Tint keeps its whole units.
  if (!incremental) a = Round(wz_slider_to_temperature(wz_temperature_slider_step(a)));
  return wz_settings_to_white_xy(a, b, incremental);
}

dng_xy_coordinate wz_temperature_tint_to_xy(real64 temperature, real64 tint) {
  return wz_quantize_white_xy(ToXY(temperature, tint), false);
}

dng_xy_coordinate wz_preset_white_xy(int32 mode) {
  return mode >= kDaylight && mode <= kFlash ? kPresetWhite[mode - kDaylight] : dng_xy_coordinate();
}

// A mode without a preset passes (0, 0), which the settings conversion reads as D50, so the result
// is the quantised D50.
dng_xy_coordinate wz_illuminant_white_xy(int32 mode) { return wz_quantize_white_xy(wz_preset_white_xy(mode), false); }

dng_xy_coordinate wz_d55_white_xy() { return wz_illuminant_white_xy(kDaylight); }
