// Huffman tables of the decoder: canonical codes per length and a 9-bit
// look-ahead table that resolves short codes (and short AC codes together
// with their magnitude bits) in one step.
#pragma once

#include <cstdint>

namespace NXJPEG::Impl {

// Bits the look-ahead table resolves at once.
inline constexpr int kLookBits = 9;
// Length byte of a look-ahead entry that no code of kLookBits or less matches.
inline constexpr int8_t kLookMiss = 127;

struct HuffLook {
  int16_t value;     // combined AC entries: the coefficient already decoded
  uint8_t symbol;    // the code's symbol
  int8_t length;     // code length, or kLookMiss
  uint8_t combined;  // AC: code length plus magnitude bits when both fit in kLookBits, else 0
  uint8_t run;       // AC: the zero run of a combined entry
};

struct HuffmanTable {
  bool defined = false;
  uint8_t counts[17] = {};
  int32_t maxCode[18];      // last code of each length, -1 when none
  int32_t valueOffset[17];  // index of a length's first symbol minus its first code
  uint8_t symbols[256] = {};
  int minLength = 0;
  int maxLength = 0;
  HuffLook look[1 << kLookBits];

  HuffmanTable() { Clear(); }
  void Clear();
  // Builds from the 16 counts and their symbols; returns 0 or a result code.
  int32_t Build(const uint8_t counts16[16], const uint8_t* symbolList, bool ac);
};

}  // namespace NXJPEG::Impl
