/*
 * Turns either a given set of code lengths and symbols or gathered symbol counts into a Huffman
 * table for coding. Both routes fill the same length counts and symbol list, from which the codes
 * are then assigned in order. Counting has to start from a cleared table, because clearing also
 * plants the reserved entry that the optimiser relies on.
 */
#include "jpeg/encoder/JPEGHuffmanEncode.h"

#include <cstring>

namespace NXJPEG::Impl {

void HuffmanEncodeTable::Clear() {
  present = false;
  std::memset(counts, 0, sizeof(counts));
  // Reserved symbol 256 takes part in the tree so that no real symbol ends up with the all-ones
  // code, which JPEG forbids.
  counts[256] = 1;
  std::memset(bits, 0, sizeof(bits));
  std::memset(values, 0, sizeof(values));
  valueCount = 0;
  std::memset(code, 0, sizeof(code));
  std::memset(length, 0, sizeof(length));
  std::memset(codeAndLength, 0, sizeof(codeAndLength));
}

void HuffmanEncodeTable::Load(const uint8_t bits16[16], const uint8_t* symbols) {
  bits[0] = 0;
  int n = 0;
  for (int i = 0; i < 16; ++i) {
    bits[i + 1] = bits16[i];
    n += bits16[i];
  }
  valueCount = n > 256 ? 256 : n;
  std::memcpy(values, symbols, size_t(valueCount));
  AssignCodes();
}

void HuffmanEncodeTable::Optimise() {
  uint32_t freq[257];
  std::memcpy(freq, counts, sizeof(freq));
  int codeSize[257] = {};
  int others[257];
  for (int& o : others) o = -1;

  for (;;) {
    // Both minima in one pass; among equal counts the larger symbol wins.
    int c1 = -1, c2 = -1;
    uint32_t v1 = 0xFFFFFFFFu, v2 = 0xFFFFFFFFu;
    for (int i = 0; i <= 256; ++i) {
      if (!freq[i]) continue;
      if (freq[i] <= v1) {
        c2 = c1;
        v2 = v1;
        c1 = i;
        v1 = freq[i];
      } else if (freq[i] <= v2) {
        c2 = i;
        v2 = freq[i];
      }
    }
    if (c2 < 0) break;
    // c1 now stands for the merged subtree. Its members are chained through others, and each gets
    // one bit longer: counts 1, 2 and the reserved 1 give lengths 2, 1 and 2.
    freq[c1] += freq[c2];
    freq[c2] = 0;
    ++codeSize[c1];
    while (others[c1] >= 0) {
      c1 = others[c1];
      ++codeSize[c1];
    }
    others[c1] = c2;
    ++codeSize[c2];
    while (others[c2] >= 0) {
      c2 = others[c2];
      ++codeSize[c2];
    }
  }

  int countOfLength[33] = {};
  for (int i = 0; i <= 256; ++i)
    if (codeSize[i]) ++countOfLength[codeSize[i] > 32 ? 32 : codeSize[i]];

  // Limit to 16 bits.
  for (int i = 32; i > 16; --i) {
    while (countOfLength[i] > 0) {
      // A pair at length i gives one code its prefix at i - 1; the other joins a shorter code,
      // split at j + 1. The code space used stays the same.
      int j = i - 2;
      while (countOfLength[j] == 0) --j;
      countOfLength[i] -= 2;
      countOfLength[i - 1] += 1;
      countOfLength[j + 1] += 2;
      countOfLength[j] -= 1;
    }
  }
  // Drop the reserved symbol's code from the longest length in use.
  int longest = 16;
  while (longest > 0 && countOfLength[longest] == 0) --longest;
  // With nothing counted, longest is 0 and the table stays empty.
  if (longest > 0) countOfLength[longest] -= 1;

  bits[0] = 0;
  for (int i = 1; i <= 16; ++i) bits[i] = uint8_t(countOfLength[i]);
  int p = 0;
  // Sorted by length before limiting, so rarer symbols still get the longer codes.
  for (int len = 1; len <= 32; ++len)
    for (int s = 0; s < 256; ++s)
      if (codeSize[s] == len && p < 256) values[p++] = uint8_t(s);
  valueCount = p;
  AssignCodes();
}

void HuffmanEncodeTable::AssignCodes() {
  std::memset(length, 0, sizeof(length));
  std::memset(code, 0, sizeof(code));
  std::memset(codeAndLength, 0, sizeof(codeAndLength));
  // Codes count upwards and double at each length: two of length 2 and one of length 3 give 00,
  // 01, 100.
  uint32_t next = 0;
  int k = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < bits[len] && k < valueCount; ++i, ++k) {
      code[values[k]] = uint16_t(next);
      length[values[k]] = uint8_t(len);
      codeAndLength[values[k]] = next << 8 | uint32_t(len);
      ++next;
    }
    next <<= 1;
  }
}

}  // namespace NXJPEG::Impl
