// Test support: Olympus raw files from a ground-truth mosaic. The mosaic is
// coded by the compressed format's bit layout (sign, sub-field, low bits,
// unary prefix with its escape, Rice bits, after the restart marker), stored
// as plain words (12 bits packed most significant first in little-endian
// 32-bit words, or 16-bit words with the samples in the top bits), packed
// 12-bit rows of ten
// samples in 16 bytes (low nibble first), or as two fields of rows. The file
// is a little-endian TIFF whose magic is "OR" or "SR": IFD 0 with the raw
// data, the EXIF directory and an "OLYMPUS" maker note whose values stand
// in a 0x2040 sub-directory, as the cameras write them.
#pragma once

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "tests/support/TiffBytes.h"
#include "tests/support/NefWriter.h"

namespace kestrin_test {

// The fourteen parameters, in the maker note's order.
struct OrfCodec {
  uint32 L = 0, t = 3, D = 0, B = 0, P = 15, m = 2, R = 4, kr = 1, ur = 1, kn = 2, un = 2, kmax = 12, Z = 10, Nb = 1;
  std::vector<uint32> Values() const { return {L, t, D, B, P, m, R, kr, ur, kn, un, kmax, Z, Nb}; }
};

// The cameras' codec, which the other readers of these files take as fixed:
// two sub-field bits with a carry of 3/32, a run after three small
// magnitudes, twelve prefix zeros before the escape, and the seven-byte
// lead-in (five marker bytes and the row number).
inline OrfCodec OrfCamerasCodec() {
  OrfCodec c;
  c.L = 0, c.t = 5, c.D = 0, c.B = 2, c.P = 5, c.m = 4, c.R = 3;
  c.kr = 2, c.ur = 3, c.kn = 4, c.un = 7, c.kmax = 15, c.Z = 12, c.Nb = 5;
  return c;
}

// The compressed data of a mosaic (samples 0..16383): the marker, then one
// code per sample; throws when a sample cannot be coded with the codec.
inline std::string OrfEncode(const std::vector<uint16>& mosaic, uint32 width, uint32 height, const OrfCodec& c) {
  std::string out(c.Nb - 1, '\0');
  out += '\x01';
  out += std::string(2, '\0');
  NefBitWriter bits;
  struct Slot {
    uint32 run = 0;
    int64_t carry = 0;
    uint32 magnitude = 0;
    int64_t value = 0;
  } slots[2];
  const int64_t T = int64_t(1) << c.t, D = int32_t(c.D);
  const uint32 M = 1u << (c.m % 32);
  // Written without calls where they are per sample: the frames run to
  // millions of samples, and the sanitizer build does not inline them.
  auto length = [](uint32 v) { return uint32(std::bit_width(v & 0xFFFF)); };
  if (mosaic.size() < size_t(width) * height) throw std::runtime_error("mosaic smaller than the frame");
  const uint16* samples = mosaic.data();  // unchecked: the frames run to millions of samples
  for (uint32 row = 0; row < height; ++row) {
    for (uint32 col = 0; col < width; ++col) {
      Slot& s = slots[col & 1];
      const bool firstCols = col < 2, firstRows = row < 2;
      s.run = (s.magnitude > M || firstCols) ? 0 : s.run + 1;
      const bool run = s.run >= c.R && !firstCols;
      uint32 k = c.kn;
      if (!firstCols) {
        const int64_t extra = int64_t(length(s.magnitude)) - (run ? c.ur : c.un) + 1;
        const uint32 wanted = (run ? c.kr : c.kn) + uint32(extra > 0 ? extra : 0);
        k = wanted < c.kmax ? wanted : c.kmax;
      }
      const uint32 stored = samples[size_t(row) * width + col];
      const int64_t target = stored >> c.L;
      const uint32 lb = stored & ((1u << c.L) - 1);
      int64_t n = D, nw = D;
      if (!firstRows) {
        n = samples[size_t(row - 2) * width + col] >> c.L;
        nw = firstCols ? D : samples[size_t(row - 2) * width + col - 2] >> c.L;
      }
      const int64_t w = firstCols ? D : s.value;
      const int64_t lo = w < n ? w : n, hi = w < n ? n : w;
      const int64_t dn = nw > n ? nw - n : n - nw, dw = nw > w ? nw - w : w - nw;
      int64_t p;
      if (nw >= hi)
        p = lo;
      else if (nw <= lo)
        p = hi;
      else if (dn > T || dw > T)
        p = w + n - nw;
      else
        p = (w + n) >> 1;
      const int64_t C = target - p;
      const int64_t c2 = firstCols ? 0 : s.carry;
      int64_t value = C, sub = 0;
      if (c.B == 1) sub = C & 1, value = ((C - sub) >> 1) - c2;
      if (c.B >= 2) sub = C & 3, value = ((C - sub) >> 2) - c2;
      int64_t d = 0;
      if (c.B == 1) d = c2 + ((C & ~int64_t(1)) >> 1);
      if (c.B >= 2) d = c2 + 3 * ((C & ~int64_t(3)) >> 2);
      s.carry = c.P == 15 ? 0 : d >> c.P;
      const uint32 sign = value < 0 ? 1 : 0;
      const uint32 magnitude = uint32(sign ? -value - 1 : value);
      const uint32 high = magnitude >> k, low = magnitude & ((1u << k) - 1);
      bits.Put(sign, 1);
      bits.Put(uint32(sub), c.B);
      bits.Put(lb, c.L);
      if (high < c.Z) {
        bits.Put(0, high);
        bits.Put(1, 1);
      } else {
        if (high >= (1u << (15 - k))) throw std::runtime_error("sample cannot be coded");
        bits.Put(0, c.Z);
        bits.Put(high, 15 - k);
        bits.Put(0, 1);
      }
      bits.Put(low, k);
      s.magnitude = magnitude;
      s.value = target;
    }
  }
  return out + bits.Finish();
}

// The cameras' plain 12-bit strip: the samples' bits, most significant
// first, stored in little-endian 32-bit words across the whole strip.
inline std::string OrfPlain12(const std::vector<uint16>& mosaic) {
  std::string out = TiffPlain12(mosaic);
  char* word = out.data();
  for (size_t i = 0; i + 4 <= out.size(); i += 4, word += 4) {
    const char b0 = word[0], b1 = word[1];
    word[0] = word[3], word[1] = word[2], word[2] = b1, word[3] = b0;
  }
  return out;
}

// 16-bit little-endian words, each sample shifted left by `shift`.
inline std::string OrfPlain16(const std::vector<uint16>& mosaic, uint32 shift) {
  std::string out;
  out.reserve(mosaic.size() * 2);
  for (uint16 v : mosaic) {
    const uint32 w = uint32(v) << shift;
    out += char(w & 0xFF);
    out += char((w >> 8) & 0xFF);
  }
  return out;
}

// Rows of ten samples in 16 bytes (five three-byte pairs, low nibble first,
// then a pad byte); a row's last group is filled with zeros.
inline std::string OrfPacked12(const std::vector<uint16>& mosaic, uint32 width, uint32 height) {
  std::string out;
  const uint32 groups = (width + 9) / 10;
  for (uint32 r = 0; r < height; ++r)
    for (uint32 g = 0; g < groups; ++g) {
      for (uint32 pair = 0; pair < 5; ++pair) {
        const uint32 c = g * 10 + pair * 2;
        const uint32 a = c < width ? mosaic[size_t(r) * width + c] : 0;
        const uint32 b = c + 1 < width ? mosaic[size_t(r) * width + c + 1] : 0;
        out += char(a & 0xFF);
        out += char((a >> 8 & 0x0F) | (b & 0x0F) << 4);
        out += char(b >> 4);
      }
      out += '\0';
    }
  return out;
}

struct OrfRecipe {
  uint32 magic = 0x4F52;  // "OR"; 0x5352 "SR" for two fields
  std::string make = "OLYMPUS IMAGING CORP.";
  std::string model = "E-P3";
  uint32 width = 4080, height = 3040, bits = 16;
  uint32 orientation = 1;
  // The raw data: one strip, or for "SR" the even field's and the odd
  // field's as two strips.
  std::string data;
  std::string oddData;
  int64_t stripBytesDelta = 0;  // added to the first strip's byte count
  // Maker-note values; a tag is written only when it has a value.
  uint32 validBits = 12;
  int32 cropOrigin[2] = {0, 0};
  uint32 imageSize[2] = {4032, 3024};
  uint32 rawKind = 1;          // 0x0620, which the cameras' coded files leave out; none when 0
  double balance[2] = {0, 0};  // red, blue; tag 0x010A when both are above 0
  // The as-shot levels, red and blue in 1/256: 0x0100 when both are set.
  uint32 asShot[2] = {0, 0};
  std::vector<uint32> codec;         // fourteen values
  uint32 levels[2] = {0, 0};         // 0x0805 when either is set
  double blacks[4] = {0, 0, 0, 0};   // 0x0600, rounded to whole codes
  int32 cropRect[4] = {0, 0, 0, 0};  // left, top, right, bottom: 0x1113 when any is set
  uint32 distortionFlags = 0;
  double distortion[4] = {0, 0, 0, 1};  // k0, k1, k2, s: 0x150A with the flags
  std::vector<double> neutral1, neutral2;
  // A JPEG preview: when set, a 0x2020 camera-settings sub-directory names
  // it (0x0100 valid, 0x0101 its start from the note's, 0x0102 its length)
  // and the note holds its bytes.
  std::string preview;
  // The EXIF CFAPattern (2 x 2, colour codes row by row) the cameras write;
  // none when empty.
  std::string cfa = std::string("\0\1\1\2", 4);
};

// The E-10's frame, the smallest of the table, with its 12 valid bits and
// no data yet.
inline OrfRecipe OrfE10() {
  OrfRecipe r;
  r.model = "E-10";
  r.width = 2256, r.height = 1684;
  r.imageSize[0] = 2240, r.imageSize[1] = 1680;
  r.bits = 12;
  return r;
}

inline std::string WriteOrf(const OrfRecipe& r) {
  using Entry = TiffEntry;
  const auto le16 = Le16, le32 = Le32;
  const auto ifdBytes = LittleEndianIfd;
  auto shorts = [&](std::initializer_list<uint32> v) {
    std::string s;
    for (uint32 x : v) s += le16(x);
    return s;
  };
  // Rationals over 2^20 (signed ones keep their sign in the numerator).
  auto rationals = [&](const std::vector<double>& v) {
    std::string s;
    for (double x : v) s += le32(uint32(int32_t(x * (1 << 20) + (x < 0 ? -0.5 : 0.5)))) + le32(1u << 20);
    return s;
  };
  auto text = [](const std::string& s) { return s + '\0'; };

  // The maker note: "OLYMPUS\0", "II", 3, 0; offsets from its start.
  std::string note;
  {
    std::vector<Entry> e;
    auto one = [&](uint32 tag, uint32 v) { e.push_back({tag, 3, 1, shorts({v})}); };
    if (r.asShot[0] && r.asShot[1]) e.push_back({0x0100, 3, 2, shorts({r.asShot[0], r.asShot[1]})});
    if (r.balance[0] > 0 && r.balance[1] > 0) e.push_back({0x010A, 5, 2, rationals({r.balance[0], r.balance[1]})});
    if (r.neutral1.size() == 3) e.push_back({0x0125, 5, 3, rationals(r.neutral1)});
    if (r.neutral2.size() == 3) e.push_back({0x0126, 5, 3, rationals(r.neutral2)});
    // BlackLevel2, the cameras' four 16-bit values.
    auto level = [](double v) { return uint32(v < 0 ? 0 : v + 0.5); };
    e.push_back(
        {0x0600, 3, 4, shorts({level(r.blacks[0]), level(r.blacks[1]), level(r.blacks[2]), level(r.blacks[3])})});
    one(0x0611, r.validBits);
    e.push_back({0x0612, 8, 1, le16(uint32(r.cropOrigin[0]) & 0xFFFF)});
    e.push_back({0x0613, 8, 1, le16(uint32(r.cropOrigin[1]) & 0xFFFF)});
    one(0x0614, r.imageSize[0]);
    one(0x0615, r.imageSize[1]);
    if (r.rawKind) one(0x0620, r.rawKind);
    for (size_t i = 0; i < r.codec.size() && i < 14; ++i)
      e.push_back({uint32(i < 10 ? 0x0640 + i : 0x0650 + i - 10), 4, 1, le32(r.codec[i])});
    if (r.levels[0] || r.levels[1]) e.push_back({0x0805, 3, 2, shorts({r.levels[0], r.levels[1]})});
    if (r.cropRect[0] || r.cropRect[1] || r.cropRect[2] || r.cropRect[3])
      e.push_back(
          {0x1113, 3, 4,
           shorts({uint32(r.cropRect[0]), uint32(r.cropRect[1]), uint32(r.cropRect[2]), uint32(r.cropRect[3])})});
    if (r.distortionFlags) {
      e.push_back({0x1502, 3, 1, shorts({r.distortionFlags})});
      e.push_back({0x150A, 10, 4, rationals({r.distortion[0], r.distortion[1], r.distortion[2], r.distortion[3]})});
    }
    // The note's own directory at 12 names its sub-directories (type 13),
    // which follow it: the camera settings (with the preview), then the
    // image processing values.
    const uint32 subs = r.preview.empty() ? 1 : 2, noteDir = 2 + 12 * subs + 4;
    std::string settings;
    if (!r.preview.empty()) {
      const uint32 settingsAt = 12 + noteDir, settingsSize = 2 + 3 * 12 + 4;
      const uint32 previewAt = settingsAt + settingsSize + uint32(ifdBytes(e, 0, 0).size());
      settings = ifdBytes(
          {{0x0100, 4, 1, le32(1)}, {0x0101, 4, 1, le32(previewAt)}, {0x0102, 4, 1, le32(uint32(r.preview.size()))}},
          settingsAt, 0);
    }
    const uint32 processingAt = 12 + noteDir + uint32(settings.size());
    const std::string processing = ifdBytes(e, processingAt, 0);
    note = std::string("OLYMPUS\0II\x03\0", 12) + le16(subs);
    if (!r.preview.empty()) note += le16(0x2020) + le16(13) + le32(1) + le32(12 + noteDir);
    note += le16(0x2040) + le16(13) + le32(1) + le32(processingAt) + le32(0) + settings + processing + r.preview;
  }

  const std::string make = text(r.make), model = text(r.model);
  const bool fields = r.magic == 0x5352;
  std::string out;
  uint32 exifAt = 0, dataAt = 0;
  for (int pass = 0; pass < 2; ++pass) {
    const uint32 evenRows = fields ? (r.height + 1) / 2 : r.height;
    const uint32 firstBytes = uint32(int64_t(r.data.size()) + r.stripBytesDelta);
    std::vector<Entry> e = {{254, 4, 1, le32(0)},
                            {256, 4, 1, le32(r.width)},
                            {257, 4, 1, le32(r.height)},
                            {258, 3, 1, shorts({r.bits})},
                            {259, 3, 1, shorts({1})},
                            {262, 3, 1, shorts({32803})},
                            {271, 2, uint32(make.size()), make},
                            {272, 2, uint32(model.size()), model}};
    if (fields) {
      e.push_back({273, 4, 2, le32(dataAt) + le32(dataAt + uint32(r.data.size()))});
    } else {
      e.push_back({273, 4, 1, le32(dataAt)});
    }
    e.push_back({274, 3, 1, shorts({r.orientation})});
    e.push_back({277, 3, 1, shorts({1})});
    e.push_back({278, 4, 1, le32(evenRows)});
    if (fields)
      e.push_back({279, 4, 2, le32(firstBytes) + le32(uint32(r.oddData.size()))});
    else
      e.push_back({279, 4, 1, le32(firstBytes)});
    e.push_back({34665, 4, 1, le32(exifAt)});
    const std::string first = ifdBytes(e, 8, 0);
    const uint32 exifStart = 8 + uint32(first.size());
    std::vector<Entry> exifEntries = {{0x927C, 7, uint32(note.size()), note}};
    if (r.cfa.size() == 4) exifEntries.push_back({0xA302, 7, 8, le16(2) + le16(2) + r.cfa});
    const std::string exif = ifdBytes(exifEntries, exifStart, 0);
    exifAt = exifStart;
    dataAt = (exifStart + uint32(exif.size()) + 1) & ~1u;
    if (pass == 0) continue;
    out = (r.magic == 0x5352 ? std::string("IIRS", 4) : std::string("IIRO", 4)) + le32(8) + first + exif;
    out.resize(dataAt, '\0');
    out += r.data;
    out += r.oddData;
  }
  return out;
}

}  // namespace kestrin_test
