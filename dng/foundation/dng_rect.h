// Rectangles with exclusive bottom and right edges.
#pragma once

#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_types.h"

class dng_int_rect {
 public:
  int32 t = 0;
  int32 l = 0;
  int32 b = 0;
  int32 r = 0;

  constexpr dng_int_rect() = default;
  constexpr dng_int_rect(int32 top, int32 left, int32 bottom, int32 right) : t(top), l(left), b(bottom), r(right) {}

  // Computed in 64 bits: the extent of any pair of 32-bit edges fits 32
  // unsigned bits, where a 32-bit subtraction could overflow.
  constexpr uint32 Width() const { return r > l ? static_cast<uint32>(int64(r) - int64(l)) : 0u; }
  constexpr uint32 Height() const { return b > t ? static_cast<uint32>(int64(b) - int64(t)) : 0u; }
  constexpr dng_int_point Size() const {
    return dng_int_point(static_cast<int32>(Height()), static_cast<int32>(Width()));
  }

  constexpr bool IsEmpty() const { return t >= b || l >= r; }
  constexpr bool NotEmpty() const { return !IsEmpty(); }

  // The length of the diagonal; an inverted side counts as 0.
  real64 Diagonal() const;

  constexpr dng_int_point TopLeft() const { return dng_int_point(t, l); }

  constexpr bool operator==(const dng_int_rect& o) const { return t == o.t && l == o.l && b == o.b && r == o.r; }
  constexpr bool operator!=(const dng_int_rect& o) const { return !(*this == o); }

  constexpr dng_int_rect operator+(const dng_int_point& p) const {
    return dng_int_rect(t + p.v, l + p.h, b + p.v, r + p.h);
  }
};

dng_int_rect dng_int_rect_minus_point(const dng_int_rect& rect, const dng_int_point& point);

// An empty intersection is all zero, whatever the edges were.
dng_int_rect dng_int_rect_intersection(const dng_int_rect& a, const dng_int_rect& b);
dng_int_rect dng_int_rect_union(const dng_int_rect& a, const dng_int_rect& b);

class dng_real_rect {
 public:
  real64 t = 0.0;
  real64 l = 0.0;
  real64 b = 0.0;
  real64 r = 0.0;

  constexpr dng_real_rect() = default;
  constexpr dng_real_rect(real64 top, real64 left, real64 bottom, real64 right)
      : t(top), l(left), b(bottom), r(right) {}

  constexpr bool IsEmpty() const { return b <= t || r <= l; }
  constexpr bool NotEmpty() const { return !IsEmpty(); }
  constexpr bool operator==(const dng_real_rect& o) const { return t == o.t && l == o.l && b == o.b && r == o.r; }
  constexpr bool operator!=(const dng_real_rect& o) const { return !(*this == o); }
};

// The largest distance from the point to a corner of the rectangle.
real64 dng_max_corner_distance(const dng_real_rect& rect, const dng_point_real64& point);
