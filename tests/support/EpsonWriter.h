// Test support: Epson R-D1 raw files from a ground-truth mosaic. A
// little-endian TIFF: IFD 0 with make "SEIKO EPSON", the model, the
// orientation, the EXIF link and one sub-IFD, which holds the mosaic as
// 12-bit samples packed two in three bytes (high nibble first, a filler
// byte after each 15 bytes of a row) under compression 32769; the EXIF block has the ISO, the
// light source and the Epson maker note (image size, black levels, the
// white-balance record and an optional JPEG preview).
#pragma once

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/SonyArwWriter.h"

namespace kestrin_test {

struct EpsonRecipe {
  std::string model = "R-D1";
  uint32 width = 3024, height = 2016;            // the raw directory
  uint32 imageWidth = 3008, imageHeight = 2000;  // the maker note's
  std::vector<uint16> mosaic;
  uint16 black[4] = {64, 65, 66, 67};
  uint16 red = 512, blue = 384;  // multipliers in 1/256
  uint32 lightSource = 1;
  uint32 orientation = 1;
  std::string preview;
  uint32 storedRows = 0;  // fewer rows of data than the directory says (0: all)
};

inline std::vector<uint16> EpsonMosaic(uint32 width, uint32 height, uint32 seed = 9) {
  std::mt19937 rng(seed);
  std::vector<uint16> m(size_t(width) * height);
  for (uint16& v : m) v = uint16(rng() & 0xFFF);
  return m;
}

// Each row: pairs of samples in three bytes, a filler byte after every 15
// bytes of the row and none after a shorter last group.
inline std::string EpsonPacked12(const std::vector<uint16>& m, uint32 width, uint32 height) {
  const size_t data = size_t(width + 1) / 2 * 3, stride = data + data / 15;
  std::string out(stride * height, '\0');
  for (size_t y = 0; y < height; ++y) {
    char* row = out.data() + y * stride;
    for (size_t x = 0; x < width; x += 2) {
      char* o = row + x / 2 * 3 + x / 10;
      const uint32 a = m[y * width + x], b = x + 1 < width ? m[y * width + x + 1] : 0;
      o[0] = char(a >> 4);
      o[1] = char((a & 0xF) << 4 | b >> 8);
      o[2] = char(b & 0xFF);
    }
  }
  return out;
}

inline std::string WriteEpson(const EpsonRecipe& r) {
  using namespace sony_detail;
  std::string out = "II*" + std::string(1, '\0') + Le32(0);
  // The packed rows go last, so a file cut short loses rows only.
  const std::string data = EpsonPacked12(r.mosaic, r.width, r.storedRows ? r.storedRows : r.height);
  constexpr uint32 kDataMark = 0xDEADBEEF;
  const uint32 raw = Directory(out, {Longs(256, {r.width}), Longs(257, {r.height}), Shorts(258, {12}),
                                     Shorts(259, {32769}), Shorts(262, {32803}), Longs(273, {kDataMark}),
                                     Shorts(277, {1}), Longs(278, {r.height}), Longs(279, {uint32(data.size())})});
  std::string wb(64, '\0');
  wb[48] = char(r.red & 0xFF);
  wb[49] = char(r.red >> 8);
  wb[50] = char(r.blue & 0xFF);
  wb[51] = char(r.blue >> 8);
  std::vector<Tag> note = {Shorts(0x0200, {r.black[0], r.black[1], r.black[2], r.black[3]}),
                           Shorts(0x020B, {r.imageWidth}), Shorts(0x020C, {r.imageHeight})};
  if (!r.preview.empty()) note.push_back({0x0280, 7, uint32(r.preview.size()), r.preview});
  note.push_back({0x0E80, 7, uint32(wb.size()), wb});
  // The note: its header, then a directory whose offsets are file positions.
  if (out.size() % 2) out += '\0';
  const uint32 noteAt = uint32(out.size());
  out += std::string("EPSON\0\x01\0", 8);
  Directory(out, note);
  const uint32 noteBytes = uint32(out.size()) - noteAt;
  const uint32 exif =
      Directory(out, {Shorts(0x8827, {200}), Shorts(0x9208, {r.lightSource}), {0x927C, 7, noteBytes, Le32(noteAt)}});
  const uint32 first = Directory(out, {Text(271, "SEIKO EPSON"), Text(272, r.model), Shorts(274, {r.orientation}),
                                       Longs(0x14A, {raw}), Longs(34665, {exif})});
  std::memcpy(out.data() + 4, Le32(first).data(), 4);
  std::memcpy(out.data() + out.find(Le32(kDataMark)), Le32(uint32(out.size())).data(), 4);
  return out + data;
}

}  // namespace kestrin_test
