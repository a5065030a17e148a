// Test support: Phase One compressed raw rows from a ground-truth mosaic.
// Each group of eight samples takes, per parity, the shortest length of the
// decoder's table that reaches all four of its differences, or raw 16-bit
// values; bits go most significant first into little-endian 32-bit words.
// PhaseOneBlob lays out rows, the row-offset table and black tables after a
// header gap, returning the offsets in a decoder layout.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "raw/formats/wz_phase_one_decoder.h"

namespace kestrin_test {

class PhaseOneBitWriter {
 public:
  // The low n bits of value (n at most 16), most significant first.
  void Put(uint32 value, uint32 n) {
    if (n == 0) return;
    fBits = fBits << n | (value & ((1u << n) - 1));
    fCount += n;
    if (fCount >= 32) {
      fCount -= 32;
      const uint32 word = uint32(fBits >> fCount);
      for (uint32 i = 0; i < 4; ++i) fOut.push_back(char((word >> (8 * i)) & 0xFF));
    }
  }
  // Bits written as a string of '0' and '1' (other characters are skipped).
  void PutText(const std::string& text) {
    for (char c : text)
      if (c == '0' || c == '1') Put(uint32(c - '0'), 1);
  }
  // The words so far, the last one padded with zeros.
  std::string Finish() {
    while (fCount != 0) Put(0, std::min<uint32>(16, 32 - fCount));
    return fOut;
  }

 private:
  std::string fOut;
  uint64 fBits = 0;  // only the low fCount bits are pending
  uint32 fCount = 0;
};

inline std::string PhaseOneRow(const uint16* samples, uint32 count) {
  static constexpr uint32 kLengths[10] = {8, 7, 6, 9, 11, 10, 5, 12, 14, 13};
  PhaseOneBitWriter bits;
  uint32 length[2] = {14, 14};
  uint16 pred[2] = {0, 0};
  for (uint32 g = 0; g < count / 8; ++g) {
    const uint16* s = samples + 8 * g;
    uint32 chosen[2] = {14, 14};
    for (uint32 p = 0; p < 2; ++p) {
      for (uint32 n = 5; n < 14 && chosen[p] == 14; ++n) {
        bool fits = true;
        uint16 at = pred[p];
        for (uint32 j = p; j < 8; j += 2) {
          const int32 diff = int16(uint16(s[j] - at));
          fits = fits && diff >= 1 - int32(1u << (n - 1)) && diff <= int32(1u << (n - 1));
          at = s[j];
        }
        if (fits) chosen[p] = n;
      }
      // A row's first group always names its lengths: decoders disagree on
      // what a row starts from.
      if (chosen[p] == length[p] && g > 0) {
        bits.Put(1, 1);
        continue;
      }
      uint32 index = 0;
      while (kLengths[index] != chosen[p]) ++index;
      const uint32 zeros = index / 2 + 1;
      bits.Put(0, zeros);
      if (zeros < 5) bits.Put(1, 1);
      bits.Put(index % 2, 1);
      length[p] = chosen[p];
    }
    for (uint32 j = 0; j < 8; ++j) {
      const uint32 p = j & 1, n = length[p];
      if (n == 14)
        bits.Put(s[j], 16);
      else
        bits.Put(uint32(uint16(s[j] - pred[p]) + (1u << (n - 1)) - 1) & ((1u << n) - 1), n);
      pred[p] = s[j];
    }
  }
  for (uint32 i = count / 8 * 8; i < count; ++i) bits.Put(samples[i], 16);
  return bits.Finish();
}

inline void PhaseOnePut32(std::string& out, uint32 v) {
  for (uint32 i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}
inline void PhaseOnePut16(std::string& out, int32 v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}

struct PhaseOneBlackTables {
  std::vector<int16> rows;       // one per row
  std::vector<int16> leftRight;  // left, right per row
  std::vector<int16> columns;    // top, bottom per column
};

// A little-endian blob: 16 bytes of gap, the rows, the row-offset table and
// the black tables present. The layout holds their offsets and `format`.
inline std::string PhaseOneBlob(const std::vector<uint16>& mosaic, uint32 width, uint32 height, uint32 format,
                                const PhaseOneBlackTables& black, wz_phase_one_raw_layout& layout) {
  std::string out(16, '\0');
  layout.fFormat = format;
  layout.fDataOffset = out.size();
  std::vector<uint32> offsets;
  // A row like an earlier one is coded once (large test frames repeat rows)
  // but stored again at its own offset.
  std::unordered_map<std::string, std::string> coded;
  for (uint32 r = 0; r < height; ++r) {
    offsets.push_back(uint32(out.size() - layout.fDataOffset));
    const uint16* row = mosaic.data() + size_t(r) * width;
    std::string& bytes = coded[std::string(reinterpret_cast<const char*>(row), size_t(width) * 2)];
    if (bytes.empty()) bytes = PhaseOneRow(row, width);
    out += bytes;
  }
  layout.fRowOffsetTable = out.size();
  for (uint32 o : offsets) PhaseOnePut32(out, o);
  auto table = [&out](const std::vector<int16>& values, uint64& at) {
    if (values.empty()) return;
    at = out.size();
    for (int16 v : values) PhaseOnePut16(out, v);
  };
  table(black.rows, layout.fRowBlackTable);
  table(black.leftRight, layout.fLeftRightRowBlackTable);
  table(black.columns, layout.fColumnBlackTable);
  return out;
}

}  // namespace kestrin_test
