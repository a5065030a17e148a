// A curve sampled at 4096 intervals of 0..1 into single-precision values
// and evaluated by linear interpolation.
#pragma once

#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_types.h"

class dng_1d_function;

class dng_1d_table {
 public:
  static constexpr uint32 kTableBits = 12;
  static constexpr uint32 kTableSize = 1u << kTableBits;

  dng_1d_table() = default;
  virtual ~dng_1d_table() = default;
  dng_1d_table(const dng_1d_table&) = delete;
  dng_1d_table& operator=(const dng_1d_table&) = delete;

  // With subsampling the function is evaluated only where the curve bends
  // away from a straight line (and at every 16th index).
  void Initialize(dng_memory_allocator& allocator, const dng_1d_function& function, bool subSample = false);

  bool IsEmpty() const { return fTable == nullptr; }

  // Inputs outside 0..1 (and NaN, as 0) are clamped: callers hand in
  // unclipped values, which must not read past the table. A guard sample
  // makes x = 1 read inside it.
  real32 Interpolate(real32 x) const {
    x = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    const real32 y = x * static_cast<real32>(kTableSize);
    const int32 index = static_cast<int32>(y);
    const real32 fract = y - static_cast<real32>(index);
    return fTable[index] * (1.0f - fract) + fTable[index + 1] * fract;
  }

  // A 65536-entry 16-bit form of the curve.
  void Expand16(uint16* table16) const;

  const real32* Table() const { return fTable; }

 private:
  void SubDivide(const dng_1d_function& function, uint32 lower, uint32 upper, real32 maxDelta);

  std::unique_ptr<dng_memory_block> fBuffer;
  real32* fTable = nullptr;
};
