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
#include "tests/support/TiffBytes.h"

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
  // The colour data as the body's version lays it out: its word count and
  // where its as-shot white-balance levels (red, green, green, blue) lie.
  uint32 colorWords = 5120, asShotWord = 71;
  uint16 asShot[4] = {2100, 1024, 1024, 1600};
  // The sensor-information words 0..8; all 0: the frame's size and, as
  // the borders of the picture (inclusive), `borders` (left, top, right,
  // bottom; all 0: the whole frame).
  uint16 sensor[9] = {};
  uint32 borders[4] = {0, 0, 0, 0};
  // A frame whose header claims the size over one coded row: for reads that
  // stop before the pixels, without a full-size mosaic.
  bool headerOnly = false;
  // A small raw: width x height pixels of luma, blue and red chroma
  // (offset by 0x4000) in ycc, chroma coded once for each pair of columns
  // (the even column's); interleave as the slice tag gives it.
  bool smallRaw = false;
  uint32 interleave = 0;
  std::vector<uint16> ycc;
  // The lighting record (0x4018, highlight tone priority in word 3) and the
  // multiple-exposure record (0x4021, the mode in word 1), when not negative.
  int32 highlightTonePriority = -1, multipleExposure = -1;
  // A baseline JPEG preview of that size in IFD 0, as the cameras store it.
  std::string preview;
  uint32 previewWidth = 0, previewHeight = 0;
};

namespace cr2_detail {

struct Entry {
  uint16 tag, type;
  uint32 count;
  std::string bytes;
};

using kestrin_test::Le16;
using kestrin_test::Le32;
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
// bottom, the last slice taking the rest of the width; with an interleave
// V, each group of 2V slice units is coded as units 0, V, 1, V + 1, ...
inline std::vector<uint16> Cr2CodingOrder(const Cr2Recipe& r) {
  const uint32 channels = r.smallRaw ? 3 : 1;
  const std::vector<uint16>& image = r.smallRaw ? r.ycc : r.mosaic;
  const uint64 w = r.width, h = r.height, s = r.sliceWidth;
  const uint64 full = uint64(r.sliceCount) * s * h, last = w - uint64(r.sliceCount) * s;
  std::vector<uint16> coded(image.size());
  for (uint64 p = 0; p < w * h;) {
    // One run: up to the end of a slice unit and of the slice's row.
    uint64 q = p, run = w * h - p;
    if (r.interleave && s) {
      const uint64 unit = p / s, k = unit % (2 * r.interleave), base = unit - k;
      const uint64 placed = k < r.interleave ? base + 2 * k : base + 2 * (k - r.interleave) + 1;
      q = placed * s + p % s;
      run = s - p % s;
    }
    uint64 row = q / w, within = q % w, width = w, left = 0;
    if (s && q < full) {
      row = (q % (s * h)) / s;
      within = q % s;
      width = s;
      left = q / (s * h) * s;
    } else if (s) {
      row = (q - full) / last;
      within = (q - full) % last;
      width = last;
      left = r.sliceCount * s;
    }
    run = std::min(run, width - within);
    const uint64 column = left + within;
    std::copy_n(image.begin() + ptrdiff_t((row * w + column) * channels), run * channels,
                coded.begin() + ptrdiff_t(p * channels));
    p += run;
  }
  return coded;
}

namespace cr2_detail {

// A lossless JPEG of luma sampled 2 x 1 against its two chroma components,
// precision 15, predictor 1, one Huffman table with a 5-bit code for each
// difference category.
class SubsampledFrame {
 public:
  std::string Write(const std::vector<uint16>& coded, uint32 width, uint32 height) {
    std::string out = "\xFF\xD8";
    out += "\xFF\xC4" + Be16(36) + std::string(1, '\0');
    for (uint32 l = 1; l <= 16; ++l) out += char(l == 5 ? 17 : 0);
    for (uint32 v = 0; v <= 16; ++v) out += char(v);
    out += "\xFF\xC3" + Be16(17) + char(15) + Be16(height) + Be16(width) + char(3);
    out += std::string{char(1), char(0x21), char(0), char(2), char(0x11), char(0), char(3), char(0x11), char(0)};
    out += "\xFF\xDA" + Be16(12) + char(3) + std::string{char(1), char(0), char(2), char(0), char(3), char(0)};
    out += std::string{char(1), char(0), char(0)};
    fData.reserve(size_t(width) * height * 4);
    for (uint32 y = 0; y < height; ++y) {
      const uint16* row = coded.data() + size_t(y) * width * 3;
      int32 run[3] = {16384, 16384, 16384};
      if (y) {
        const uint16* above = row - size_t(width) * 3;
        for (uint32 c = 0; c < 3; ++c) run[c] = above[c];
      }
      for (uint32 x = 0; x < width; x += 2) {
        const uint16 values[4] = {row[x * 3], row[x * 3 + 3], row[x * 3 + 1], row[x * 3 + 2]};
        const uint32 component[4] = {0, 0, 1, 2};
        for (uint32 i = 0; i < 4; ++i) {
          Difference(int32(values[i]) - run[component[i]]);
          run[component[i]] = values[i];
        }
      }
    }
    if (fCount) Put(0xFF, 8 - fCount);  // pad the last byte with one bits
    return out + fData + "\xFF\xD9";
  }

 private:
  static std::string Be16(uint32 v) { return std::string{char((v >> 8) & 0xFF), char(v & 0xFF)}; }
  void Put(uint32 bits, uint32 count) {
    fBits = (fBits << count) | (bits & ((1u << count) - 1));
    fCount += count;
    while (fCount >= 8) {
      fCount -= 8;
      const char byte = char((fBits >> fCount) & 0xFF);
      fData += byte;
      if (byte == char(0xFF)) fData += '\0';
    }
  }
  void Difference(int32 d) {
    d = int32(int16(uint16(d)));  // modulo 2^16, as the decoder adds
    const uint32 magnitude = uint32(d < 0 ? -d : d);
    uint32 category = 0;
    while ((magnitude >> category) != 0) ++category;
    Put(category, 5);
    if (category == 0 || category == 16) return;
    Put(uint32(d < 0 ? d + (1 << category) - 1 : d), category);
  }
  std::string fData;
  uint64 fBits = 0;
  uint32 fCount = 0;
};

}  // namespace cr2_detail

inline std::string WriteCr2(const Cr2Recipe& r) {
  using namespace cr2_detail;
  const uint32 channels = r.smallRaw ? 3 : 1;
  const std::vector<uint16> coded =
      r.headerOnly ? std::vector<uint16>(size_t(r.width) * channels, 0) : Cr2CodingOrder(r);
  std::string frame;
  if (r.smallRaw) {
    frame = SubsampledFrame().Write(coded, r.width, r.headerOnly ? 1 : r.height);
  } else {
    dng_memory_stream jpeg(gDefaultDNGAllocator);
    encode_lossless_jpeg(coded.data(), r.headerOnly ? 1 : r.height, r.width / r.parts, r.parts, r.bits, int32(r.width),
                         int32(r.parts), jpeg);
    frame.resize(size_t(jpeg.Length()));
    jpeg.SetPositionUnchecked(0);
    jpeg.ReadBytes(frame.data(), uint32(frame.size()));
  }
  if (r.headerOnly) {
    // The start-of-frame segment: FF C3, length, precision, then the height.
    const size_t sof = frame.find("\xFF\xC3");
    frame[sof + 5] = char(r.height >> 8);
    frame[sof + 6] = char(r.height & 0xFF);
  }

  std::string out = "II*" + std::string(1, '\0') + Le32(0) + "CR" + std::string{char(2), char(0)} + Le32(0);
  const uint32 frameAt = uint32(out.size());
  out += frame;

  std::vector<uint32> color(std::max({r.colorWords, r.blackWord + 4, r.asShotWord + 4}), 0);
  for (uint32 i = 0; i < 4; ++i) color[r.blackWord + i] = r.black[i];
  for (uint32 i = 0; i < 4; ++i) color[r.asShotWord + i] = r.asShot[i];
  std::vector<uint32> sensor(17, 0);
  for (uint32 i = 0; i < 9; ++i) sensor[i] = r.sensor[i];
  if (std::all_of(std::begin(r.sensor), std::end(r.sensor), [](uint16 v) { return v == 0; })) {
    // As the bodies write it: the frame's size, then the picture's borders.
    const bool whole = std::all_of(std::begin(r.borders), std::end(r.borders), [](uint32 v) { return v == 0; });
    const uint32 borders[4] = {whole ? 0 : r.borders[0], whole ? 0 : r.borders[1], whole ? r.width - 1 : r.borders[2],
                               whole ? r.height - 1 : r.borders[3]};
    sensor[1] = r.width, sensor[2] = r.height;
    for (uint32 i = 0; i < 4; ++i) sensor[5 + i] = borders[i];
  }
  sensor[0] = 34;
  // The camera settings the bodies write first (their byte count, then
  // zeros: no lens named, a RAW of full size), the aperture's APEX 4 at 26.
  std::vector<uint32> settings(49, 0);
  settings[0] = 2 * 49;
  settings[26] = 4 * 32;
  std::vector<Entry> noteEntries{Short(0x0001, settings), Long(0x0010, r.modelID), Short(0x00E0, sensor),
                                 Short(0x4001, color)};
  // Records of 32-bit words whose first word is their byte count.
  auto record = [](uint16 tag, uint32 count, uint32 at, uint32 value) {
    std::string b = Le32(4 * count);
    for (uint32 i = 1; i < count; ++i) b += Le32(i == at ? value : 0);
    return Entry{tag, 4, count, b};
  };
  if (r.highlightTonePriority >= 0) noteEntries.push_back(record(0x4018, 7, 3, uint32(r.highlightTonePriority)));
  if (r.multipleExposure >= 0) noteEntries.push_back(record(0x4021, 5, 1, uint32(r.multipleExposure)));
  const uint32 note = Directory(out, noteEntries, 0);
  const uint32 noteBytes = uint32(out.size()) - note;
  const uint32 exif = Directory(out, {Short(0x8827, {r.iso}), {0x927C, 7, noteBytes, Le32(note)}}, 0);
  const uint32 last = r.width - r.sliceCount * r.sliceWidth;
  const uint32 fourth = Directory(out,
                                  {Short(259, {6}), Long(273, frameAt), Long(279, uint32(frame.size())),
                                   Short(0xC640, {r.sliceCount, r.sliceWidth, r.sliceWidth ? last : 0})},
                                  0);
  const uint32 third = Directory(out, {Long(254, 1)}, fourth);
  const uint32 second = Directory(out, {Long(254, 1)}, third);
  std::vector<Entry> ifd0 = {Ascii(271, "Canon"), Ascii(272, r.model), Short(274, {1}), Long(34665, exif)};
  if (!r.preview.empty()) {
    const uint32 previewAt = uint32(out.size());
    out += r.preview;
    ifd0.insert(ifd0.begin(), {Long(256, r.previewWidth), Long(257, r.previewHeight), Short(258, {8, 8, 8}),
                               Short(259, {6}), Short(262, {6}), Long(273, previewAt), Short(277, {3}),
                               Long(278, r.previewHeight), Long(279, uint32(r.preview.size()))});
    std::stable_sort(ifd0.begin(), ifd0.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  }
  const uint32 first = Directory(out, ifd0, second);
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

// The sensor's masked border (the rows above `top`, the columns left of
// `left` and, when `right` is not 0, the columns from `right` on) at the
// blacks the colour data gives, cell by cell, as a body's covered pixels
// read.
inline void DarkenCr2Border(Cr2Recipe& r, uint32 top, uint32 left, uint32 right = 0) {
  for (uint32 row = 0; row < r.height; ++row)
    for (uint32 col = 0; col < r.width; ++col)
      if (row < top || col < left || (right != 0 && col >= right))
        r.mosaic[size_t(row) * r.width + col] = r.black[(row & 1) * 2 + (col & 1)];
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
  r.borders[0] = 24, r.borders[1] = 28, r.borders[2] = 3671, r.borders[3] = 2763;
  // Covered on the right too, from column 3692 on, where dcraw measures
  // its black.
  DarkenCr2Border(r, 16, 8, 3692);
  return r;
}

// A file of a later EOS body: four 14-bit components a frame row, two
// slices of `sliceWidth` and the rest, the colour data's version of
// `colorWords` words (blacks at 231, black level `black` and the three
// above it), the picture inside the sensor's `borders`, and the masked
// border above `top` and left of `left` dark.
inline Cr2Recipe Cr2LaterEos(const char* model, uint32 modelID, uint32 width, uint32 height, uint32 sliceWidth,
                             uint32 colorWords, uint16 black, const uint32 (&borders)[4], uint32 top, uint32 left) {
  Cr2Recipe r;
  r.model = model;
  r.modelID = modelID;
  r.width = width;
  r.height = height;
  r.parts = 4;
  r.bits = 14;
  r.sliceCount = 2;
  r.sliceWidth = sliceWidth;
  r.blackWord = 231;
  r.colorWords = colorWords, r.asShotWord = 63;
  for (uint32 i = 0; i < 4; ++i) r.black[i] = uint16(black + i);
  std::copy_n(borders, 4, r.borders);
  FillCr2SampleMosaic(r);
  DarkenCr2Border(r, top, left);
  return r;
}

// An EOS 550D file: 5344 x 3516 in slices of 1728, the colour data of 1338
// words, the picture 5184 x 3456.
inline Cr2Recipe Cr2Eos550D() {
  return Cr2LaterEos("Canon EOS 550D", 0x80000270, 5344, 3516, 1728, 1338, 2046, {152, 56, 5335, 3511}, 51, 142);
}

// An EOS 1100D file: 4352 x 2874 in slices of 1440, the colour data of 1346
// words, the picture 4272 x 2848.
inline Cr2Recipe Cr2Eos1100D() {
  return Cr2LaterEos("Canon EOS 1100D", 0x80000288, 4352, 2874, 1440, 1346, 254, {72, 24, 4343, 2871}, 18, 62);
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
  r.colorWords = 1338, r.asShotWord = 63;
  FillCr2SampleMosaic(r);
  return r;
}

// An EOS 40D small raw: 1944 x 1296 in three slices of 488 and the rest;
// random luma around 2500 and chroma within 300 of the offset.
inline Cr2Recipe Cr2Eos40DSmallRaw() {
  Cr2Recipe r;
  r.model = "Canon EOS 40D";
  r.modelID = 0x80000190;
  r.width = 1944;
  r.height = 1296;
  r.sliceCount = 3;
  r.sliceWidth = 488;
  r.colorWords = 692, r.asShotWord = 63;
  r.smallRaw = true;
  r.ycc.resize(size_t(r.width) * r.height * 3);
  std::mt19937 rng(3);
  for (uint32 y = 0; y < r.height; ++y)
    for (uint32 x = 0; x < r.width; x += 2) {
      uint16* p = &r.ycc[(size_t(y) * r.width + x) * 3];
      p[0] = uint16(2000 + rng() % 1000);
      p[3] = uint16(2000 + rng() % 1000);
      p[1] = p[4] = uint16(0x4000 - 300 + rng() % 600);
      p[2] = p[5] = uint16(0x4000 - 300 + rng() % 600);
    }
  return r;
}

// An EOS 20D file: 3596 x 2360 unsliced, its black measured on the columns
// left of the active area: levels 250, 253 and 256 by row, and a hot pixel
// of 4000 in column 5 of every row.
inline Cr2Recipe Cr2Eos20D() {
  Cr2Recipe r;
  r.model = "Canon EOS 20D";
  r.modelID = 0x80000175;
  r.width = 3596;
  r.height = 2360;
  r.colorWords = 582, r.asShotWord = 25;
  FillCr2SampleMosaic(r);
  for (uint32 y = 0; y < r.height; ++y) {
    for (uint32 x = 0; x < 74; ++x) r.mosaic[size_t(y) * r.width + x] = uint16(250 + 3 * (y % 3));
    r.mosaic[size_t(y) * r.width + 5] = 4000;
  }
  return r;
}

}  // namespace kestrin_test
