// Test support: Nikon raw files from a ground-truth mosaic. The mosaic is
// Huffman-coded with the built-in code tables (differences from the same
// vertical and horizontal predictors the camera uses; where a lossy table
// cannot code a difference exactly the nearest code is taken and the
// ground truth becomes what it gives), or stored as plain 12-bit or 16-bit
// words. The file is a big-endian TIFF: IFD 0 (optionally preceded by a
// decoy directory through SubIFDs), the EXIF directory with the ISO speed
// and a type-2 Nikon maker note holding the white balance, its levels,
// Active D-Lighting and the compression data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "raw/formats/wz_nikon_decoder.h"
#include "raw/input/wz_shared.h"
#include "tests/support/TiffBytes.h"

namespace kestrin_test {

class NefBitWriter {
 public:
  // The low `count` bits of `value`, most significant first. Whole bytes
  // leave the accumulator at once (a bit at a time made the writer the
  // slowest part of the tests that code whole frames); fewer than eight
  // wait in it between calls, so 32 more always fit.
  void Put(uint32 value, uint32 count) {
    if (count > 32) {
      Put(0, count - 32);
      count = 32;
    }
    fBits = fBits << count | (uint64_t(value) & ((uint64_t(1) << count) - 1));
    fCount += count;
    while (fCount >= 8) {
      fCount -= 8;
      fOut += char(uint8(fBits >> fCount));
    }
    fBits &= (uint64_t(1) << fCount) - 1;
  }
  std::string Finish() {
    if (fCount) Put(0, 8 - fCount);
    return fOut;
  }

 private:
  std::string fOut;
  uint64_t fBits = 0;
  uint32 fCount = 0;
};

// Codes a mosaic as the compressed data. `mosaic` is replaced by what a
// decoder gives back (equal to it for the lossless tables).
class NefEncoder {
 public:
  NefEncoder(uint32 table, uint32 bits, uint32 splitRow, const uint16 vpred[4])
      : fTable(table), fSplitRow(splitRow), fMax(int32((1u << bits) - 1)) {
    for (uint32 k = 0; k < 4; ++k) fVPred[k >> 1][k & 1] = vpred[k];
    Select(table);
  }

  std::string Encode(std::vector<uint16>& mosaic, uint32 width, uint32 height) {
    NefBitWriter out;
    for (uint32 r = 0; r < height; ++r) {
      if (fSplitRow != 0 && r == fSplitRow) Select(fTable + 1);
      int32 h[2] = {0, 0};
      for (uint32 c = 0; c < width; ++c) {
        uint16& sample = mosaic[size_t(r) * width + c];
        const int32 p = c < 2 ? fVPred[r & 1][c] : h[c & 1];
        const int32 got = Code(out, p, sample);
        if (c < 2) fVPred[r & 1][c] = got;
        h[c & 1] = got;
        sample = uint16(got);
      }
    }
    return out.Finish();
  }

 private:
  struct Leaf {
    uint32 code, length, value;
  };

  void Select(uint32 table) {
    const uint8* t = kNefCodeTables[table];
    fLeaves.clear();
    uint32 code = 0, i = 0;
    for (uint32 len = 1; len <= 16; ++len, code <<= 1)
      for (uint32 k = 0; k < t[len - 1]; ++k) fLeaves.push_back({code++, len, t[16 + i++]});
  }

  // The difference a leaf's extra bits stand for, as the decoder reads it.
  static int32 Difference(uint32 len, uint32 sh, uint32 b) {
    if (len == 0) return 0;
    int32 d = sh == 0 ? int32(b) : ((2 * int32(b) + 1) << sh) >> 1;
    if ((d & (1 << (len - 1))) == 0) d -= sh == 0 ? (1 << len) - 1 : 1 << len;
    return d;
  }

  int32 Code(NefBitWriter& out, int32 p, int32 target) {
    const int32 want = target - p;
    const uint32 magnitude = uint32(want < 0 ? -want : want);
    uint32 category = 0;
    while ((magnitude >> category) != 0) ++category;
    // The exact code of a lossless leaf, when the table has one.
    for (const Leaf& leaf : fLeaves)
      if (leaf.value == category) {
        out.Put(leaf.code, leaf.length);
        if (category) out.Put(uint32(want > 0 ? want : want + (1 << category) - 1), category);
        return target;
      }
    // Otherwise the nearest value any code gives: for a leaf without
    // dropped bits the nearest difference of its length on either side, for
    // one with dropped bits each of its few values.
    int32 best = -1, bestError = 1 << 30;
    uint32 bestLeaf = 0, bestBits = 0;
    auto consider = [&](uint32 i, uint32 b, int32 d) {
      const int32 got = std::clamp(p + d, 0, fMax);
      const int32 error = got > target ? got - target : target - got;
      if (error < bestError) {
        best = got;
        bestError = error;
        bestLeaf = i;
        bestBits = b;
      }
    };
    for (uint32 i = 0; i < fLeaves.size(); ++i) {
      const uint32 len = fLeaves[i].value & 15, sh = fLeaves[i].value >> 4;
      if (len == 0) {
        consider(i, 0, 0);
      } else if (sh == 0) {
        const int32 lo = 1 << (len - 1), hi = (1 << len) - 1;
        const int32 up = std::clamp(want, lo, hi), down = std::clamp(want, -hi, -lo);
        consider(i, uint32(up), up);
        consider(i, uint32(down + hi), down);
      } else {
        const uint32 extra = len > sh ? len - sh : 0;
        for (uint32 b = 0; b < (1u << extra); ++b) consider(i, b, Difference(len, sh, b));
      }
    }
    const Leaf& leaf = fLeaves[bestLeaf];
    out.Put(leaf.code, leaf.length);
    const uint32 len = leaf.value & 15, sh = leaf.value >> 4;
    out.Put(bestBits, len > sh ? len - sh : 0);
    return best;
  }

  uint32 fTable, fSplitRow;
  int32 fMax;
  int32 fVPred[2][2];
  std::vector<Leaf> fLeaves;
};

struct NefRecipe {
  std::string make = "NIKON CORPORATION";
  std::string model = "NIKON D90";
  uint32 width = 4310, height = 32, bits = 12;
  uint32 compression = 34713;  // 1 for plain words
  uint32 photometric = 32803;
  uint32 orientation = 1;
  uint32 iso = 200;
  std::string data;              // the raw strip
  std::string compressionData;   // maker-note tag 0x0096; none when empty
  std::string whiteBalance;      // tag 0x0005; none when empty
  double wbRed = 0, wbBlue = 0;  // tag 0x000C when both are above 0
  uint32 activeDLighting = 0;    // tag 0x0022 when not 0
  // Tag 0x0E01, Nikon Capture's record with its rotation entry, when not
  // negative (behind an entry of another id).
  int32 captureRotation = -1;
  // Tag 0x0014, the later COOLPIX bodies' NRW record (version 0102), when
  // nrwLevels[1] is set: the black level and the levels R, G, G, B as
  // stored, red and blue halved.
  uint32 nrwBlack = 0;
  uint32 nrwLevels[4] = {0, 0, 0, 0};
  // The serial number (0x001D) and shutter count (0x00A7) when set, and
  // tag 0x0097 when balance[0] is set: a version 0217 colour balance whose
  // levels G, R, B, G stand 4 bytes into the part enciphered from byte 284
  // under those two keys.
  std::string serial;
  int64 shutterCount = -1;
  uint32 serialKey = 0;  // the key the serial gives
  uint16 balance[4] = {0, 0, 0, 0};
  // A CFA directory of this width before the raw one (IFD 0, with the raw
  // one as its SubIFD), both of new-subfile type 0; none when 0.
  uint32 decoyWidth = 0;
  // IFD 0 as the cameras write it: an 8-bit RGB thumbnail of this size
  // (new-subfile type 1; its pixels, mid grey when empty) with the raw
  // directory as its SubIFD; none when 0.
  uint32 thumbnailWidth = 0, thumbnailHeight = 0;
  std::string thumbnailPixels;
  // The EXIF lens record (LensSpecification: focal lengths and f-numbers,
  // shortest and longest, and LensModel) when the model is not empty.
  std::string lensModel;
  double lensInfo[4] = {0, 0, 0, 0};
  // The raw directory's CFARepeatPatternDim and CFAPattern (0x828D, 0x828E),
  // colour codes row by row, as the cameras write them; none when empty.
  std::string cfa = std::string("\0\1\1\2", 4);
};

// Tag 0x0096 of the lossless cameras: 46 bytes, the four predictors at 2.
inline std::string NefLosslessCompressionData(const uint16 vpred[4]) {
  std::string out(46, '\0');
  out[0] = 0x46;
  out[1] = 0x30;
  for (uint32 k = 0; k < 4; ++k) {
    out[2 + 2 * k] = char(vpred[k] >> 8);
    out[3 + 2 * k] = char(vpred[k] & 0xFF);
  }
  return out;
}

// Tag 0x0096 of the lossy cameras: 624 bytes, the predictors at 2, the
// 257-point curve at 10 and the split row at 562.
inline std::string NefLossyCompressionData(const uint16 vpred[4], const std::vector<uint16>& curve, uint32 splitRow) {
  std::string out = NefLosslessCompressionData(vpred);
  out.resize(624, '\0');
  out[0] = 0x44;
  out[1] = 0x20;
  auto put16 = [&](size_t at, uint32 v) {
    out[at] = char((v >> 8) & 0xFF);
    out[at + 1] = char(v & 0xFF);
  };
  put16(10, uint32(curve.size()));
  for (size_t i = 0; i < curve.size() && 12 + 2 * i + 1 < 562; ++i) put16(12 + 2 * i, curve[i]);
  put16(562, splitRow);
  return out;
}

// The D100's packed rows: ten 12-bit samples (high nibble first) and a
// filler byte in each group of 16 bytes, every row whole groups, the last
// group's tail zero.
inline std::string NefPacked12Groups(const std::vector<uint16>& mosaic, uint32 width, uint32 height) {
  std::string out;
  const uint32 columns = (width + 9) / 10 * 10;
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c = 0; c < columns; c += 2) {
      const auto at = [&](uint32 col) { return col < width ? uint32(mosaic[size_t(r) * width + col]) : 0u; };
      const uint32 a = at(c), b = at(c + 1);
      out += char(a >> 4);
      out += char((a & 15) << 4 | b >> 8);
      out += char(b & 0xFF);
      if (c % 10 == 8) out += '\0';
    }
  return out;
}

// Plain 12-bit samples as TIFF packs them: two in three bytes, the first's
// high bits first; rows of an even width.
inline std::string NefPlain12(const std::vector<uint16>& mosaic) {
  std::string out;
  for (size_t k = 0; k + 1 < mosaic.size(); k += 2) {
    const uint32 a = mosaic[k], b = mosaic[k + 1];
    out += char(a >> 4);
    out += char((a & 15) << 4 | b >> 8);
    out += char(b & 0xFF);
  }
  return out;
}

inline std::string NefPlain16(const std::vector<uint16>& mosaic) {
  std::string out;
  for (uint16 v : mosaic) {
    out += char(v >> 8);
    out += char(v & 0xFF);
  }
  return out;
}

inline std::string WriteNef(const NefRecipe& r) {
  auto be16 = [](uint32 v) { return std::string{char((v >> 8) & 0xFF), char(v & 0xFF)}; };
  auto be32 = [&](uint32 v) { return be16(v >> 16) + be16(v & 0xFFFF); };
  struct Entry {
    uint32 tag, type, count;
    std::string value;  // the bytes; four or fewer stand in the entry
  };
  auto ifdBytes = [&](std::vector<Entry> entries, uint32 at, std::string& tail) {
    // The directory at `at`, its long values right after it in `tail`.
    std::string out = be16(uint32(entries.size()));
    uint32 valueAt = at + 2 + uint32(entries.size()) * 12 + 4;
    for (const Entry& e : entries) {
      out += be16(e.tag) + be16(e.type) + be32(e.count);
      if (e.value.size() <= 4) {
        std::string v = e.value;
        v.resize(4, '\0');
        out += v;
      } else {
        out += be32(valueAt + uint32(tail.size()));
        tail += e.value;
        if (tail.size() & 1) tail += '\0';
      }
    }
    return out + be32(0);
  };
  auto shortValue = [&](uint32 v) { return be16(v); };
  auto text = [](const std::string& s) { return s + '\0'; };

  // The maker note: its own TIFF header; offsets from that header.
  std::string note;
  {
    std::vector<Entry> e;
    if (!r.whiteBalance.empty()) e.push_back({0x0005, 2, uint32(r.whiteBalance.size() + 1), text(r.whiteBalance)});
    if (r.wbRed > 0 && r.wbBlue > 0) {
      std::string v;
      for (double x : {r.wbRed, r.wbBlue, 1.0, 1.0}) v += be32(uint32(x * 1000000 + 0.5)) + be32(1000000);
      e.push_back({0x000C, 5, 4, v});
    }
    if (r.nrwLevels[1]) {
      std::string record = "NRW 0102" + std::string(0x128 - 8, '\0');
      record.replace(0x20, 2, be16(r.nrwBlack));
      for (uint32 k = 0; k < 4; ++k) record.replace(0x38 + 4 * k, 4, be32(r.nrwLevels[k]));
      e.push_back({0x0014, 7, uint32(record.size()), record});
    }
    if (!r.serial.empty()) e.push_back({0x001D, 2, uint32(r.serial.size() + 1), text(r.serial)});
    if (r.activeDLighting) e.push_back({0x0022, 3, 1, shortValue(r.activeDLighting)});
    // The contrast curve the cameras write beside their compression data.
    if (!r.compressionData.empty()) e.push_back({0x008C, 7, 578, std::string(578, '\0')});
    if (!r.compressionData.empty()) e.push_back({0x0096, 7, uint32(r.compressionData.size()), r.compressionData});
    if (r.balance[0]) {
      std::string block = "0217" + std::string(320 - 4, '\0');
      for (uint32 k = 0; k < 4; ++k) block.replace(288 + 2 * k, 2, be16(r.balance[k]));
      wz_nikon_decipher(reinterpret_cast<uint8*>(block.data()) + 284, uint32(block.size() - 284), r.serialKey,
                        uint32(r.shutterCount));
      e.push_back({0x0097, 7, uint32(block.size()), block});
    }
    if (r.shutterCount >= 0) e.push_back({0x00A7, 4, 1, be32(uint32(r.shutterCount))});
    if (r.captureRotation >= 0) {
      // Little-endian whatever the note's order: 22 bytes, then entries of
      // an id, 14 bytes, the value's size plus 4 and the value.
      auto le = [](uint32 v, uint32 bytes) {
        std::string out;
        for (uint32 i = 0; i < bytes; ++i) out += char((v >> (8 * i)) & 0xFF);
        return out;
      };
      auto entry = [&](uint32 id, const std::string& value) {
        return le(id, 4) + std::string(14, '\0') + le(uint32(value.size()) + 4, 4) + value;
      };
      const std::string record = std::string(22, '\0') + entry(0x2175EB78, le(1, 1)) +
                                 entry(0x76A43207, le(uint32(r.captureRotation), 2)) + std::string(4, '\0');
      e.push_back({0x0E01, 7, uint32(record.size()), record});
    }
    std::string tail;
    const std::string dir = ifdBytes(e, 8, tail);
    note = std::string("Nikon\0\x02\x10\0\0", 10) + "MM" + be16(42) + be32(8) + dir + tail;
  }

  // Layout: header, IFD 0 (+ values), decoy/raw IFD, EXIF IFD, data.
  const uint32 ifd0 = 8;
  const std::string make = text(r.make), model = text(r.model);
  uint32 exifAt = 0, subAt = 0, dataAt = 0, thumbnailAt = 0;
  const bool thumbnail = r.thumbnailWidth != 0 && r.thumbnailHeight != 0;
  const uint32 thumbnailBytes = thumbnail ? r.thumbnailWidth * r.thumbnailHeight * 3 : 0;
  auto thumbnailEntries = [&]() {
    return std::vector<Entry>{{254, 4, 1, be32(1)},
                              {256, 4, 1, be32(r.thumbnailWidth)},
                              {257, 4, 1, be32(r.thumbnailHeight)},
                              {258, 3, 3, be16(8) + be16(8) + be16(8)},
                              {259, 3, 1, shortValue(1)},
                              {262, 3, 1, shortValue(2)},
                              {271, 2, uint32(make.size()), make},
                              {272, 2, uint32(model.size()), model},
                              {273, 4, 1, be32(thumbnailAt)},
                              {274, 3, 1, shortValue(r.orientation)},
                              {277, 3, 1, shortValue(3)},
                              {278, 4, 1, be32(r.thumbnailHeight)},
                              {279, 4, 1, be32(thumbnailBytes)},
                              {330, 4, 1, be32(subAt)},
                              {34665, 4, 1, be32(exifAt)}};
  };
  // The raw directory's entries; IFD 0 also names the camera and the EXIF
  // directory, and with a decoy points at its SubIFD.
  auto rawEntries = [&](uint32 width, bool first, bool withSub) {
    const uint32 dataBytes = uint32(r.data.size());
    std::vector<Entry> e = {{254, 4, 1, be32(0)},
                            {256, 4, 1, be32(width)},
                            {257, 4, 1, be32(r.height)},
                            {258, 3, 1, shortValue(r.bits)},
                            {259, 3, 1, shortValue(r.compression)},
                            {262, 3, 1, shortValue(r.photometric)}};
    if (first) {
      e.push_back({271, 2, uint32(make.size()), make});
      e.push_back({272, 2, uint32(model.size()), model});
    }
    e.push_back({273, 4, 1, be32(dataAt)});
    if (first) e.push_back({274, 3, 1, shortValue(r.orientation)});
    e.push_back({277, 3, 1, shortValue(1)});
    e.push_back({278, 4, 1, be32(r.height)});
    e.push_back({279, 4, 1, be32(dataBytes)});
    if (withSub) e.push_back({330, 4, 1, be32(subAt)});
    if (r.cfa.size() == 4) {
      e.push_back({33421, 3, 2, be16(2) + be16(2)});
      e.push_back({33422, 1, 4, r.cfa});
    }
    if (first) e.push_back({34665, 4, 1, be32(exifAt)});
    return e;
  };
  // Two passes: the offsets first (entry sizes do not depend on them), then
  // the bytes.
  std::string out;
  const bool decoy = r.decoyWidth != 0 && !thumbnail;
  for (int pass = 0; pass < 2; ++pass) {
    std::string tail0, tailSub, tailExif, sub;
    const std::string first = thumbnail
                                  ? ifdBytes(thumbnailEntries(), ifd0, tail0)
                                  : ifdBytes(rawEntries(decoy ? r.decoyWidth : r.width, true, decoy), ifd0, tail0);
    const uint32 subStart = ifd0 + uint32(first.size() + tail0.size());
    if (decoy || thumbnail) sub = ifdBytes(rawEntries(r.width, false, false), subStart, tailSub);
    std::vector<Entry> exif = {{0x8827, 3, 1, shortValue(r.iso)}, {0x927C, 7, uint32(note.size()), note}};
    if (!r.lensModel.empty()) {
      std::string spec;
      for (const double v : r.lensInfo) spec += be32(uint32(v * 10 + 0.5)) + be32(10);
      exif.push_back({0xA432, 5, 4, spec});
      exif.push_back({0xA434, 2, uint32(r.lensModel.size() + 1), text(r.lensModel)});
    }
    const uint32 exifStart = subStart + uint32(sub.size() + tailSub.size());
    const std::string exifDir = ifdBytes(exif, exifStart, tailExif);
    const uint32 dataStart = exifStart + uint32(exifDir.size() + tailExif.size());
    subAt = decoy || thumbnail ? subStart : 0;
    exifAt = exifStart;
    dataAt = (dataStart + 1) & ~1u;
    thumbnailAt = (dataAt + uint32(r.data.size()) + 1) & ~1u;
    if (pass == 0) continue;
    out = std::string("MM\0\x2A", 4) + be32(ifd0) + first + tail0 + sub + tailSub + exifDir + tailExif;
    out.resize(dataAt, '\0');
    out += r.data;
    if (thumbnail) {
      out.resize(thumbnailAt, '\0');
      std::string pixels = r.thumbnailPixels;
      pixels.resize(thumbnailBytes, char(128));
      out += pixels;
    }
  }
  return out;
}

}  // namespace kestrin_test
