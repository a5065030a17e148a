// Built-in Huffman tables of the DCT encoder: eight DC tables and ten AC
// tables given by code-length counts and symbol sets.
#include <algorithm>
#include <cstring>

#include "jpeg/dct/DCTEncoder.h"

namespace dct_impl {

namespace {

struct DCRow {
  uint8_t counts[16];
  uint8_t symbols[12];
};

const DCRow kDCTables[8] = {
    {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {3, 0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11}},
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {{0, 0, 7, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {4, 5, 3, 2, 6, 1, 0, 7, 8, 9, 10, 11}},
    {{0, 2, 2, 3, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {{0, 0, 6, 2, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {7, 8, 6, 5, 4, 9, 3, 10, 2, 1, 0, 11}},
    {{0, 0, 6, 3, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {6, 5, 4, 3, 7, 2, 8, 1, 9, 0, 10, 11}},
};

struct ACRow {
  uint8_t counts[16];
  uint8_t maxSize;  // largest size of runs up to `longRun`
  uint8_t longRun;  // runs above it have sizes up to maxSize - 1
};

const ACRow kACTables[10] = {
    {{0, 2, 2, 1, 3, 2, 3, 4, 7, 6, 3, 3, 6, 2, 1, 53}, 6, 15},
    {{0, 2, 2, 0, 5, 1, 6, 6, 1, 3, 1, 3, 5, 3, 6, 47}, 6, 8},
    {{0, 1, 4, 1, 3, 2, 4, 2, 5, 7, 6, 8, 5, 3, 12, 51}, 7, 15},
    {{0, 2, 2, 1, 2, 4, 4, 3, 4, 5, 6, 7, 7, 6, 5, 53}, 7, 12},
    {{0, 2, 1, 3, 3, 2, 4, 2, 6, 7, 3, 4, 2, 6, 2, 115}, 10, 15},
    {{0, 2, 2, 1, 2, 3, 5, 5, 4, 5, 6, 4, 8, 3, 3, 109}, 10, 15},
    {{0, 2, 1, 2, 5, 2, 3, 4, 6, 6, 5, 5, 1, 3, 6, 111}, 10, 15},
    {{0, 1, 3, 2, 3, 4, 7, 6, 3, 4, 3, 6, 7, 7, 1, 105}, 10, 15},
    {{0, 2, 1, 3, 4, 1, 3, 3, 2, 3, 3, 3, 2, 6, 9, 117}, 10, 15},
    {{0, 2, 1, 3, 2, 4, 4, 3, 5, 4, 4, 4, 6, 6, 5, 109}, 10, 15},
};

// Symbols get shorter codes the smaller their size and run, as they are met
// more often; EOB is among the most frequent and ZRL among the rarest.
int Rank(int symbol) {
  if (symbol == 0x00) return 7;
  if (symbol == 0xF0) return 22;
  return 2 * ((symbol & 15) + (symbol >> 4));
}

HuffTableDef MakeAC(const ACRow& row) {
  HuffTableDef def;
  std::memcpy(def.counts, row.counts, 16);
  def.symbols = {0x00, 0xF0};
  for (int run = 0; run < 16; ++run) {
    const int sizes = run <= row.longRun ? row.maxSize : row.maxSize - 1;
    for (int size = 1; size <= sizes; ++size) def.symbols.push_back(uint8_t(run << 4 | size));
  }
  std::stable_sort(def.symbols.begin(), def.symbols.end(), [](uint8_t a, uint8_t b) { return Rank(a) < Rank(b); });
  return def;
}

}  // namespace

const HuffTableDef& BuiltInDC(int n) {
  static const struct Tables {
    HuffTableDef t[8];
    Tables() {
      for (int i = 0; i < 8; ++i) {
        std::memcpy(t[i].counts, kDCTables[i].counts, 16);
        t[i].symbols.assign(kDCTables[i].symbols, kDCTables[i].symbols + 12);
      }
    }
  } tables;
  return tables.t[n];
}

const HuffTableDef& BuiltInAC(int n) {
  static const struct Tables {
    HuffTableDef t[10];
    Tables() {
      for (int i = 0; i < 10; ++i) t[i] = MakeAC(kACTables[i]);
    }
  } tables;
  return tables.t[n];
}

}  // namespace dct_impl
