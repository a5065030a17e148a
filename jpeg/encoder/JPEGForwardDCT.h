// The encoder's integer forward transform and quantisation of one block.
#pragma once

#include <cstdint>

namespace NXJPEG::Impl {

struct QuantTableRecord {
  bool present = false;
  float values[64] = {};  // natural order; scaled for the transform after set-up
  int32_t reciprocals[64] = {};
  uint16_t zigzag[64] = {};  // the table as written, zigzag order
  // The reciprocals split for 16-bit lanes: the low 16 bits, and all ones
  // where bit 16 is set.
  uint16_t reciprocalLow[64] = {};
  int16_t reciprocalHigh[64] = {};

  // Fills the split form from the reciprocals, which are below 2^17 (table
  // entries of at least 1).
  void SplitReciprocals() {
    for (int k = 0; k < 64; ++k) {
      reciprocalLow[k] = uint16_t(reciprocals[k]);
      reciprocalHigh[k] = int16_t(reciprocals[k] >> 16 ? -1 : 0);
    }
  }
};

// Level-shifted samples with 8 fraction bits in natural order are replaced by
// their quantised coefficients, also in natural order: the coders walk the
// zigzag order themselves, which costs less than reordering every block.
void ForwardDCTQuantise(int16_t block[64], const QuantTableRecord& table);

// The same one sample at a time in 64-bit arithmetic: the form the vector
// code above must match.
void ForwardDCTQuantiseReference(int16_t block[64], const int32_t reciprocals[64]);

}  // namespace NXJPEG::Impl
