#include "raw/formats/wz_sony_decipher.h"

namespace {

uint32 SonyByteReversed(uint32 v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

}  // namespace

void wz_sony_decipher::Init(uint32 key) {
  // Four words from a multiplicative congruential step, 123 more from
  // shifts and XORs of the four before; the stream then starts at the last
  // word. Stored byte-reversed, so that a native little-endian word XORs
  // with the stored big-endian bytes (XOR does not care about the order).
  for (uint32 p = 0; p < 4; ++p) {
    key = key * 0x02E90EDDu + 1u;
    fPad[p] = key;
  }
  fPad[3] = fPad[3] << 1 | (fPad[0] ^ fPad[2]) >> 31;
  for (uint32 p = 4; p < 127; ++p) fPad[p] = (fPad[p - 4] ^ fPad[p - 2]) << 1 | (fPad[p - 3] ^ fPad[p - 1]) >> 31;
  fPad[127] = 0;
  for (uint32& w : fPad) w = SonyByteReversed(w);
  fAt = 127;
}

void wz_sony_decipher::Apply(uint32* words, uint64 count) {
  for (uint64 i = 0; i < count; ++i, ++fAt) {
    uint32& next = fPad[fAt & 127];
    next = fPad[(fAt + 1) & 127] ^ fPad[(fAt + 65) & 127];
    words[i] ^= next;
  }
}

void wz_sony_decipher::ApplyBytes(uint8* bytes, uint64 wordCount) {
  for (uint64 i = 0; i < wordCount; ++i, bytes += 4) {
    uint32 word = uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24;
    Apply(&word, 1);
    for (uint32 b = 0; b < 4; ++b) bytes[b] = uint8(word >> (8 * b));
  }
}
