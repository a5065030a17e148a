// The decoder's look-ahead table against plain bit-by-bit canonical decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "jpeg/decoder/JPEGHuffman.h"

namespace {

using NXJPEG::Impl::HuffLook;
using NXJPEG::Impl::HuffmanTable;
using NXJPEG::Impl::kLookBits;
using NXJPEG::Impl::kLookMiss;

TEST(JPEGHuffman, LookAheadAgreesWithBitByBitDecoding) {
  uint32_t state = 99;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int trial = 0; trial < 300; ++trial) {
    // A random canonical code: at each length some of the codes still free,
    // so that short, long, complete and incomplete tables all occur.
    uint8_t counts[16] = {}, symbols[256];
    int total = 0, free = 2;
    for (int l = 1; l <= 16 && total < 256; ++l, free *= 2) {
      int n = int(next() % uint32_t(std::min(free, 256 - total) + 1));
      if (l < 16 && next() % 2) n /= 2;
      counts[l - 1] = uint8_t(n);
      total += n;
      free -= n;
      if (free == 0) break;
    }
    for (int i = 0; i < total; ++i) symbols[i] = uint8_t((next() % 16) << 4 | next() % 12);
    const bool ac = trial % 2;
    HuffmanTable table;
    ASSERT_EQ(table.Build(counts, symbols, ac), 0);

    for (uint32_t window = 0; window < 65536; window += 1 + next() % 7) {
      // Bit by bit: the first length whose codes contain the prefix.
      int length = 0, symbol = -1;
      for (int l = 1, first = 0, index = 0; l <= 16; ++l) {
        int code = int(window >> (16 - l));
        if (code - first < counts[l - 1]) {
          length = l;
          symbol = symbols[index + code - first];
          break;
        }
        index += counts[l - 1];
        first = (first + counts[l - 1]) * 2;
      }
      const HuffLook& e = table.look[window >> (16 - kLookBits)];
      if (symbol < 0 || length > kLookBits) {
        EXPECT_EQ(e.length, kLookMiss) << trial << ' ' << window;
        continue;
      }
      ASSERT_EQ(e.length, length) << trial << ' ' << window;
      ASSERT_EQ(e.symbol, symbol);
      const int s = symbol & 15;
      if (ac && (s || symbol == 0xF0) && length + s <= kLookBits) {
        int v = s ? int(window >> (16 - length - s)) & ((1 << s) - 1) : 0;
        if (s && v < (1 << (s - 1))) v += 1 - (1 << s);
        EXPECT_EQ(e.combined, length + s);
        EXPECT_EQ(e.run, symbol >> 4);
        EXPECT_EQ(e.value, v);
      } else {
        EXPECT_EQ(e.combined, 0);
      }
    }
  }
}

}  // namespace
