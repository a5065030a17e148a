// Test support: Samsung raw files. A little-endian TIFF: IFD 0 names the
// camera and points at the EXIF directory (ISO speed, picture size and a
// bare Samsung maker note with the sensor area, the key 0xA020 and, under
// it, the white-balance and black levels and the lens data, the
// smart-range flag and an 0xA060 rational) and at two SubIFDs: a
// small RGB preview (IFD 1) and the CFA data (IFD 2), plain 12-bit words,
// 16-bit little-endian words or Samsung's packed 12-bit rows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "tests/support/TiffBytes.h"

namespace kestrin_test {

// Pairs of samples in three bytes (first: b1 b0 & 0xFFF, second: b2 b1 >> 4),
// an odd width's last sample in two.
inline std::string SrwPacked12(const std::vector<uint16>& mosaic, uint32 width, uint32 height) {
  std::string out;
  for (uint32 r = 0; r < height; ++r) {
    const uint16* row = mosaic.data() + size_t(r) * width;
    uint32 c = 0;
    for (; c + 1 < width; c += 2) {
      out += char(row[c] & 0xFF);
      out += char((row[c] >> 8 & 0x0F) | (row[c + 1] & 0x0F) << 4);
      out += char(row[c + 1] >> 4);
    }
    if (c < width) {
      out += char(row[c] & 0xFF);
      out += char(row[c] >> 8 & 0x0F);
    }
  }
  return out;
}

inline std::string SrwPlain16(const std::vector<uint16>& mosaic) {
  std::string out;
  for (uint16 v : mosaic) {
    out += char(v & 0xFF);
    out += char(v >> 8);
  }
  return out;
}

struct SrwRecipe {
  std::string make = "SAMSUNG";
  std::string model = "NX10";
  uint32 width = 80, height = 24, bits = 12;
  uint32 compression = 1;
  std::string data;
  uint32 iso = 200;
  uint32 pictureSize[2] = {4592, 3056};
  int32 sensorArea[4] = {8, 2, 70, 24};  // left, top, right, bottom; none when all 0
  uint32 wbLevels[4] = {0, 0, 0, 0};     // R, G, G, B; tag 0xA021 when G is set
  uint32 blacks[4] = {0, 0, 0, 0};
  uint32 smartRange = 0;
  double gain = 0;  // tag 0xA060 when above 0; the reader must ignore it
  // Lens data: 0xA050 when any distortion value is set, 0xA051 when the
  // table has entries (radius, red and blue of one length).
  int32 distortion[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint16> caRadius, caRed, caBlue;
  // The CFA directory's CFARepeatPatternDim and CFAPattern (0x828D,
  // 0x828E), colour codes row by row from the stored frame's first sample,
  // as the cameras write them (the NX10's blue first); none when empty.
  std::string cfa = std::string("\2\1\1\0", 4);
};

// Compression 32769's rows: 12-bit samples most significant bits first, a
// zero byte after every ten samples of a row.
inline std::string SrwPadded12(const std::vector<uint16>& mosaic, uint32 width, uint32 height) {
  std::string out;
  for (uint32 row = 0; row < height; ++row)
    for (uint32 c = 0; c < width; c += 2) {
      const uint32 a = mosaic[size_t(row) * width + c], b = c + 1 < width ? mosaic[size_t(row) * width + c + 1] : 0;
      out += char(a >> 4);
      out += char((a & 15) << 4 | b >> 8);
      out += char(b & 0xFF);
      if (c % 10 == 8 && c + 2 <= width) out += '\0';
    }
  return out;
}

// The key of tag 0xA020, as the cameras store it; the levels, blacks and
// lens tags are stored enciphered by it.
inline constexpr uint32 kSrwKey[11] = {305, 72, 737, 456, 282, 307, 519, 724, 13, 505, 193};

inline std::string WriteSrw(const SrwRecipe& r) {
  using Entry = TiffEntry;
  const auto le16 = Le16, le32 = Le32;
  const auto ifdBytes = LittleEndianIfd;
  auto shorts = [&](std::initializer_list<uint32> v) {
    std::string s;
    for (uint32 x : v) s += le16(x);
    return s;
  };
  auto longs = [&](std::initializer_list<uint32> v) {
    std::string s;
    for (uint32 x : v) s += le32(x);
    return s;
  };
  auto text = [](const std::string& s) { return s + '\0'; };

  std::string note;
  {
    std::vector<Entry> n;
    if (r.sensorArea[0] || r.sensorArea[1] || r.sensorArea[2] || r.sensorArea[3])
      n.push_back({0xA010, 4, 4,
                   longs({uint32(r.sensorArea[0]), uint32(r.sensorArea[1]), uint32(r.sensorArea[2]),
                          uint32(r.sensorArea[3])})});
    if (r.smartRange) n.push_back({0xA012, 4, 1, le32(r.smartRange)});
    // Enciphered values: the key's words from `salt` on, added (the reader
    // subtracts them) or, for the distortion, subtracted.
    auto keyed = [](uint32 v, uint32 i, uint32 salt, int32 sign) {
      return v + uint32(sign) * kSrwKey[(salt + i) % 11];
    };
    std::string key;
    for (uint32 k : kSrwKey) key += le32(k);
    n.push_back({0xA020, 4, 11, key});
    if (r.wbLevels[1]) {
      std::string v;
      for (uint32 i = 0; i < 4; ++i) v += le32(keyed(r.wbLevels[i], i, 0, 1));
      n.push_back({0xA021, 4, 4, v});
    }
    {
      std::string v;
      for (uint32 i = 0; i < 4; ++i) v += le32(keyed(r.blacks[i], i, 0, 1));
      n.push_back({0xA028, 9, 4, v});
    }
    if (std::any_of(std::begin(r.distortion), std::end(r.distortion), [](int32 v) { return v != 0; })) {
      std::string v;
      for (uint32 i = 0; i < 8; ++i) v += le32(keyed(uint32(r.distortion[i]), i, 0, -1));
      n.push_back({0xA050, 9, 8, v});
    }
    if (!r.caRadius.empty()) {
      const uint32 count = uint32(r.caRadius.size());
      std::string v = le16(count);
      const std::vector<uint16>* arrays[3] = {&r.caRadius, &r.caRed, &r.caBlue};
      const uint32 salts[3] = {0, 7, 3};
      for (uint32 a = 0; a < 3; ++a)
        for (uint32 i = 0; i < count; ++i) v += le16(keyed((*arrays[a])[i], i, salts[a], 1) & 0xFFFF);
      n.push_back({0xA051, 3, 1 + 3 * count, v});
    }
    if (r.gain > 0) n.push_back({0xA060, 5, 1, le32(uint32(r.gain * 65536 + 0.5)) + le32(65536)});
    note = ifdBytes(n, 0, 0);
  }
  const std::string make = text(r.make), model = text(r.model);
  const std::string preview(4 * 4 * 3, '\x40');
  std::string out;
  uint32 exifAt = 0, subAt[2] = {0, 0}, previewAt = 0, dataAt = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<Entry> e0 = {{254, 4, 1, le32(1)},
                                   {256, 4, 1, le32(1)},
                                   {257, 4, 1, le32(1)},
                                   {258, 3, 1, shorts({8})},
                                   {259, 3, 1, shorts({1})},
                                   {262, 3, 1, shorts({1})},
                                   {271, 2, uint32(make.size()), make},
                                   {272, 2, uint32(model.size()), model},
                                   {273, 4, 1, le32(previewAt)},
                                   {274, 3, 1, shorts({1})},
                                   {277, 3, 1, shorts({1})},
                                   {278, 4, 1, le32(1)},
                                   {279, 4, 1, le32(1)},
                                   {330, 4, 2, le32(subAt[0]) + le32(subAt[1])},
                                   {34665, 4, 1, le32(exifAt)}};
    const std::string first = ifdBytes(e0, 8, 0);
    uint32 at = 8 + uint32(first.size());
    const std::string sub0 = ifdBytes({{254, 4, 1, le32(1)},
                                       {256, 4, 1, le32(4)},
                                       {257, 4, 1, le32(4)},
                                       {258, 3, 3, shorts({8, 8, 8})},
                                       {259, 3, 1, shorts({1})},
                                       {262, 3, 1, shorts({2})},
                                       {273, 4, 1, le32(previewAt)},
                                       {277, 3, 1, shorts({3})},
                                       {278, 4, 1, le32(4)},
                                       {279, 4, 1, le32(uint32(preview.size()))}},
                                      at, 0);
    subAt[0] = at;
    at += uint32(sub0.size());
    std::vector<Entry> e1 = {{254, 4, 1, le32(0)},
                             {256, 4, 1, le32(r.width)},
                             {257, 4, 1, le32(r.height)},
                             {258, 3, 1, shorts({r.bits})},
                             {259, 3, 1, shorts({r.compression})},
                             {262, 3, 1, shorts({32803})},
                             {273, 4, 1, le32(dataAt)},
                             {277, 3, 1, shorts({1})},
                             {278, 4, 1, le32(r.height)},
                             {279, 4, 1, le32(uint32(r.data.size()))}};
    if (!r.cfa.empty()) {
      e1.push_back({33421, 3, 2, shorts({2, 2})});
      e1.push_back({33422, 1, uint32(r.cfa.size()), r.cfa});
    }
    const std::string sub1 = ifdBytes(e1, at, 0);
    subAt[1] = at;
    at += uint32(sub1.size());
    // The maker note's offsets count from its own start.
    const uint32 exifEntries = 4;
    const uint32 noteAt = at + 2 + exifEntries * 12 + 4;
    const std::string exif = ifdBytes({{0x8827, 3, 1, shorts({r.iso})},
                                       {0x927C, 7, uint32(note.size()), note},
                                       {0xA002, 4, 1, le32(r.pictureSize[0])},
                                       {0xA003, 4, 1, le32(r.pictureSize[1])}},
                                      at, 0);
    (void)noteAt;
    exifAt = at;
    at += uint32(exif.size());
    previewAt = at;
    dataAt = (at + uint32(preview.size()) + 1) & ~1u;
    if (pass == 0) continue;
    out = std::string("II\x2A\0", 4) + le32(8) + first + sub0 + sub1 + exif + preview;
    out.resize(dataAt, '\0');
    out += r.data;
  }
  return out;
}

}  // namespace kestrin_test
