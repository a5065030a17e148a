// Small numeric rules the whole DNG library shares: rounding, pinning,
// minimum and maximum with their tie rules, byte swapping and the clocks.
#pragma once

#include <cmath>
#include <limits>

#include "dng/foundation/dng_types.h"

// Truncation toward zero that saturates at the ends of T's range (and gives
// 0 for NaN): converting an out-of-range double is undefined behaviour.
template <typename T>
inline T dng_truncate_saturated(real64 x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<real64>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (x <= static_cast<real64>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return static_cast<T>(x);
}

// The most negative value stays itself, as two's complement has it.
inline int32 dng_abs_int32(int32 a) { return a < 0 ? static_cast<int32>(0u - static_cast<uint32>(a)) : a; }
inline real64 dng_abs_real64(real64 x) { return x < 0.0 ? -x : x; }
inline real32 dng_abs_real32(real32 x) { return x < 0.0f ? -x : x; }

// Ties (and NaN comparisons) give b.
inline real64 dng_min_real64(real64 a, real64 b) { return a < b ? a : b; }
inline real32 dng_min_real32(real32 a, real32 b) { return a < b ? a : b; }
inline real64 dng_max_real64(real64 a, real64 b) { return a > b ? a : b; }
inline real32 dng_max_real32(real32 a, real32 b) { return a > b ? a : b; }

inline int32 dng_max_int32(int32 a, int32 b) { return a > b ? a : b; }
inline uint32 dng_min_uint32(uint32 a, uint32 b) { return a < b ? a : b; }
inline uint32 dng_max_uint32(uint32 a, uint32 b) { return a > b ? a : b; }
inline uint64 max_uint64(uint64 a, uint64 b) { return a > b ? a : b; }

inline uint32 pin_uint32(uint32 minimum, uint32 x, uint32 maximum) {
  return dng_max_uint32(minimum, dng_min_uint32(x, maximum));
}
// The minimum wins when the bounds cross.
inline int32 dng_pin_int32(int32 minimum, int32 x, int32 maximum) {
  const int32 upper = x < maximum ? x : maximum;
  return minimum > upper ? minimum : upper;
}
inline real64 dng_pin_real64(real64 minimum, real64 x, real64 maximum) {
  return dng_max_real64(minimum, dng_min_real64(x, maximum));
}
inline real32 dng_pin_real32(real32 minimum, real32 x, real32 maximum) {
  return dng_max_real32(minimum, dng_min_real32(x, maximum));
}
inline real32 dng_pin_real32_unit(real32 x) { return dng_pin_real32(0.0f, x, 1.0f); }

// Half away from zero.
inline int32 dng_round_to_int32(real64 x) { return dng_truncate_saturated<int32>(x > 0.0 ? x + 0.5 : x - 0.5); }
inline uint32 dng_trunc_nonneg_to_uint32(real64 x) { return x < 0.0 ? 0u : dng_truncate_saturated<uint32>(x); }
inline uint32 dng_round_to_uint32(real64 x) { return x + 0.5 < 0.0 ? 0u : dng_truncate_saturated<uint32>(x + 0.5); }
inline uint32 dng_round_real32_to_uint32(real32 x) {
  return x + 0.5f < 0.0f ? 0u : dng_truncate_saturated<uint32>(static_cast<real64>(x + 0.5f));
}

// x times 2^32, half away from zero.
inline int64 dng_real64_to_fixed_32_32(real64 x) {
  const real64 scaled = x * 4294967296.0;
  return dng_truncate_saturated<int64>(scaled > 0.0 ? scaled + 0.5 : scaled - 0.5);
}

inline uint32 dng_swap_bytes32(uint32 a) {
  return (a << 24) | ((a << 8) & 0x00FF0000u) | ((a >> 8) & 0x0000FF00u) | (a >> 24);
}

// Seconds of the high-resolution counter, for timing work.
real64 dng_timer_seconds();
// Seconds of the millisecond tick count.
real64 dng_tick_seconds();
