/*
 * Samples a curve into a table, either at each index or by recursive halving that fills nearly
 * straight stretches linearly, and expands that table to 16 bits. Initialize must come before
 * Expand16, which reads the table unchecked.
 */
#include "dng/foundation/dng_1d_table.h"

#include <cmath>

#include "dng/foundation/dng_1d_function.h"
#include "dng/foundation/dng_utils.h"

void dng_1d_table::SubDivide(const dng_1d_function& function, uint32 lower, uint32 upper, real32 maxDelta) {
  const uint32 range = upper - lower;
  // Both end samples must already be set, since they decide the split and anchor the linear fill.
  const bool subDivide = range > 16 || std::fabs(fTable[upper] - fTable[lower]) > maxDelta;
  if (subDivide) {
    const uint32 middle = (lower + upper) >> 1;
    fTable[middle] = static_cast<real32>(function.Evaluate(static_cast<real64>(middle) / kTableSize));
    // At a range of 2 the middle was the only index inside, so nothing is left to fill.
    if (range > 2) {
      SubDivide(function, lower, middle, maxDelta);
      SubDivide(function, middle, upper, maxDelta);
    }
  } else {
    const real32 step = (fTable[upper] - fTable[lower]) / static_cast<real32>(range);
    for (uint32 j = lower + 1; j < upper; ++j) fTable[j] = fTable[j - 1] + step;
  }
}

void dng_1d_table::Initialize(dng_memory_allocator& allocator, const dng_1d_function& function, bool subSample) {
  fBuffer = allocator.Allocate((kTableSize + 2) * sizeof(real32));
  fTable = fBuffer->Buffer_T<real32>();
  if (!subSample) {
    for (uint32 j = 0; j <= kTableSize; ++j) {
      fTable[j] = static_cast<real32>(function.Evaluate(static_cast<real64>(j) / kTableSize));
    }
  } else {
    fTable[0] = static_cast<real32>(function.Evaluate(0.0));
    fTable[kTableSize] = static_cast<real32>(function.Evaluate(1.0));
    // The tolerance grows with the curve's rise: a rise of 4 gives 1/64, a rise of 1 or less
    // 1/256.
    const real32 maxDelta = dng_max_real32(std::fabs(fTable[kTableSize] - fTable[0]), 1.0f) / 256.0f;
    SubDivide(function, 0, kTableSize, maxDelta);
  }
  // Expand16 also reads this sample, when it advances after its last entry.
  fTable[kTableSize + 1] = fTable[kTableSize];
}

void dng_1d_table::Expand16(uint16* table16) const {
  const real64 step = static_cast<real64>(kTableSize) / 65535.0;
  real64 y0 = fTable[0];
  real64 y1 = fTable[1];
  uint32 index = 1;
  real64 fract = 0.0;
  for (uint32 j = 0; j < 0x10000; ++j) {
    table16[j] = static_cast<uint16>(dng_truncate_saturated<int64>(y0 * 65535.0 + 0.5 + (y1 - y0) * 65535.0 * fract));
    fract += step;
    if (fract > 1.0) {
      index += 1;
      fract -= 1.0;
      y0 = y1;
      y1 = fTable[index];
    }
  }
}
