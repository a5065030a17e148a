// The encoder's vector kernels against their one-value-at-a-time forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "jpeg/encoder/JPEGColorConverter.h"
#include "jpeg/encoder/JPEGForwardDCT.h"

using namespace NXJPEG::Impl;

namespace {

// Reciprocals as the encoder derives them from a table in natural order.
QuantTableRecord Reciprocals(const std::vector<int>& table) {
  static const double kScale[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                                   1.0, 0.785694958, 0.5411951,   0.275899379};
  QuantTableRecord out;
  for (int k = 0; k < 64; ++k) {
    const float scaled = float(double(table[k]) * (kScale[k / 8] * kScale[k % 8] * 8));
    out.reciprocals[k] = int32_t(65536.0 / double(scaled) + 0.5);
  }
  out.SplitReciprocals();
  return out;
}

}  // namespace

// The transform is separable, so the blocks whose signs are an outer product
// of two sign patterns reach every intermediate sum's extremes: all 65,536 of
// them at full scale, with the finest and the coarsest tables, then random
// blocks with a typical table.
TEST(ForwardDCT, VectorFormMatchesTheReferenceAtTheExtremesAndOnRandomBlocks) {
  std::vector<int> typical(64);
  for (int k = 0; k < 64; ++k) typical[k] = 2 + (k * 37) % 90;
  const std::vector<QuantTableRecord> tables = {Reciprocals(std::vector<int>(64, 1)),
                                                Reciprocals(std::vector<int>(64, 255)), Reciprocals(typical)};
  auto check = [](const int16_t in[64], const QuantTableRecord& table) {
    int16_t fast[64], slow[64];
    std::memcpy(fast, in, sizeof(fast));
    std::memcpy(slow, in, sizeof(slow));
    ForwardDCTQuantise(fast, table);
    ForwardDCTQuantiseReference(slow, table.reciprocals);
    return std::memcmp(fast, slow, sizeof(fast)) == 0;
  };
  int mismatches = 0;
  for (int rows = 0; rows < 256; ++rows)
    for (int columns = 0; columns < 256; ++columns) {
      int16_t block[64];
      for (int k = 0; k < 64; ++k) {
        const bool negative = ((rows >> (k / 8)) ^ (columns >> (k % 8))) & 1;
        block[k] = negative ? -32768 : 32767;
      }
      for (int t = 0; t < 2; ++t) mismatches += !check(block, tables[t]);
    }
  std::mt19937 random(3);
  for (int i = 0; i < 20000; ++i) {
    int16_t block[64];
    // Smooth blocks with noise, as converted pictures give, and plain noise.
    const int base = int(random() % 65536) - 32768, spread = i % 2 ? 65535 : 2000;
    for (int16_t& v : block)
      v = int16_t(std::clamp<int>(base + int(random() % (spread + 1)) - spread / 2, -32768, 32767));
    mismatches += !check(block, tables[i % 3]);
  }
  EXPECT_EQ(mismatches, 0);
}

// Every colour, 256 blue values a row, in the block layout the rows use.
TEST(EncoderColor, VectorRowsGiveTheTableConversionOfEveryColour) {
  uint16_t r[256], g[256], b[256];
  std::vector<int16_t> y(64 * 32), cb(64 * 32), cr(64 * 32);
  for (int i = 0; i < 256; ++i) b[i] = uint16_t(i);
  int mismatches = 0;
  for (int red = 0; red < 256; ++red)
    for (int green = 0; green < 256; ++green) {
      std::fill(r, r + 256, uint16_t(red));
      std::fill(g, g + 256, uint16_t(green));
      YCCRow(r, g, b, 256, y.data(), cb.data(), cr.data());
      for (int i = 0; i < 256; ++i) {
        int16_t ey, ecb, ecr;
        YCCReference(red, green, i, ey, ecb, ecr);
        const int at = (i >> 3) * 64 + (i & 7);
        mismatches += y[at] != ey || cb[at] != ecb || cr[at] != ecr;
      }
    }
  EXPECT_EQ(mismatches, 0);
}
