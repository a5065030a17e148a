// Test support: minimal compressed Sony DSLR-A100 files from a ground-truth
// mosaic. A little-endian TIFF whose IFD 0 has the make, the model and the
// private-data tag; the private data is the Minolta-style container the
// reader looks for (PRD with its version, WBG with four levels), and the
// raw data right after it is the 3880 x 2600 mosaic as column-coded
// differences: 2608 leading ones, then bands of 40 columns from the right,
// each column's even rows then its odd rows, four differences between runs.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "tests/support/TiffBytes.h"

namespace kestrin_test {

// Writes Sony differences most significant bit first.
class SonyDifferenceWriter {
 public:
  void Put(uint32 bits, uint32 count) {
    fBits = (fBits << count) | (bits & ((1u << count) - 1));
    fCount += count;
    while (fCount >= 8) {
      fCount -= 8;
      fData += char((fBits >> fCount) & 0xFF);
    }
  }
  // 011, 111 and 110 for 0, +1 and -1; otherwise the prefix of the value's
  // bit count n (10, 010, then n - 2 zeros and a one) and n value bits,
  // negative values as d + 2^n - 1.
  void Difference(int32 d) {
    if (d == 0) return Put(3, 3);
    if (d == 1) return Put(7, 3);
    if (d == -1) return Put(6, 3);
    const uint32 magnitude = uint32(d < 0 ? -d : d);
    uint32 n = 0;
    while ((magnitude >> n) != 0) ++n;
    if (n == 2)
      Put(2, 2);
    else if (n == 3)
      Put(2, 3);
    else
      Put(1, n - 1);
    Put(uint32(d < 0 ? d + int32((1u << n) - 1) : d), n);
  }
  void Reserve(size_t bytes) { fData.reserve(bytes); }
  std::string Bytes() {
    if (fCount) Put(0, 8 - fCount);
    return fData;
  }

 private:
  std::string fData;
  uint64 fBits = 0;
  uint32 fCount = 0;
};

struct SonyA100Recipe {
  std::vector<uint16> mosaic;  // 3880 x 2600, row by row
  std::vector<int32> leading = std::vector<int32>(2608, 0);
  // Added to the first leading difference without the image's differences
  // making up for it: every sample decodes that much higher.
  int32 leadingShift = 0;
  uint16 whiteBalance[4] = {512, 256, 256, 384};
  std::string prdVersion = "21870002";
  uint32 orientation = 1;
  // Sixteen bytes in place of the data: for reads that stop before them.
  bool headerOnly = false;
};

inline std::string SonyA100RawData(const SonyA100Recipe& r) {
  constexpr uint32 kWidth = 3880, kHeight = 2600, kBand = 40;
  SonyDifferenceWriter out;
  out.Reserve(size_t(kWidth) * kHeight);
  int32 predictor = 0;
  for (size_t i = 0; i < r.leading.size(); ++i) {
    out.Difference(r.leading[i] + (i == 0 ? r.leadingShift : 0));
    predictor += r.leading[i];
  }
  const int32 between[4] = {1, -1, 2, 0};
  for (uint32 k = 0; k < kWidth / kBand; ++k)
    for (uint32 j = 0; j < kBand; ++j)
      for (uint32 q = 0; q < 2; ++q) {
        const uint32 column = kWidth - kBand * k - 1 - j;
        for (uint32 row = q; row < kHeight; row += 2) {
          const int32 sample = r.mosaic[size_t(row) * kWidth + column];
          out.Difference(sample - predictor);
          predictor = sample;
        }
        if (k + 1 == kWidth / kBand && j + 1 == kBand && q == 1) continue;
        for (int32 d : between) {
          out.Difference(d);
          predictor += d;
        }
      }
  return out.Bytes();
}

inline std::string WriteSonyA100(const SonyA100Recipe& r) {
  const auto le16 = Le16, le32 = Le32;
  auto be16 = [](uint32 v) { return std::string{char((v >> 8) & 0xFF), char(v & 0xFF)}; };
  auto be32 = [&](uint32 v) { return be16(v >> 16) + be16(v & 0xFFFF); };
  std::string blocks = std::string("\0PRD", 4) + be32(uint32(r.prdVersion.size())) + r.prdVersion;
  std::string wbg(4, '\0');
  for (uint16 w : r.whiteBalance) wbg += be16(w);
  blocks += std::string("\0WBG", 4) + be32(uint32(wbg.size())) + wbg;
  const std::string container = std::string("\0MRM", 4) + be32(uint32(blocks.size())) + blocks;
  const std::string raw = r.headerOnly ? std::string(16, '\0') : SonyA100RawData(r);

  const std::string make = std::string("SONY") + '\0', model = std::string("DSLR-A100") + '\0';
  // Header, then IFD 0 of four entries, then its values and the data.
  const uint32 ifd = 8, values = ifd + 2 + 4 * 12 + 4;
  const uint32 makeAt = values, modelAt = makeAt + uint32(make.size()), dataAt = modelAt + uint32(model.size()) + 1;
  std::string out = "II*" + std::string(1, '\0') + le32(ifd) + le16(4);
  out += le16(271) + le16(2) + le32(uint32(make.size())) + le32(makeAt);
  out += le16(272) + le16(2) + le32(uint32(model.size())) + le32(modelAt);
  out += le16(274) + le16(3) + le32(1) + le16(r.orientation) + le16(0);
  out += le16(0xC634) + le16(1) + le32(uint32(container.size())) + le32(dataAt);
  out += le32(0) + make + model + std::string(1, '\0');
  return out + container + raw;
}

// A mosaic of small steps: a long random line seen through a window at a
// row's own offset.
inline std::vector<uint16> SonyA100SampleMosaic() {
  constexpr uint32 kWidth = 3880, kHeight = 2600, kOffsets = 4096;
  std::mt19937 rng(9);
  std::vector<uint16> line(kWidth + kOffsets);
  for (uint16& v : line) v = uint16(1000 + rng() % 64);
  std::vector<uint16> mosaic(size_t(kWidth) * kHeight);
  for (uint32 row = 0; row < kHeight; ++row)
    std::copy_n(line.begin() + rng() % kOffsets, kWidth, mosaic.begin() + ptrdiff_t(row) * kWidth);
  return mosaic;
}

}  // namespace kestrin_test
