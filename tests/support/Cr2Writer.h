// Test support: minimal Canon CR2 files from a ground-truth Bayer mosaic.
// The container is what the raw readers look for: a little-endian TIFF with
// "CR" 2 0 at byte 8, IFD 0 with the make, model and EXIF link, two preview
// directories, and the fourth directory holding the raw data as an old-style
// JPEG strip with the slice tag. The EXIF block has the ISO and a Canon maker
// note (model ID, sensor information, colour data with the black levels);
// the raw data is one lossless JPEG frame from the project's encoder, whose
// rows run through the slices as the camera writes them.
#pragma once

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dng/files/dng_lossless_jpeg_encode.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_memory_stream.h"

namespace kestrin_test {

struct Cr2Recipe {
  std::string model;
  uint32 modelID = 0;
  uint32 iso = 100;
  uint32 width = 0, height = 0;  // the Bayer image
  uint32 parts = 2, bits = 12;   // components of a frame row, precision
  uint32 sliceCount = 0, sliceWidth = 0;
  std::vector<uint16> mosaic;  // width x height, row by row
  uint16 black[4] = {0, 0, 0, 0};
  uint32 blackWord = 264;  // where the colour data holds them
  uint16 sensor[9] = {};   // the sensor-information words 0..8
  // A frame whose header claims the size over one coded row: for reads that
  // stop before the pixels, without a full-size mosaic.
  bool headerOnly = false;
};

namespace cr2_detail {

struct Entry {
  uint16 tag, type;
  uint32 count;
  std::string bytes;
};

inline std::string Le16(uint32 v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string Le32(uint32 v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
inline Entry Short(uint16 tag, const std::vector<uint32>& values) {
  std::string b;
  for (uint32 v : values) b += Le16(v);
  return {tag, 3, uint32(values.size()), b};
}
inline Entry Long(uint16 tag, uint32 value) { return {tag, 4, 1, Le32(value)}; }
inline Entry Ascii(uint16 tag, const std::string& text) { return {tag, 2, uint32(text.size() + 1), text + '\0'}; }

// Appends a directory (entries sorted by tag) and its values; returns its offset.
inline uint32 Directory(std::string& out, std::vector<Entry> entries, uint32 next) {
  if (out.size() % 2) out += '\0';
  const uint32 at = uint32(out.size());
  uint32 values = at + 2 + 12 * uint32(entries.size()) + 4;
  std::string head = Le16(uint32(entries.size())), tail;
  for (const Entry& e : entries) {
    head += Le16(e.tag) + Le16(e.type) + Le32(e.count);
    if (e.bytes.size() <= 4) {
      head += e.bytes + std::string(4 - e.bytes.size(), '\0');
    } else {
      head += Le32(values + uint32(tail.size()));
      tail += e.bytes + (e.bytes.size() % 2 ? std::string(1, '\0') : std::string());
    }
  }
  out += head + Le32(next) + tail;
  return at;
}

}  // namespace cr2_detail

// The frame's samples in the order the camera codes them: each slice top to
// bottom, the last slice taking the rest of the width.
inline std::vector<uint16> Cr2CodingOrder(const Cr2Recipe& r) {
  std::vector<uint32> edges{0};
  for (uint32 s = 0; s < r.sliceCount && r.sliceWidth; ++s) edges.push_back(edges.back() + r.sliceWidth);
  if (edges.back() != r.width) edges.push_back(r.width);
  std::vector<uint16> coded;
  coded.reserve(r.mosaic.size());
  for (size_t s = 0; s + 1 < edges.size(); ++s)
    for (uint32 row = 0; row < r.height; ++row)
      coded.insert(coded.end(), r.mosaic.begin() + ptrdiff_t(size_t(row) * r.width + edges[s]),
                   r.mosaic.begin() + ptrdiff_t(size_t(row) * r.width + edges[s + 1]));
  return coded;
}

inline std::string WriteCr2(const Cr2Recipe& r) {
  using namespace cr2_detail;
  const std::vector<uint16> coded = r.headerOnly ? std::vector<uint16>(r.width, 0) : Cr2CodingOrder(r);
  dng_memory_stream jpeg(gDefaultDNGAllocator);
  encode_lossless_jpeg(coded.data(), r.headerOnly ? 1 : r.height, r.width / r.parts, r.parts, r.bits, int32(r.width),
                       int32(r.parts), jpeg);
  std::string frame(size_t(jpeg.Length()), '\0');
  jpeg.SetPositionUnchecked(0);
  jpeg.ReadBytes(frame.data(), uint32(frame.size()));
  if (r.headerOnly) {
    // The start-of-frame segment: FF C3, length, precision, then the height.
    const size_t sof = frame.find("\xFF\xC3");
    frame[sof + 5] = char(r.height >> 8);
    frame[sof + 6] = char(r.height & 0xFF);
  }

  std::string out = "II*" + std::string(1, '\0') + Le32(0) + "CR" + std::string{char(2), char(0)} + Le32(0);
  const uint32 frameAt = uint32(out.size());
  out += frame;

  std::vector<uint32> color(std::max<uint32>(300, r.blackWord + 4), 0);
  for (uint32 i = 0; i < 4; ++i) color[r.blackWord + i] = r.black[i];
  std::vector<uint32> sensor(17, 0);
  for (uint32 i = 0; i < 9; ++i) sensor[i] = r.sensor[i];
  sensor[0] = 34;
  const uint32 note = Directory(out, {Long(0x0010, r.modelID), Short(0x00E0, sensor), Short(0x4001, color)}, 0);
  const uint32 noteBytes = uint32(out.size()) - note;
  const uint32 exif = Directory(out, {Short(0x8827, {r.iso}), {0x927C, 7, noteBytes, Le32(note)}}, 0);
  const uint32 last = r.width - r.sliceCount * r.sliceWidth;
  const uint32 fourth = Directory(out,
                                  {Short(259, {6}), Long(273, frameAt), Long(279, uint32(frame.size())),
                                   Short(0xC640, {r.sliceCount, r.sliceWidth, r.sliceWidth ? last : 0})},
                                  0);
  const uint32 third = Directory(out, {Long(254, 1)}, fourth);
  const uint32 second = Directory(out, {Long(254, 1)}, third);
  const uint32 first =
      Directory(out, {Ascii(271, "Canon"), Ascii(272, r.model), Short(274, {1}), Long(34665, exif)}, second);
  std::memcpy(out.data() + 4, Le32(first).data(), 4);
  std::memcpy(out.data() + 12, Le32(fourth).data(), 4);
  return out;
}

// Fills the recipe's mosaic: each row a window into one long random line of
// small steps, at an offset of its own: cheap to make and to code, and a
// misplaced run shows.
inline void FillCr2SampleMosaic(Cr2Recipe& r) {
  constexpr uint32 kOffsets = 4096;
  std::mt19937 rng(5);
  std::vector<uint16> line(r.width + kOffsets);
  for (uint16& v : line) v = uint16(1000 + rng() % 64);
  r.mosaic.resize(size_t(r.width) * r.height);
  for (uint32 row = 0; row < r.height; ++row)
    std::copy_n(line.begin() + rng() % kOffsets, r.width, r.mosaic.begin() + ptrdiff_t(row) * r.width);
}

// A PowerShot G11 file: 3744 x 2784, two 12-bit components a frame row,
// one slice of 1848 and the rest.
inline Cr2Recipe Cr2PowerShotG11() {
  Cr2Recipe r;
  r.model = "Canon PowerShot G11";
  r.modelID = 0x02700000;
  r.iso = 200;
  r.width = 3744;
  r.height = 2784;
  r.sliceCount = 1;
  r.sliceWidth = 1848;
  FillCr2SampleMosaic(r);
  r.black[0] = 128;
  r.black[1] = 129;
  r.black[2] = 130;
  r.black[3] = 131;
  return r;
}

// An EOS 7D file: 5360 x 3516, four 14-bit components a frame row, two
// slices of 1728 and the rest.
inline Cr2Recipe Cr2Eos7D() {
  Cr2Recipe r;
  r.model = "Canon EOS 7D";
  r.modelID = 0x80000250;
  r.width = 5360;
  r.height = 3516;
  r.parts = 4;
  r.bits = 14;
  r.sliceCount = 2;
  r.sliceWidth = 1728;
  r.blackWord = 231;
  FillCr2SampleMosaic(r);
  return r;
}

}  // namespace kestrin_test
