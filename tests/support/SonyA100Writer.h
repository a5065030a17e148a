// Test support: minimal compressed Sony DSLR-A100 files from a ground-truth
// mosaic, as the peers read the body's files. A little-endian TIFF whose
// IFD 0 has the make, the model, the raw data's size, bits and strip (or,
// as the body writes it, describes the reduced JPEG and gives the data's
// offset in tag 0x14A), and the private-data tag: four bytes holding the
// offset of the Minolta-style container the reader looks for (PRD with its
// version and sizes, WBG with four levels). The raw data, where the strip says, is the 3880 x 2600
// mosaic as column-coded differences: 2608 leading ones (a column the
// peers keep beside the image), then bands of 40 columns from the right,
// each column's even rows then its odd rows, each run followed by four
// differences (rows below the image).
#pragma once

#include <algorithm>
#include <bit>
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
    const uint32 n = uint32(std::bit_width(magnitude));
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
  // Bytes between the container and the data (where a body's previews
  // lie); IFD 0's strip says where the data starts.
  uint32 dataGap = 64;
  // No strip in IFD 0 (and no gap): the data follows the container.
  bool noStrip = false;
  // As the body writes it: IFD 0 describes the JPEG of the picture's size
  // (3872 x 2592, without its bytes) and its tag 0x14A gives the data's
  // offset.
  bool jpegFirst = false;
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
  const uint16* mosaic = r.mosaic.data();  // unchecked: the frame's millions of samples
  for (uint32 k = 0; k < kWidth / kBand; ++k)
    for (uint32 j = 0; j < kBand; ++j)
      for (uint32 q = 0; q < 2; ++q) {
        const uint32 column = kWidth - kBand * k - 1 - j;
        for (uint32 row = q; row < kHeight; row += 2) {
          const int32 sample = mosaic[size_t(row) * kWidth + column];
          out.Difference(sample - predictor);
          predictor = sample;
        }
        for (int32 d : between) {
          out.Difference(d);
          predictor += d;
        }
      }
  return out.Bytes();
}

inline std::string WriteSonyA100(const SonyA100Recipe& r) {
  auto be16 = [](uint32 v) { return std::string{char((v >> 8) & 0xFF), char(v & 0xFF)}; };
  auto be32 = [&](uint32 v) { return be16(v >> 16) + be16(v & 0xFFFF); };
  // The PRD block as Minolta's bodies lay it out: the version, the sensor's
  // and the image's heights and widths, the bits, the storage and the
  // pattern.
  // With IFD 0 the JPEG, the sensor's height is the coded columns' (the
  // image's rows and the eight below them), which the peers decode by.
  std::string prd = r.prdVersion + be16(r.jpegFirst ? 2608 : 2600) + be16(3880) + be16(2600) + be16(3880) + char(12) +
                    char(12) + char(0x52) + std::string(3, '\0') + be16(1);
  std::string blocks = std::string("\0PRD", 4) + be32(uint32(prd.size())) + prd;
  std::string wbg(4, '\0');
  for (uint16 w : r.whiteBalance) wbg += be16(w);
  blocks += std::string("\0WBG", 4) + be32(uint32(wbg.size())) + wbg;
  const std::string container = std::string("\0MRM", 4) + be32(uint32(blocks.size())) + blocks;
  const std::string raw = r.headerOnly ? std::string(16, '\0') : SonyA100RawData(r);

  // Header, IFD 0 and its values, the container, the gap, the data. The
  // offsets are filled in once the directory's size is known.
  const auto directory = [&](uint32 containerAt, uint32 dataAt) {
    if (r.jpegFirst)
      return LittleEndianIfd({{256, 4, 1, Le32(3872)},
                              {257, 4, 1, Le32(2592)},
                              {259, 3, 1, Le16(6)},
                              {271, 2, 5, std::string("SONY", 5)},
                              {272, 2, 10, std::string("DSLR-A100", 10)},
                              {274, 3, 1, Le16(r.orientation)},
                              {0x14A, 4, 1, Le32(dataAt)},
                              {0xC634, 1, 4, Le32(containerAt)}},
                             8, 0);
    std::vector<TiffEntry> e = {{256, 4, 1, Le32(3880)},
                                {257, 4, 1, Le32(2600)},
                                {258, 3, 1, Le16(12)},
                                {259, 3, 1, Le16(32767)},
                                {262, 3, 1, Le16(32803)},
                                {271, 2, 5, std::string("SONY", 5)},
                                {272, 2, 10, std::string("DSLR-A100", 10)}};
    if (!r.noStrip) e.push_back({273, 4, 1, Le32(dataAt)});
    e.push_back({274, 3, 1, Le16(r.orientation)});
    e.push_back({277, 3, 1, Le16(1)});
    e.push_back({278, 4, 1, Le32(2600)});
    if (!r.noStrip) e.push_back({279, 4, 1, Le32(uint32(raw.size()))});
    e.push_back({0xC634, 1, 4, Le32(containerAt)});
    return LittleEndianIfd(e, 8, 0);
  };
  const uint32 containerAt = 8 + uint32(directory(0, 0).size());
  const uint32 gap = r.noStrip ? 0 : r.dataGap, dataAt = containerAt + uint32(container.size()) + gap;
  return "II*" + std::string(1, '\0') + Le32(8) + directory(containerAt, dataAt) + container + std::string(gap, '\0') +
         raw;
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
