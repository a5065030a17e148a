// Huffman tables of the encoder: symbol statistics, fixed lists and tables
// optimised from the statistics, with each symbol's code and length.
#pragma once

#include <cstdint>

namespace NXJPEG::Impl {

struct HuffmanEncodeTable {
  bool present = false;
  uint32_t counts[257] = {};  // symbol 256 is reserved so no code is all ones
  uint8_t bits[17] = {};      // bits[1..16]: codes of each length
  uint8_t values[256] = {};
  int valueCount = 0;
  uint16_t code[256] = {};
  uint8_t length[256] = {};  // 0: the symbol has no code
  // code << 8 | length in one word, for the block coder's single lookup.
  uint32_t codeAndLength[256] = {};

  HuffmanEncodeTable() { Clear(); }
  void Clear();
  // From counts and symbols in code order; then the codes.
  void Load(const uint8_t bits16[16], const uint8_t* symbols);
  // Code lengths from the statistics (at most 16 bits), then the codes.
  void Optimise();
  void AssignCodes();
};

}  // namespace NXJPEG::Impl
