// Camera sensor formats by index: the physical sizes that turn an image's
// pixel diagonal into pixels per millimetre when lens profiles are matched.
#pragma once

#include "dng/foundation/dng_types.h"

inline constexpr int32 kWZSensorFormatCount = 48;

struct wz_sensor_format {
  int32 fIndex = 0;
  real64 fWidth = 0.0;   // mm
  real64 fHeight = 0.0;  // mm
  real64 fDiagonal = 0.0;
  real64 fArea = 0.0;        // mm²
  real64 fCropFactor = 0.0;  // against 36 x 24 mm; 0 for a diagonal that is not positive
  const char* fName = "";

  // Program error "Bad sensor format." for an index outside 0..47, "Bad
  // sensor dimensions." unless both sides are positive.
  wz_sensor_format(int32 index, real64 width, real64 height, const char* name);
};

// Program error "Bad sensor format." for an index outside 0..47.
const wz_sensor_format& wz_sensor_format_get(int32 index);
