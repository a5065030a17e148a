#include "jpeg/decoder/JPEGHuffman.h"

#include <cstring>

#include "jpeg/NXJPEG.h"

namespace NXJPEG::Impl {

void HuffmanTable::Clear() {
  defined = false;
  std::memset(counts, 0, sizeof counts);
  for (int i = 0; i < 18; ++i) maxCode[i] = -1;
  std::memset(valueOffset, 0, sizeof valueOffset);
  minLength = maxLength = 0;
  for (auto& e : look) e = {0, 0, kLookMiss, 0, 0};
}

int32_t HuffmanTable::Build(const uint8_t counts16[16], const uint8_t* symbolList, bool ac) {
  Clear();
  int total = 0;
  for (int l = 1; l <= 16; ++l) {
    counts[l] = counts16[l - 1];
    total += counts[l];
  }
  if (total > 256) return kNXJPEG_BadHuffmanTable;
  std::memcpy(symbols, symbolList, static_cast<size_t>(total));
  for (int i = 0; i < total; ++i)
    if ((symbols[i] & 15) > 11) return kNXJPEG_CorruptData;

  // Canonical assignment; a code that does not fit its length means the
  // counts are over-subscribed and the table would overrun.
  int32_t code = 0;
  int k = 0;
  for (int l = 1; l <= 16; ++l) {
    if (counts[l]) {
      if (!minLength) minLength = l;
      maxLength = l;
      valueOffset[l] = k - code;
      code += counts[l];
      if (code > (1 << l)) return kNXJPEG_BadHuffmanTable;
      maxCode[l] = code - 1;
      k += counts[l];
    }
    code <<= 1;
  }

  // Look-ahead entries for codes of kLookBits or less.
  code = 0;
  k = 0;
  for (int l = 1; l <= kLookBits; ++l) {
    for (int i = 0; i < counts[l]; ++i, ++k, ++code) {
      uint8_t sym = symbols[k];
      int shift = kLookBits - l;
      for (int fill = 0; fill < (1 << shift); ++fill) {
        int index = (code << shift) | fill;
        HuffLook& e = look[index];
        e = {0, sym, static_cast<int8_t>(l), 0, 0};
        int s = sym & 15;
        // Only coefficient codes and the zero run 0xF0 combine; other
        // zero-size symbols end the block (or band) and stay plain.
        if (ac && (s != 0 || sym == 0xF0) && l + s <= kLookBits) {
          int v = s ? (index >> (shift - s)) & ((1 << s) - 1) : 0;
          if (s && v < (1 << (s - 1))) v += 1 - (1 << s);
          e.value = static_cast<int16_t>(v);
          e.run = static_cast<uint8_t>(sym >> 4);
          e.combined = static_cast<uint8_t>(l + s);
        }
      }
    }
    code <<= 1;
  }
  defined = true;
  return 0;
}

}  // namespace NXJPEG::Impl
