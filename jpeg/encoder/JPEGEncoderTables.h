// Constant tables of the encoder: the thirteen quality levels, the fixed
// Huffman tables and the forward transform's scale factors.
#pragma once

#include <cstdint>

namespace NXJPEG::Impl {

// Luminance then chrominance table of each level, natural order.
extern const uint8_t kEncoderQualityTables[13][2][64];

struct FixedHuffmanSpec {
  uint8_t bits[16];
  uint8_t symbols[162];
};
extern const FixedHuffmanSpec kEncoderFixedDC[4];
extern const FixedHuffmanSpec kEncoderFixedAC[4];

// Magnitude category (number of bits) of a value's absolute value.
inline int EncoderCategory(int32_t value) {
  uint32_t m = uint32_t(value < 0 ? -value : value);
  return m ? 32 - __builtin_clz(m) : 0;
}

// The value bits that follow a symbol (before masking to its category): v
// itself, or v - 1 when negative. Either sign is as likely, so no branch.
inline uint32_t OnesComplementBits(int32_t v) { return uint32_t(v + (v >> 31)); }

}  // namespace NXJPEG::Impl
