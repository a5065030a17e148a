// Test support: Kodak's compressed raw data from ground truth. Compression
// 65000: CFA rows in blocks of up to 256 samples (difference-coded, or
// packed eight samples to twelve bytes) and YCbCr row pairs in blocks of up
// to 128 columns, each behind a table of where the next block begins.
// Compression 262: 8-bit codes predicted from their neighbours, the
// differences coded with the two fixed prefix codes, in strips of 32 rows.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "tests/support/NefWriter.h"

namespace kestrin_test {

// A difference as JPEG codes it: its bit count and the bits (a negative d
// as d + 2^s - 1).
inline void KodakJpegBits(int32 d, uint32& s, uint32& bits) {
  const uint32 magnitude = uint32(d < 0 ? -d : d);
  s = 0;
  while ((magnitude >> s) != 0) ++s;
  bits = s == 0 ? 0 : uint32(d >= 0 ? d : d + (1 << s) - 1);
}

// Bits consumed from the low end of 16-bit big-endian words.
class KodakLowBitWriter {
 public:
  void Put(uint32 value, uint32 count) {
    for (uint32 i = 0; i < count; ++i) {
      fWord |= ((value >> i) & 1) << fCount;
      if (++fCount == 16) Flush();
    }
  }
  std::string Finish() {
    if (fCount) Flush();
    return fOut;
  }

 private:
  void Flush() {
    fOut += char(fWord >> 8);
    fOut += char(fWord & 0xFF);
    fWord = 0;
    fCount = 0;
  }
  std::string fOut;
  uint32 fWord = 0, fCount = 0;
};

// One coded block: the lengths (two a byte, low nibble first), the filler
// for m mod 4 and the differences.
inline std::string KodakCodedBlock(const std::vector<int32>& differences) {
  const uint32 m = uint32(differences.size());
  std::vector<uint32> lengths(m), bits(m);
  for (uint32 i = 0; i < m; ++i) {
    KodakJpegBits(differences[i], lengths[i], bits[i]);
    if (lengths[i] > 15) throw std::runtime_error("difference too wide");
  }
  std::string out;
  for (uint32 i = 0; i < m; i += 2) out += char(lengths[i] | (i + 1 < m ? lengths[i + 1] << 4 : 0));
  static constexpr uint32 kFiller[4] = {0, 1, 1, 2};
  out += std::string(kFiller[m & 3], '\0');
  KodakLowBitWriter w;
  for (uint32 i = 0; i < m; ++i) w.Put(bits[i], lengths[i]);
  // Cameras end a block where a reader that takes two words whenever it
  // runs short (one word first when the lengths, counted up to a multiple
  // of four, are an odd multiple of four) has taken its last: LibRaw and
  // dcraw read the blocks back to back that way, without the table.
  uint32 taken = ((m + 3) & ~3u) % 8 == 4 ? 2 : 0, held = taken * 8;
  for (uint32 i = 0; i < m; ++i) {
    if (lengths[i] && held < lengths[i]) taken += 4, held += 32;
    held -= lengths[i];
  }
  std::string bitsOut = w.Finish();
  bitsOut.resize(std::max<size_t>(bitsOut.size(), taken), '\0');
  return out + bitsOut;
}

// Eight 12-bit samples in six big-endian words.
inline std::string KodakPackedGroup(const uint16* s) {
  uint32 w[6];
  for (uint32 i = 0; i < 6; ++i) w[i] = s[2 + i] & 0x0FFF;
  w[0] |= uint32(s[0] >> 8 & 15) << 12, w[2] |= uint32(s[0] >> 4 & 15) << 12, w[4] |= uint32(s[0] & 15) << 12;
  w[1] |= uint32(s[1] >> 8 & 15) << 12, w[3] |= uint32(s[1] >> 4 & 15) << 12, w[5] |= uint32(s[1] & 15) << 12;
  std::string out;
  for (uint32 v : w) out += char(v >> 8), out += char(v & 0xFF);
  return out;
}

// Compressed data and its block table (entries relative to the data's
// start; bit 31 for packed blocks).
struct Kodak65000Data {
  std::string data;
  std::vector<uint32> table;
};

// A 12-bit mosaic as CFA blocks; `packed` picks blocks (by index in decode
// order) stored packed.
inline Kodak65000Data KodakEncode65000(const std::vector<uint16>& mosaic, uint32 width, uint32 height,
                                       const std::vector<uint32>& packed = {}) {
  Kodak65000Data out;
  for (uint32 r = 0; r < height; ++r)
    for (uint32 col = 0; col < width; col += 256) {
      const uint32 n = std::min(256u, width - col);
      const uint16* s = mosaic.data() + size_t(r) * width + col;
      const bool pack = std::find(packed.begin(), packed.end(), uint32(out.table.size())) != packed.end();
      if (pack) {
        // A last group short of eight is stored whole, its tail zero.
        for (uint32 i = 0; i < n; i += 8) {
          uint16 group[8] = {};
          std::copy(s + i, s + std::min(n, i + 8), group);
          out.data += KodakPackedGroup(group);
        }
      } else {
        std::vector<int32> d(n);
        for (uint32 i = 0; i < n; ++i) d[i] = int32(s[i]) - (i >= 2 ? int32(s[i - 2]) : 0);
        out.data += KodakCodedBlock(d);
      }
      out.table.push_back(uint32(out.data.size()) | (pack ? 0x80000000u : 0));
    }
  return out;
}

// The RGB a YCbCr triple stands for (R = g + cr, G = g, B = g + cb, with g
// = y - floor((cb + cr + 2) / 4)), limited to 12 bits.
inline void KodakYccRgb(int32 y, int32 cb, int32 cr, uint16* rgb) {
  const int32 g = y - int32(std::floor((cb + cr + 2) / 4.0));
  const int32 v[3] = {g + cr, g, g + cb};
  for (int i = 0; i < 3; ++i) rgb[i] = uint16(std::clamp(v[i], 0, 4095));
}

// YCbCr data from luma per pixel and chroma per 2 x 2 group (cb and cr of
// group (r / 2, c / 2) at index (r / 2) * (width / 2) + c / 2); `rgb` gets the
// interleaved R, G, B the data stands for.
inline Kodak65000Data KodakEncodeYcc(const std::vector<int32>& y, const std::vector<int32>& cb,
                                     const std::vector<int32>& cr, uint32 width, uint32 height,
                                     std::vector<uint16>& rgb) {
  Kodak65000Data out;
  rgb.assign(size_t(width) * height * 3, 0);
  for (uint32 r = 0; r < height; r += 2)
    for (uint32 col = 0; col < width; col += 128) {
      const uint32 n = std::min(128u, width - col);
      std::vector<int32> d;
      int32 ya = 0, yb = 0, pb = 0, pr = 0;
      for (uint32 c = col; c < col + n; c += 2) {
        const size_t top = size_t(r) * width + c, bottom = top + width, g = size_t(r / 2) * (width / 2) + c / 2;
        d.push_back(y[top] - ya), d.push_back(y[top + 1] - y[top]);
        d.push_back(y[bottom] - yb), d.push_back(y[bottom + 1] - y[bottom]);
        d.push_back(cb[g] - pb), d.push_back(cr[g] - pr);
        ya = y[top + 1], yb = y[bottom + 1], pb = cb[g], pr = cr[g];
        for (size_t at : {top, top + 1, bottom, bottom + 1}) KodakYccRgb(y[at], cb[g], cr[g], &rgb[at * 3]);
      }
      out.data += KodakCodedBlock(d);
      out.table.push_back(uint32(out.data.size()));
    }
  return out;
}

// The codes of the two 262 trees, by the bit count they name.
struct KodakCode {
  uint32 code, length;
};
inline KodakCode Kodak262Code(uint32 tree, uint32 s) {
  static constexpr KodakCode kTree0[10] = {{0b00, 2},  {0b010, 3},  {0b011, 3},   {0b100, 3},    {0b101, 3},
                                           {0b110, 3}, {0b1110, 4}, {0b11110, 5}, {0b111110, 6}, {0b111111, 6}};
  static constexpr KodakCode kTree1[10] = {{0b00, 2},       {0b01, 2},      {0b10, 2},     {0b110, 3},
                                           {0b1110, 4},     {0b11110, 5},   {0b111110, 6}, {0b1111110, 7},
                                           {0b11111110, 8}, {0b11111111, 8}};
  return tree ? kTree1[s] : kTree0[s];
}

// One strip's bits from its differences, each coded with the tree of its
// pixel's parity.
inline std::string Kodak262Bits(const std::vector<std::pair<uint32, int32>>& treeAndDifference) {
  NefBitWriter w;
  for (const auto& [tree, d] : treeAndDifference) {
    uint32 s, bits;
    KodakJpegBits(d, s, bits);
    if (s > 9) throw std::runtime_error("difference too wide");
    const KodakCode code = Kodak262Code(tree, s);
    w.Put(code.code, code.length);
    w.Put(bits, s);
  }
  return w.Finish();
}

// The 262 data of an 8-bit image written from `at` on: the strip offsets
// (one more than the strips), then the strips.
inline std::string KodakEncode262(const std::vector<uint8>& image, uint32 width, uint32 height, uint32 at) {
  const uint32 strips = (height + 31) / 32, offsets = (height + 63) / 32;
  std::vector<std::string> coded;
  for (uint32 k = 0; k < strips; ++k) {
    const uint8* buf = image.data() + size_t(k) * 32 * width;
    const uint32 rows = std::min(32u, height - 32 * k);
    std::vector<std::pair<uint32, int32>> diffs;
    const int64 w = width;
    for (uint32 rr = 0; rr < rows; ++rr)
      for (uint32 c = 0; c < width; ++c) {
        const int64 j = int64(rr) * w + c;
        const uint32 r = 32 * k + rr, p = (r + c) & 1;
        int64 a = p ? j - 2 * w : j - w + 1;
        int64 b = p ? (c <= 1 ? -1 : j - 2) : (c == 0 ? -1 : j - w - 1);
        if (a < 0) a = -1;
        if (b < 0) b = a;
        if (a < 0) a = b;
        if (a < 0 && c > 1) a = b = j - 2;
        const int32 prediction = a < 0 ? 0 : (buf[a] + buf[b]) >> 1;
        diffs.push_back({p, int32(buf[j]) - prediction});
      }
    coded.push_back(Kodak262Bits(diffs));
  }
  std::string head, body;
  uint32 pos = at + offsets * 4;
  for (uint32 k = 0; k < offsets; ++k) {
    const uint32 v = pos;
    head += char(v >> 24), head += char(v >> 16 & 0xFF), head += char(v >> 8 & 0xFF), head += char(v & 0xFF);
    if (k < strips) {
      body += coded[k];
      pos += uint32(coded[k].size());
    }
  }
  return head + body;
}

// A TIFF file put together piece by piece in either byte order: blobs and
// directories are appended as they come (offsets absolute), the first
// directory named last.
class RawTiffBuilder {
 public:
  struct Entry {
    uint16 tag, type;
    uint32 count;
    std::string bytes;
  };

  explicit RawTiffBuilder(bool bigEndian) : fBig(bigEndian) {
    fOut = bigEndian ? std::string("MM\0\x2A", 4) : std::string("II\x2A\0", 4);
    fOut += std::string(4, '\0');
  }

  std::string U16(uint32 v) const {
    const std::string b{char(v >> 8 & 0xFF), char(v & 0xFF)};
    return fBig ? b : std::string{b[1], b[0]};
  }
  std::string U32(uint32 v) const { return fBig ? U16(v >> 16) + U16(v & 0xFFFF) : U16(v & 0xFFFF) + U16(v >> 16); }
  Entry Shorts(uint16 tag, const std::vector<uint32>& v, uint16 type = 3) const {
    std::string b;
    for (uint32 x : v) b += U16(x);
    return {tag, type, uint32(v.size()), b};
  }
  Entry Longs(uint16 tag, const std::vector<uint32>& v) const {
    std::string b;
    for (uint32 x : v) b += U32(x);
    return {tag, 4, uint32(v.size()), b};
  }
  Entry Rationals(uint16 tag, const std::vector<double>& v) const {
    std::string b;
    for (double x : v) b += U32(uint32(std::lround(x * 10000))) + U32(10000);
    return {tag, 5, uint32(v.size()), b};
  }
  static Entry Ascii(uint16 tag, const std::string& text) { return {tag, 2, uint32(text.size() + 1), text + '\0'}; }

  uint32 AddBlob(const std::string& bytes) {
    if (fOut.size() & 1) fOut += '\0';
    const uint32 at = uint32(fOut.size());
    fOut += bytes;
    return at;
  }
  // Where the next blob or directory goes.
  uint32 Next() const { return uint32(fOut.size() + (fOut.size() & 1)); }
  uint32 AddDirectory(std::vector<Entry> entries, uint32 next = 0) {
    const uint32 at = Next();
    return AddBlob(DirectoryBytes(std::move(entries), at, next));
  }
  // A directory (entries sorted by tag) as it stands at `at`, its values
  // after it.
  std::string DirectoryBytes(std::vector<Entry> entries, uint32 at, uint32 next = 0) const {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const uint32 values = at + 2 + 12 * uint32(entries.size()) + 4;
    std::string head = U16(uint32(entries.size())), tail;
    for (const Entry& e : entries) {
      head += U16(e.tag) + U16(e.type) + U32(e.count);
      if (e.bytes.size() <= 4) {
        head += e.bytes + std::string(4 - e.bytes.size(), '\0');
      } else {
        head += U32(values + uint32(tail.size()));
        tail += e.bytes + (e.bytes.size() % 2 ? std::string(1, '\0') : std::string());
      }
    }
    return head + U32(next) + tail;
  }
  // The file, its first directory at `ifd0`.
  std::string Finish(uint32 ifd0) {
    std::string out = fOut;
    out.replace(4, 4, U32(ifd0));
    return out;
  }
  uint32 Size() const { return uint32(fOut.size()); }

 private:
  bool fBig;
  std::string fOut;
};

// What a written Kodak file holds: IFD 0 (make, model, orientation, a
// small picture) with one sub-directory (the raw data) or more, the EXIF
// ISO and the private directory's entries.
struct KodakFileRecipe {
  bool bigEndian = false;
  std::string make = "Kodak", model;
  uint32 iso = 0;
  uint32 orientation = 1;
  // IFD 0: the new-subfile mark (-1: none), samples and bits of a plain
  // picture of 16 x 16; a 256-entry curve as its tag 291 when not empty.
  int32 ifd0NewSubFile = 1;
  uint32 ifd0Samples = 3, ifd0Bits = 8;
  std::vector<uint16> ifd0Curve;
  // The sub-directories: entries beyond the strip, given whole.
  struct Raw {
    int32 newSubFile = 0;
    uint32 width = 0, height = 0, bits = 12, samples = 1, compression = 1, photometric = 32803;
    std::string data;
    std::vector<uint32> table;  // tag 65001 when not empty
    std::vector<uint16> curve;  // tag 291 when not empty
    bool easyShare = false;     // tag 64772 giving the data's offset
  };
  std::vector<Raw> raws;
  // The private directory's entries.
  std::vector<std::pair<uint16, std::vector<uint32>>> kodakShorts;
  std::vector<std::pair<uint16, std::vector<uint32>>> kodakLongs;
  std::vector<std::pair<uint16, std::vector<double>>> kodakRationals;
  // Signed 16-bit lists (tags 0x040F, 0x0410) and the curve (0x090D).
  std::vector<int16> blackDeltaH, blackDeltaV;
  std::vector<uint16> linearization;
};

inline std::string WriteKodakFile(const KodakFileRecipe& r) {
  RawTiffBuilder b(r.bigEndian);
  using Entry = RawTiffBuilder::Entry;
  std::vector<uint32> subs;
  for (const KodakFileRecipe::Raw& raw : r.raws) {
    const uint32 at = b.AddBlob(raw.data);
    std::vector<Entry> e = {b.Longs(256, {raw.width}),
                            b.Longs(257, {raw.height}),
                            b.Shorts(258, std::vector<uint32>(raw.samples, raw.bits)),
                            b.Shorts(259, {raw.compression}),
                            b.Shorts(262, {raw.photometric}),
                            b.Longs(273, {at}),
                            b.Shorts(277, {raw.samples}),
                            b.Longs(278, {raw.height}),
                            b.Longs(279, {uint32(raw.data.size())})};
    if (raw.newSubFile >= 0) e.push_back(b.Longs(254, {uint32(raw.newSubFile)}));
    if (!raw.table.empty()) e.push_back(b.Longs(65001, raw.table));
    if (!raw.curve.empty()) e.push_back(b.Shorts(291, {raw.curve.begin(), raw.curve.end()}));
    if (raw.easyShare) {
      std::vector<uint32> v(20, 0);
      v[16] = at - 64;
      e.push_back(b.Longs(64772, v));
    }
    subs.push_back(b.AddDirectory(e));
  }
  std::vector<Entry> exif = {b.Rationals(0x829A, {0.01})};
  if (r.iso) exif.push_back(b.Shorts(0x8827, {r.iso}));
  const uint32 exifAt = b.AddDirectory(exif);
  std::vector<Entry> kodak;
  for (const auto& [tag, v] : r.kodakShorts) kodak.push_back(b.Shorts(tag, v));
  for (const auto& [tag, v] : r.kodakLongs) kodak.push_back(b.Longs(tag, v));
  for (const auto& [tag, v] : r.kodakRationals) kodak.push_back(b.Rationals(tag, v));
  const auto signedList = [&](uint16 tag, const std::vector<int16>& v) {
    std::vector<uint32> u;
    for (int16 x : v) u.push_back(uint16(x));
    return b.Shorts(tag, u, 8);
  };
  if (!r.blackDeltaH.empty()) kodak.push_back(signedList(0x040F, r.blackDeltaH));
  if (!r.blackDeltaV.empty()) kodak.push_back(signedList(0x0410, r.blackDeltaV));
  if (!r.linearization.empty()) kodak.push_back(b.Shorts(0x090D, {r.linearization.begin(), r.linearization.end()}));
  const uint32 kodakAt = kodak.empty() ? 0 : b.AddDirectory(kodak);
  const uint32 pictureBytes = 16 * 16 * r.ifd0Samples * (r.ifd0Bits / 8);
  std::string picture(pictureBytes, '\0');
  for (uint32 i = 0; i < pictureBytes; ++i) picture[i] = char(i * 7);
  const uint32 pictureAt = b.AddBlob(picture);
  std::vector<Entry> e0 = {b.Longs(256, {16}),
                           b.Longs(257, {16}),
                           b.Shorts(258, std::vector<uint32>(r.ifd0Samples, r.ifd0Bits)),
                           b.Shorts(259, {1}),
                           b.Shorts(262, {r.ifd0Samples == 3 ? 2u : 1u}),
                           RawTiffBuilder::Ascii(271, r.make),
                           RawTiffBuilder::Ascii(272, r.model),
                           b.Longs(273, {pictureAt}),
                           b.Shorts(274, {r.orientation}),
                           b.Shorts(277, {r.ifd0Samples}),
                           b.Longs(278, {16}),
                           b.Longs(279, {pictureBytes}),
                           b.Longs(34665, {exifAt})};
  if (r.ifd0NewSubFile >= 0) e0.push_back(b.Longs(254, {uint32(r.ifd0NewSubFile)}));
  if (!subs.empty()) e0.push_back(b.Longs(330, subs));
  if (kodakAt) e0.push_back(b.Longs(33424, {kodakAt}));
  if (!r.ifd0Curve.empty()) e0.push_back(b.Shorts(291, {r.ifd0Curve.begin(), r.ifd0Curve.end()}));
  return b.Finish(b.AddDirectory(e0));
}

// 12-bit samples packed most significant bit first, two in three bytes.
inline std::string KodakPack12(const std::vector<uint16>& samples) {
  std::string out;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    const uint32 a = samples[i] & 0xFFF, b = samples[i + 1] & 0xFFF;
    out += char(a >> 4), out += char((a & 15) << 4 | b >> 8), out += char(b & 0xFF);
  }
  return out;
}

}  // namespace kestrin_test
