// TIFF RATIONAL and SRATIONAL values.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_unsigned_rational {
 public:
  uint32 n = 0;
  uint32 d = 0;

  constexpr dng_unsigned_rational() = default;
  constexpr dng_unsigned_rational(uint32 numerator, uint32 denominator) : n(numerator), d(denominator) {}

  // 0 when the denominator is 0.
  real64 AsReal64() const { return d ? static_cast<real64>(n) / static_cast<real64>(d) : 0.0; }

  // A denominator of 0 is chosen from the magnitude of x so that large values
  // keep their integer part and small ones their precision.
  void SetReal64(real64 x, uint32 denominator = 0);

  void ReduceByFactor(uint32 factor);

  constexpr bool operator==(const dng_unsigned_rational& o) const { return n == o.n && d == o.d; }
  constexpr bool operator!=(const dng_unsigned_rational& o) const { return !(*this == o); }
};

class dng_signed_rational {
 public:
  int32 n = 0;
  int32 d = 0;

  constexpr dng_signed_rational() = default;
  constexpr dng_signed_rational(int32 numerator, int32 denominator) : n(numerator), d(denominator) {}

  real64 AsReal64() const { return d ? static_cast<real64>(n) / static_cast<real64>(d) : 0.0; }

  void SetReal64(real64 x, int32 denominator = 0);

  void ReduceByFactor(int32 factor);

  constexpr bool operator==(const dng_signed_rational& o) const { return n == o.n && d == o.d; }
  constexpr bool operator!=(const dng_signed_rational& o) const { return !(*this == o); }
};
