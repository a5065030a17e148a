// The minimal-standard pseudo-random generator and its process-wide table
// of 16-bit values used for dithering.
#pragma once

#include "dng/foundation/dng_types.h"

// One step: 16807 x mod (2^31 - 1), for states 1 .. 2^31 - 2.
inline uint32 dng_random_next(uint32 x) {
  // Schrage's split keeps every intermediate inside 32 signed bits.
  const int32 state = static_cast<int32>(x);
  int32 next = 16807 * (state % 127773) - 2836 * (state / 127773);
  if (next < 0) next += 2147483647;
  return static_cast<uint32>(next);
}

class dng_random_table {
 public:
  static constexpr uint32 kCount = 16384;

  // Built on first use; safe when several threads ask first at once.
  static const uint16* Get();
};
