// White balance between the settings' integer values and a white
// chromaticity: mode names, the temperature slider's steps, the incremental
// form of rendered sources (-100..100 for temperature and tint) and the
// white points of the preset modes.
#pragma once

#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_xy_coordinate.h"

// Modes 0..8 by their settings names, compared without regard to ASCII
// case; 10 (no mode) for no text or an unknown name.
inline constexpr int32 kWZNoWhiteBalanceMode = 10;
int32 wz_white_balance_from_name(const char* name);
int32 wz_white_balance_from_string(const dng_utf8_string& name);

// Slider positions 0..200: 50 K steps up to 7900 K, then 100 K up to
// 10000 K, 250 K up to 17000 K and 1000 K up to 50000 K.
real64 wz_temperature_to_slider(real64 temperature);
real64 wz_slider_to_temperature(real64 position);
int32 wz_temperature_slider_step(real64 temperature);

// -100..100 to 2000..50000 K (5000 K at 0) and -150..150 tint (9.562965 at 0).
real64 wz_incremental_to_temperature(real64 value);
real64 wz_temperature_to_incremental(real64 temperature);
real64 wz_incremental_to_tint(real64 value);
real64 wz_tint_to_incremental(real64 tint);

// The settings' temperature and tint of a white (absolute or incremental),
// rounded half away from zero, and back. Incremental (0, 0) is exactly D50.
void wz_white_xy_to_settings(const dng_xy_coordinate& white, bool incremental, int32& temperature, int32& tint);
dng_xy_coordinate wz_settings_to_white_xy(int32 temperature, int32 tint, bool incremental);
// The white the settings can hold: absolute temperatures on a slider step.
dng_xy_coordinate wz_quantize_white_xy(const dng_xy_coordinate& white, bool incremental);

dng_xy_coordinate wz_temperature_tint_to_xy(real64 temperature, real64 tint);
// The unquantised white of a preset mode (Daylight .. Flash); (0, 0) for others.
dng_xy_coordinate wz_preset_white_xy(int32 mode);
dng_xy_coordinate wz_illuminant_white_xy(int32 mode);
dng_xy_coordinate wz_d55_white_xy();
