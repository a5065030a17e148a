// Points are (v, h): vertical first, as everywhere in the DNG library.
#pragma once

#include "dng/foundation/dng_types.h"

// Holds a whole-number position. Both members share one type, so swapped arguments compile
// silently: (2, 5) means row 2, column 5.
class dng_int_point {
 public:
  int32 v = 0;
  int32 h = 0;

  constexpr dng_int_point() = default;
  constexpr dng_int_point(int32 vv, int32 hh) : v(vv), h(hh) {}

  constexpr bool operator==(const dng_int_point& other) const { return v == other.v && h == other.h; }
  constexpr bool operator!=(const dng_int_point& other) const { return !(*this == other); }
};

class dng_point_real64 {
 public:
  real64 v = 0.0;
  real64 h = 0.0;

  constexpr dng_point_real64() = default;
  constexpr dng_point_real64(real64 vv, real64 hh) : v(vv), h(hh) {}

  // Compares exactly, without a tolerance: a NaN coordinate makes a point unequal to itself, while
  // 0.0 equals -0.0.
  constexpr bool operator==(const dng_point_real64& other) const { return v == other.v && h == other.h; }
  constexpr bool operator!=(const dng_point_real64& other) const { return !(*this == other); }
};
