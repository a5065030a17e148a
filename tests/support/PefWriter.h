// Test support: Pentax raw files from a ground-truth mosaic. The mosaic is
// Huffman-coded (each difference from the row's vertical predictors or the
// sample two columns to the left, as a code naming its bit count and the
// bits) with the built-in code or a table the maker note carries, or stored
// as plain big-endian words. The file is a big-endian TIFF: IFD 0 with the
// CFA data, the EXIF directory and an "AOC" maker note holding the black
// and white-balance levels, the sensor area, white level, one-stop flag and
// the code table.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "tests/support/NefWriter.h"

namespace kestrin_test {

// Lengths of symbols 0..14 of a code; codes assigned canonically (shorter
// first, within a length in the order given, by default the symbols').
struct PefCode {
  std::vector<uint32> lengths;
  std::vector<uint32> codes;  // right-aligned
};

inline PefCode PefCanonical(const std::vector<uint32>& lengths, std::vector<uint32> order = {}) {
  if (order.empty())
    for (uint32 s = 0; s < lengths.size(); ++s) order.push_back(s);
  PefCode c{lengths, std::vector<uint32>(lengths.size(), 0)};
  uint32 code = 0;
  for (uint32 len = 1; len <= 16; ++len, code <<= 1)
    for (uint32 s : order)
      if (lengths[s] == len) c.codes[s] = code++;
  return c;
}

// The built-in code: lengths of symbols 0..12, in its listed order.
inline PefCode PefBuiltIn() {
  return PefCanonical({5, 3, 3, 2, 2, 3, 4, 6, 7, 8, 9, 10, 10}, {3, 4, 2, 5, 1, 6, 0, 7, 8, 9, 10, 11, 12});
}

// A code of fifteen lengths as the cameras' files name one in tag 0x0220.
inline PefCode PefFileCode() { return PefCanonical({3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6, 7, 8, 9, 9}); }

// The coded mosaic (samples within 0..2^bits - 1); every difference's bit
// count must have a code.
inline std::string PefEncode(const std::vector<uint16>& mosaic, uint32 width, uint32 height, const PefCode& code,
                             int32 initialPredictor) {
  NefBitWriter out;
  int32 v[4] = {initialPredictor, initialPredictor, initialPredictor, initialPredictor};
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c = 0; c < width; ++c) {
      const int32 target = mosaic[size_t(r) * width + c];
      const int32 p = c < 2 ? v[2 * (r & 1) + c] : mosaic[size_t(r) * width + c - 2];
      const int32 d = target - p;
      const uint32 magnitude = uint32(d < 0 ? -d : d);
      uint32 n = 0;
      while ((magnitude >> n) != 0) ++n;
      if (n >= code.lengths.size() || code.lengths[n] == 0) throw std::runtime_error("no code for the difference");
      out.Put(code.codes[n], code.lengths[n]);
      if (n) out.Put(uint32(d > 0 ? d : d + (1 << n) - 1), n);
      if (c < 2) v[2 * (r & 1) + c] = target;
    }
  return out.Finish();
}

struct PefRecipe {
  std::string make = "PENTAX Corporation";
  std::string model = "PENTAX K-r";
  // 24 rows: both peers refuse a frame of fewer than 22.
  uint32 width = 4309, height = 24, bits = 12;
  uint32 compression = 65535;
  uint32 photometric = 32803;
  std::string data;
  int32 sensorArea[4] = {0, 0, 4309, 24};  // left, top, right, bottom: tags 0x0038, 0x0039; none when all 0
  uint32 blacks[4] = {0, 0, 0, 0};
  uint32 wbLevels[4] = {0, 0, 0, 0};  // R, G, G, B: tag 0x0201 when R is set
  uint32 whiteLevel = 0;              // tag 0x007E when set
  uint32 oneStop = 0;                 // tag 0x0069 (its first byte) when set
  std::string huffmanTable;           // tag 0x0220 when not empty
  // IFD 0's CFARepeatPatternDim and CFAPattern (0x828D, 0x828E), colour
  // codes row by row from the stored frame's first sample, as the cameras
  // write them (the K-r's blue first); none when empty.
  std::string cfa = std::string("\2\1\1\0", 4);
};

// Tag 0x0220: kind, initial predictor, validity, four words, then the
// codes left-aligned in 12 bits and the lengths.
inline std::string PefHuffmanTable(const PefCode& code, uint32 kind, int32 initialPredictor, uint32 validity) {
  auto be16 = [](uint32 v) { return std::string{char((v >> 8) & 0xFF), char(v & 0xFF)}; };
  const uint32 count = kind == 3 ? 15 : 13;
  std::string out = be16(kind) + be16(uint32(initialPredictor) & 0xFFFF) + be16(validity) + std::string(8, '\0');
  for (uint32 i = 0; i < count; ++i) {
    const uint32 len = i < code.lengths.size() ? code.lengths[i] : 0;
    out += be16(len && len <= 12 ? code.codes[i] << (12 - len) : 0);
  }
  for (uint32 i = 0; i < count; ++i) out += char(i < code.lengths.size() ? code.lengths[i] : 0);
  return out;
}

// The data as the cameras write it, the peers read it: coded with the
// file's code from predictors of 0, and tag 0x0220 naming that code.
inline void PefCamerasData(PefRecipe& r, const std::vector<uint16>& mosaic) {
  r.huffmanTable = PefHuffmanTable(PefFileCode(), 3, 0, 1);
  r.data = PefEncode(mosaic, r.width, r.height, PefFileCode(), 0);
}

inline std::string WritePef(const PefRecipe& r) {
  auto be16 = [](uint32 v) { return std::string{char((v >> 8) & 0xFF), char(v & 0xFF)}; };
  auto be32 = [&](uint32 v) { return be16(v >> 16) + be16(v & 0xFFFF); };
  struct Entry {
    uint32 tag, type, count;
    std::string value;
  };
  // A directory at absolute position `at`, its long values right after it.
  auto ifdBytes = [&](const std::vector<Entry>& entries, uint32 at) {
    std::string dir = be16(uint32(entries.size())), tail;
    const uint32 valueAt = at + 2 + uint32(entries.size()) * 12 + 4;
    for (const Entry& e : entries) {
      dir += be16(e.tag) + be16(e.type) + be32(e.count);
      if (e.value.size() <= 4) {
        std::string v = e.value;
        v.resize(4, '\0');
        dir += v;
      } else {
        dir += be32(valueAt + uint32(tail.size()));
        tail += e.value;
        if (tail.size() & 1) tail += '\0';
      }
    }
    return dir + be32(0) + tail;
  };
  auto shorts = [&](std::initializer_list<uint32> v) {
    std::string s;
    for (uint32 x : v) s += be16(x);
    return s;
  };
  auto text = [](const std::string& s) { return s + '\0'; };
  const std::string make = text(r.make), model = text(r.model);
  std::string out;
  uint32 exifAt = 0, dataAt = 0;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<Entry> e0 = {{254, 4, 1, be32(0)},
                             {256, 4, 1, be32(r.width)},
                             {257, 4, 1, be32(r.height)},
                             {258, 3, 1, shorts({r.bits})},
                             {259, 3, 1, shorts({r.compression})},
                             {262, 3, 1, shorts({r.photometric})},
                             {271, 2, uint32(make.size()), make},
                             {272, 2, uint32(model.size()), model},
                             {273, 4, 1, be32(dataAt)},
                             {274, 3, 1, shorts({1})},
                             {277, 3, 1, shorts({1})},
                             {278, 4, 1, be32(r.height)},
                             {279, 4, 1, be32(uint32(r.data.size()))},
                             {34665, 4, 1, be32(exifAt)}};
    if (!r.cfa.empty())
      e0.insert(e0.end() - 1, {{33421, 3, 2, shorts({2, 2})}, {33422, 1, uint32(r.cfa.size()), r.cfa}});
    const std::string first = ifdBytes(e0, 8);
    const uint32 exifStart = 8 + uint32(first.size());
    // The note: "AOC\0", "MM", then its directory; offsets are file positions.
    const uint32 noteAt = exifStart + 2 + 12 + 4;
    // The documented tags, in ascending order: the picture's offset and
    // size, highlight correction, the white level, blacks, levels, table.
    std::vector<Entry> n;
    if (r.sensorArea[0] || r.sensorArea[1] || r.sensorArea[2] || r.sensorArea[3]) {
      n.push_back({0x0038, 3, 2, shorts({uint32(r.sensorArea[0]), uint32(r.sensorArea[1])})});
      n.push_back({0x0039, 3, 2,
                   shorts({uint32(r.sensorArea[2] - r.sensorArea[0]), uint32(r.sensorArea[3] - r.sensorArea[1])})});
    }
    if (r.oneStop) n.push_back({0x0069, 1, 4, std::string{char(r.oneStop), 0, 0, 0}});
    if (r.whiteLevel) n.push_back({0x007E, 4, 1, be32(r.whiteLevel)});
    n.push_back({0x0200, 3, 4, shorts({r.blacks[0], r.blacks[1], r.blacks[2], r.blacks[3]})});
    if (r.wbLevels[0])
      n.push_back({0x0201, 3, 4, shorts({r.wbLevels[0], r.wbLevels[1], r.wbLevels[2], r.wbLevels[3]})});
    if (!r.huffmanTable.empty()) n.push_back({0x0220, 7, uint32(r.huffmanTable.size()), r.huffmanTable});
    const std::string note = std::string("AOC\0MM", 6) + ifdBytes(n, noteAt + 6);
    const std::string exif = ifdBytes({{0x927C, 7, uint32(note.size()), note}}, exifStart);
    exifAt = exifStart;
    dataAt = (exifStart + uint32(exif.size()) + 1) & ~1u;
    if (pass == 0) continue;
    out = std::string("MM\0\x2A", 4) + be32(8) + first + exif;
    out.resize(dataAt, '\0');
    out += r.data;
  }
  return out;
}

}  // namespace kestrin_test
