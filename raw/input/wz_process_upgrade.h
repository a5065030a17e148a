// Settings of the 2003 (process 5.0) and 2010 (5.7) processes brought to
// the 2012 process (6.7): the older tone controls become Exposure2012,
// Contrast2012, Highlights2012, Shadows2012, Whites2012, Blacks2012 and
// Clarity2012, the point curve is carried into the 2012 tone model, and each
// local correction gets its 2012 amounts. There is no conversion towards
// the older processes: asking for one only rewrites the version.
#pragma once

#include <cstdint>

class wz_adjust_params;
class wz_negative;

// The value lies within the parameter's range, both ends included; the
// unset value lies below every range.
bool wz_adjust_param_is_set(const wz_adjust_params& settings, int32_t index);

void wz_set_process_version_2010(wz_adjust_params& settings);

// Writes the 2012 values from the older ones that are set; the version is
// left alone. The negative (may be null) tells raw from rendered defaults;
// without one, `raw` does.
void wz_convert_settings_to_2012(const wz_negative* negative, wz_adjust_params& settings, bool raw);

// Converts settings of process 5.0 or 5.7 (an unknown version counts as
// 5.0), then stamps 6.7.
void wz_upgrade_settings_to_2012(const wz_negative* negative, wz_adjust_params& settings, bool raw);

// To the target process: an unknown target (0xFFFFFFFF) changes nothing;
// 5.0 and 5.7 only rewrite the version; 6.7 upgrades; the latest
// (0x7FFFFFFF) upgrades and then stamps 0x7FFFFFFF.
void wz_set_process_version(wz_adjust_params& settings, uint32_t target, const wz_negative* negative, bool raw);

// The defaults manager's last step: to the current process, 6.7.
void wz_upgrade_to_current_process_version(wz_adjust_params& settings, const wz_negative* negative, bool raw);
