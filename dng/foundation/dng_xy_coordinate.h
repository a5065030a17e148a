// CIE 1931 xy chromaticity.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_xy_coordinate {
 public:
  real64 x = 0.0;
  real64 y = 0.0;

  constexpr dng_xy_coordinate() = default;
  constexpr dng_xy_coordinate(real64 xx, real64 yy) : x(xx), y(yy) {}

  constexpr bool operator==(const dng_xy_coordinate& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const dng_xy_coordinate& o) const { return !(*this == o); }
};

// The profile connection space white.
constexpr dng_xy_coordinate dng_xy_coordinate_D50() { return dng_xy_coordinate(0.3457, 0.3585); }
