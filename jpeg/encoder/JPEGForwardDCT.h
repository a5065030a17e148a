// The encoder's integer forward transform and quantisation of one block.
#pragma once

#include <cstdint>

namespace NXJPEG::Impl {

struct QuantTableRecord {
  bool present = false;
  float values[64] = {};  // natural order; scaled for the transform after set-up
  int32_t reciprocals[64] = {};
  uint16_t zigzag[64] = {};  // the table as written, zigzag order
};

// Level-shifted samples with 8 fraction bits in natural order are replaced by
// their quantised coefficients in zigzag order. Reciprocals are those of
// tables with entries of at least 1 (below 2^17).
void ForwardDCTQuantise(int16_t block[64], const int32_t reciprocals[64]);

// The same one sample at a time in 64-bit arithmetic: the form the vector
// code above must match.
void ForwardDCTQuantiseReference(int16_t block[64], const int32_t reciprocals[64]);

}  // namespace NXJPEG::Impl
