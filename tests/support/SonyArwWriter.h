// Test support: minimal Sony ARW files from a ground-truth mosaic. A
// little-endian TIFF whose IFD 0 is the raw IFD (new-subfile type 0, CFA
// photometric interpretation, one strip); the data is the mosaic packed as
// 12-bit pairs, as blocks of 16 samples, or any bytes the caller gives.
// With `sony` set the file also carries what the cameras' files hold for
// the readers: an EXIF directory (picture size, ISO, the maker note with
// model ID, file format and noise reduction), the tone curve and crop in
// the raw IFD, and the private data pointing at the enciphered block of
// black levels and daylight levels.
#pragma once

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "raw/formats/wz_sony_decipher.h"
#include "tests/support/TiffBytes.h"

namespace kestrin_test {

struct SonyArwRecipe {
  uint32 width = 3880, height = 2600;
  std::string model = "DSLR-A200";
  std::string data;  // the raw strip
  uint32 orientation = 1;
  // As the cameras declare block data: 32767 and 8 bits (one byte a sample).
  uint32 compression = 1, bitsPerSample = 12;

  bool sony = false;
  uint32 modelID = 0;  // maker-note 0xB001 when not 0
  uint8 fileFormat[4] = {3, 0, 0, 0};
  int32 noiseReduction = -1;  // maker-note 0x2009 when 0 or more
  uint32 exifWidth = 0, exifHeight = 0, iso = 0;
  uint16 black[4] = {};  // 0x7300 (or `blackTag`) when the first is not 0
  uint16 blackTag = 0x7300;
  uint16 daylight[3] = {};  // 0x7480 (R, G, B) when G is not 0
  uint16 grbg[4] = {};      // the as-shot levels 0x7303 (G, R, B, G) when the first is not 0
  uint16 rggb[4] = {};      // the as-shot levels 0x7313 (R, G, G, B) when the second is not 0
  uint16 curve[4] = {};     // 0x7010 when the last is not 0
  uint32 crop[4] = {};      // top, left, width, height: 0x74C7 and 0x74C8 when the width is not 0
  uint32 key = 0x2468ACE1;
  uint32 storedKey = 0;     // 0x7221's value when not 0: a block enciphered with another key
  bool privateData = true;  // the 0xC634 tag
};

namespace sony_detail {

// A tag's values; values of more than four bytes follow the directory,
// unless `at` places them (then the entry points there).
struct Tag {
  uint16 code, type;
  uint32 count;
  std::string bytes;
  uint32 at = 0;
};

inline Tag Shorts(uint16 code, std::initializer_list<uint32> values) {
  std::string b;
  for (uint32 v : values) b += Le16(v);
  return {code, 3, uint32(values.size()), b};
}
inline Tag Longs(uint16 code, std::initializer_list<uint32> values) {
  std::string b;
  for (uint32 v : values) b += Le32(v);
  return {code, 4, uint32(values.size()), b};
}
inline Tag Text(uint16 code, const std::string& text) { return {code, 2, uint32(text.size() + 1), text + '\0'}; }

// Appends a directory (tags sorted) and its values at an even offset, which
// it returns.
inline uint32 Directory(std::string& out, std::vector<Tag> tags, uint32 next = 0) {
  std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.code < b.code; });
  if (out.size() % 2) out += '\0';
  const uint32 at = uint32(out.size());
  const uint32 values = at + 2 + 12 * uint32(tags.size()) + 4;
  std::string head = Le16(uint32(tags.size())), tail;
  for (const Tag& t : tags) {
    head += Le16(t.code) + Le16(t.type) + Le32(t.count);
    if (t.at) {
      head += Le32(t.at);
    } else if (t.bytes.size() <= 4) {
      head += t.bytes + std::string(4 - t.bytes.size(), '\0');
    } else {
      head += Le32(values + uint32(tail.size()));
      tail += t.bytes + std::string(t.bytes.size() % 2, '\0');
    }
  }
  out += head + Le32(next) + tail;
  return at;
}

// The as-shot levels of the enciphered block, as the bodies write them.
struct SonyAsShot {
  const uint16* grbg = nullptr;  // 0x7303 when its first is not 0
  const uint16* rggb = nullptr;  // 0x7313 when its second is not 0
  uint16 blackTag = 0x7300;      // or 0x7310
};

// The enciphered block of black, daylight and as-shot levels and the
// private-data directory that points at it; returns the directory's offset.
inline uint32 SonyPrivate(std::string& out, const uint16 black[4], const uint16 daylight[3], uint32 key,
                          uint32 storedKey = 0, const SonyAsShot& asShot = {}) {
  std::vector<Tag> inner;
  if (black[0]) inner.push_back(Shorts(asShot.blackTag, {black[0], black[1], black[2], black[3]}));
  if (daylight[1]) inner.push_back(Shorts(0x7480, {daylight[0], daylight[1], daylight[2]}));
  if (const uint16* g = asShot.grbg; g && g[0]) inner.push_back(Shorts(0x7303, {g[0], g[1], g[2], g[3]}));
  if (const uint16* l = asShot.rggb; l && l[1]) inner.push_back(Shorts(0x7313, {l[0], l[1], l[2], l[3]}));
  inner.push_back(Longs(0x7001, {0}));  // a block is never empty
  while (out.size() % 4) out += '\0';
  const uint32 block = Directory(out, inner);
  while (out.size() % 4) out += '\0';
  const uint32 size = uint32(out.size()) - block;
  wz_sony_decipher cipher;
  cipher.Init(key);
  cipher.ApplyBytes(reinterpret_cast<uint8*>(out.data()) + block, size / 4);
  return Directory(out, {Longs(0x7200, {block}), Longs(0x7201, {size}), Longs(0x7221, {storedKey ? storedKey : key})});
}

// The EXIF directory with the picture size, ISO and a maker note of the
// given tags; returns its offset.
inline uint32 SonyExif(std::string& out, std::vector<Tag> note, uint32 width, uint32 height, uint32 iso) {
  const uint32 noteAt = Directory(out, std::move(note));
  const uint32 noteSize = uint32(out.size()) - noteAt;
  std::vector<Tag> exif{{0x927C, 7, noteSize, "", noteAt}};
  if (width) exif.push_back(Longs(0xA002, {width}));
  if (height) exif.push_back(Longs(0xA003, {height}));
  if (iso) exif.push_back(Shorts(0x8827, {iso}));
  return Directory(out, exif);
}

}  // namespace sony_detail

// Pairs of three bytes, low nibble first (the data of compression 32767),
// or most significant bits first (the cameras' uncompressed files,
// compression 1); an odd width's last pair gets a zero second sample.
inline std::string SonyPacked12(const std::vector<uint16>& mosaic, uint32 width, uint32 height,
                                bool mostSignificantFirst = false) {
  std::string out;
  const uint32 pairs = (width + 1) / 2;
  out.reserve(size_t(pairs) * 3 * height);
  for (uint32 row = 0; row < height; ++row)
    for (uint32 p = 0; p < pairs; ++p) {
      const uint32 a = mosaic[size_t(row) * width + 2 * p];
      const uint32 b = 2 * p + 1 < width ? mosaic[size_t(row) * width + 2 * p + 1] : 0;
      if (mostSignificantFirst) {
        out += char(a >> 4);
        out += char((a & 0x0F) << 4 | (b >> 8 & 0x0F));
        out += char(b & 0xFF);
        continue;
      }
      out += char(a & 0xFF);
      out += char((a >> 8 & 0x0F) | (b & 0x0F) << 4);
      out += char(b >> 4);
    }
  return out;
}

// One block from its fields, bit 0 of the first byte upward: maximum,
// minimum, their positions, then the fourteen steps.
inline std::string SonyArw2Block(uint32 maximum, uint32 minimum, uint32 maxAt, uint32 minAt, const uint32 steps[14]) {
  uint64 words[2] = {};
  uint32 at = 0;
  auto put = [&](uint32 value, uint32 count) {
    const uint64 bits = value & ((1u << count) - 1);
    words[at / 64] |= bits << (at % 64);
    if (at % 64 + count > 64) words[1] |= bits >> (64 - at % 64);
    at += count;
  };
  put(maximum, 11);
  put(minimum, 11);
  put(maxAt, 4);
  put(minAt, 4);
  for (uint32 i = 0; i < 14; ++i) put(steps[i], 7);
  std::string bytes(16, '\0');
  for (uint32 i = 0; i < 16; ++i) bytes[i] = char(words[i / 8] >> (i % 8 * 8) & 0xFF);
  return bytes;
}

// Block data of random blocks (every spread class) and the samples they
// hold before the tone curve, row by row. Below a `top` under 2047 no
// sample passes it, as in a camera's file, where the curve takes the
// sensor's full well to no more than 14 bits.
inline std::string SonyArw2Data(uint32 width, uint32 height, std::vector<uint16>& samples, uint32 seed = 5,
                                uint32 top = 2047) {
  std::mt19937 rng(seed);
  const uint32 groups = (width + 31) / 32;
  samples.assign(size_t(width) * height, 0);
  std::string out;
  out.reserve(size_t(groups) * 32 * height);
  const uint32 tops[5] = {127, 255, 511, 1023, 0};
  for (uint32 row = 0; row < height; ++row)
    for (uint32 g = 0; g < groups; ++g)
      for (uint32 half = 0; half < 2; ++half) {
        // The minimum leaves the maximum within `top` and, for the widest
        // class, a spread that still needs its shift of 4.
        const uint32 s = rng() % 5;
        const uint32 minimum = rng() % std::min<uint32>(1000, s == 4 ? top - 1023 : top - tops[s] + 1);
        const uint32 maximum = s == 4 ? top : minimum + tops[s];
        const uint32 maxAt = rng() % 16, minAt = (maxAt + 1 + rng() % 15) % 16;
        uint32 steps[14], values[16];
        values[maxAt] = maximum;
        values[minAt] = minimum;
        for (uint32 i = 0, k = 0; i < 16; ++i) {
          if (i == maxAt || i == minAt) continue;
          steps[k] = rng() % 128;
          if (top < 2047) steps[k] = std::min(steps[k], (top - minimum) >> s);
          values[i] = std::min<uint32>(minimum + (steps[k] << s), 2047);
          ++k;
        }
        out += SonyArw2Block(maximum, minimum, maxAt, minAt, steps);
        for (uint32 i = 0; i < 16; ++i) {
          const uint32 column = g * 32 + 2 * i + half;
          if (column < width) samples[size_t(row) * width + column] = uint16(values[i]);
        }
      }
  return out;
}

// A DSLR-A700 of the cameras' tags whose strip is `mosaic` packed 12-bit,
// low nibble first (compression 32767).
inline SonyArwRecipe SonyA700Recipe(const std::vector<uint16>& mosaic) {
  SonyArwRecipe r;
  r.sony = true;
  r.model = "DSLR-A700";
  r.modelID = 258;
  r.width = 4288, r.height = 2856;
  r.compression = 32767;
  r.data = SonyPacked12(mosaic, r.width, r.height);
  return r;
}

inline std::string WriteSonyArw(const SonyArwRecipe& r) {
  using namespace sony_detail;
  std::string out = "II*" + std::string(1, '\0') + Le32(0);
  const uint32 dataAt = uint32(out.size());
  out += r.data;
  std::vector<Tag> ifd{Longs(254, {0}),
                       Longs(256, {r.width}),
                       Longs(257, {r.height}),
                       Shorts(258, {r.bitsPerSample}),
                       Shorts(259, {r.compression}),
                       Shorts(262, {32803}),
                       Text(271, "SONY"),
                       Text(272, r.model),
                       Longs(273, {dataAt}),
                       Shorts(274, {r.orientation}),
                       Shorts(277, {1}),
                       Longs(278, {r.height}),
                       Longs(279, {uint32(r.data.size())})};
  if (r.sony) {
    std::vector<Tag> note{{0xB000, 1, 4, std::string(reinterpret_cast<const char*>(r.fileFormat), 4)}};
    if (r.modelID) note.push_back(Shorts(0xB001, {r.modelID}));
    if (r.noiseReduction >= 0) note.push_back(Shorts(0x2009, {uint32(r.noiseReduction)}));
    ifd.push_back(Longs(0x8769, {SonyExif(out, note, r.exifWidth, r.exifHeight, r.iso)}));
    if (r.privateData)
      ifd.push_back({0xC634, 1, 4,
                     Le32(SonyPrivate(out, r.black, r.daylight, r.key, r.storedKey, {r.grbg, r.rggb, r.blackTag}))});
    if (r.curve[3]) ifd.push_back(Shorts(0x7010, {r.curve[0], r.curve[1], r.curve[2], r.curve[3]}));
    if (r.crop[2]) {
      ifd.push_back(Longs(0x74C7, {r.crop[0], r.crop[1]}));
      ifd.push_back(Longs(0x74C8, {r.crop[2], r.crop[3]}));
    }
  }
  const std::string first = Le32(Directory(out, ifd));
  out.replace(4, 4, first);
  return out;
}

}  // namespace kestrin_test
