// Test support: Panasonic raw files from a ground-truth mosaic. The mosaic
// is coded into raw format 3 (16-byte blocks) or raw format 4 (the chunked
// bit stream); a sample the coding cannot reach exactly makes the encoder
// fail, so fixtures keep same-parity neighbours within about 100 of each
// other. The file is a little-endian TIFF of magic 85: IFD 0 with the
// sensor tags, the strip, the make and model, an EXIF directory with the ISO
// speed and focal lengths, and the lens blocks when given.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dng/foundation/dng_types.h"
#include "tests/support/TiffBytes.h"

namespace kestrin_test {

// Raw format 3: one block of 14 samples (as the decoder gives them back,
// 0 for a zero code) into 16 bytes. Fields go from the 128-bit number's top
// bit down, byte 15 first.
class PanasonicBlockEncoder {
 public:
  static std::array<uint8, 16> Encode(const uint16 target[14]) {
    PanasonicBlockEncoder e;
    uint32 o[14] = {};
    for (uint32 j = 0; j < 2; ++j) o[j] = e.Absolute(j, target[j], 0);
    for (uint32 g = 0; g < 4; ++g) {
      const uint32 first = 2 + 3 * g;
      bool done = false;
      for (uint32 s = 0; s < 4 && !done; ++s) {
        PanasonicBlockEncoder trial = e;
        uint32 t[14];
        std::copy(o, o + 14, t);
        trial.Put(s, 2);
        bool ok = true;
        for (uint32 j = first; j < first + 3 && ok; ++j) ok = trial.Relative(j, target[j], s, t);
        if (!ok) continue;
        e = trial;
        std::copy(t, t + 14, o);
        done = true;
      }
      if (!done) throw std::runtime_error("block cannot code its samples");
    }
    return e.fBlock;
  }

  // Raw field writer, for hand-made blocks.
  void Put(uint32 value, uint32 n) {
    for (uint32 k = n; k-- > 0; ++fPos)
      if ((value >> k) & 1) fBlock[15 - (fPos >> 3)] |= uint8(0x80 >> (fPos & 7));
  }
  std::array<uint8, 16> Bytes() const { return fBlock; }

 private:
  // A sample coded by value or as a zero; returns its pre-bias value.
  uint32 Absolute(uint32 j, uint32 target, uint32 previous) {
    if (target == 0) {
      Put(0, 8);
      return previous;
    }
    const uint32 v = target + 15;
    if (fWide[j & 1] || v < 16 || v > 4095) throw std::runtime_error("sample cannot be coded");
    fWide[j & 1] = true;
    Put(v, 12);
    return v;
  }

  bool Relative(uint32 j, uint32 target, uint32 s, uint32 o[14]) {
    static const uint32 shift[4] = {0, 1, 2, 4}, modulus[4] = {1, 2, 4, 16};
    static const int32 offset[4] = {128, 256, 512, 2048};
    if (target == 0) {
      Put(0, 8);
      o[j] = o[j - 2];
      return true;
    }
    const uint32 v = target + 15;
    if (!fWide[j & 1]) {
      if (v > 4095) return false;
      fWide[j & 1] = true;
      Put(v, 12);
      o[j] = v;
      return true;
    }
    int32 d = int32(o[j - 2]) - offset[s];
    if (d < 0 || s == 3) d = ((d % int32(modulus[s])) + int32(modulus[s])) % int32(modulus[s]);
    const int32 rest = int32(v) - d;
    if (rest <= 0 || rest % (1 << shift[s]) != 0 || (rest >> shift[s]) > 255) return false;
    Put(uint32(rest >> shift[s]), 8);
    o[j] = v;
    return true;
  }

  std::array<uint8, 16> fBlock{};
  uint32 fPos = 0;
  bool fWide[2] = {false, false};
};

// Raw format 4's bit stream, written the way the reader takes it: the
// counter runs down from the chunk's end, each n-bit field lands at
// ((v >> 3) ^ 0x3FF0) shifted by v & 7, and each 16384-byte chunk is stored
// with its halves swapped back.
class PanasonicBitWriter {
 public:
  void Put(uint32 value, uint32 n) {
    if (fBits == 0) Flush();
    fBits = (fBits - n) & 0x1FFFF;
    for (uint32 b = 0; b < n; ++b) {
      const uint32 bit = (fBits & 7) + b, k = ((fBits >> 3) ^ 0x3FF0) + (bit >> 3);
      if ((value >> b) & 1) fBuffer[k] |= uint8(1u << (bit & 7));
    }
  }
  std::string Finish() {
    Flush();
    return fOut;
  }

 private:
  void Flush() {
    if (fStarted) {
      fOut.append(reinterpret_cast<const char*>(fBuffer.data()) + 8200, 8184);
      fOut.append(reinterpret_cast<const char*>(fBuffer.data()), 8200);
    }
    fBuffer.assign(16384 + 1, 0);
    fStarted = true;
  }

  std::vector<uint8> fBuffer = std::vector<uint8>(16384 + 1, 0);
  std::string fOut;
  uint32 fBits = 0;
  bool fStarted = false;
};

// Raw format 4: one block of 14 samples.
inline void PanasonicEncodeBitstreamBlock(PanasonicBitWriter& out, const uint16 target[14]) {
  struct Field {
    uint32 value, n;
  };
  std::vector<Field> fields;
  int32 pred[2] = {0, 0};
  bool first[2] = {true, true};
  for (uint32 g = 0; g < 5; ++g) {
    // Samples 0, 1 take the block's first shift (0); groups of three after.
    const uint32 from = g == 0 ? 0 : 2 + 3 * (g - 1), to = g == 0 ? 2 : from + 3;
    bool done = false;
    for (uint32 code = 0; code < 4 && !done; ++code) {
      if (g == 0 && code > 0) break;
      const uint32 sh = 4u >> (3 - code);
      std::vector<Field> f;
      int32 p[2] = {pred[0], pred[1]};
      bool fi[2] = {first[0], first[1]};
      if (g > 0) f.push_back({code, 2});
      bool ok = true;
      for (uint32 i = from; i < to && ok; ++i) {
        const uint32 q = i & 1;
        const int32 want = target[i];
        if (fi[q]) {
          if (want == 0 && i <= 11) {
            f.push_back({0, 8});
            continue;
          }
          if (want >> 4 == 0 && i <= 11) {
            ok = false;
            break;
          }
          f.push_back({uint32(want >> 4), 8});
          f.push_back({uint32(want & 15), 4});
          p[q] = want;
          fi[q] = (want >> 4) == 0;
          continue;
        }
        if (want == p[q]) {
          f.push_back({0, 8});
          continue;
        }
        int32 base = p[q] - (128 << sh);
        if (base < 0 || sh == 4) base &= (1 << sh) - 1;
        const int32 rest = want - base;
        if (rest <= 0 || rest % (1 << sh) != 0 || (rest >> sh) > 255) {
          ok = false;
          break;
        }
        f.push_back({uint32(rest >> sh), 8});
        p[q] = want;
      }
      if (!ok) continue;
      fields.insert(fields.end(), f.begin(), f.end());
      pred[0] = p[0];
      pred[1] = p[1];
      first[0] = fi[0];
      first[1] = fi[1];
      done = true;
    }
    if (!done) throw std::runtime_error("block cannot code its samples");
  }
  for (const Field& f : fields) out.Put(f.value, f.n);
}

// Rows of (width + 13) / 14 blocks; the samples past the width repeat the
// row's last two.
inline std::vector<uint16> PanasonicPaddedRow(const std::vector<uint16>& mosaic, uint32 width, uint32 row) {
  const uint32 columns = (width + 13) / 14 * 14;
  std::vector<uint16> out(columns);
  for (uint32 c = 0; c < columns; ++c) {
    const uint32 from = c < width ? c : width - 2 + ((c - width) & 1);
    out[c] = mosaic[size_t(row) * width + from];
  }
  return out;
}

inline std::string PanasonicFormat3(const std::vector<uint16>& mosaic, uint32 width, uint32 height) {
  std::string out;
  for (uint32 r = 0; r < height; ++r) {
    const std::vector<uint16> row = PanasonicPaddedRow(mosaic, width, r);
    for (size_t b = 0; b < row.size(); b += 14) {
      const std::array<uint8, 16> block = PanasonicBlockEncoder::Encode(row.data() + b);
      out.append(reinterpret_cast<const char*>(block.data()), 16);
    }
  }
  return out;
}

inline std::string PanasonicFormat4(const std::vector<uint16>& mosaic, uint32 width, uint32 height) {
  PanasonicBitWriter out;
  for (uint32 r = 0; r < height; ++r) {
    const std::vector<uint16> row = PanasonicPaddedRow(mosaic, width, r);
    for (size_t b = 0; b < row.size(); b += 14) PanasonicEncodeBitstreamBlock(out, row.data() + b);
  }
  return out.Finish();
}

// Lens blocks in the engine's reading of them (16-bit words).
inline std::string PanasonicWords(const std::vector<std::pair<uint32, int32>>& words, uint32 count) {
  std::string out(size_t(count) * 2, '\0');
  for (const auto& [at, v] : words) {
    out[2 * at] = char(uint32(v) & 0xFF);
    out[2 * at + 1] = char((uint32(v) >> 8) & 0xFF);
  }
  return out;
}
inline std::string PanasonicDistortionBlock(uint16 nd, int16 a, int16 b, int16 c, int16 d) {
  return PanasonicWords({{2, a}, {4, b}, {8, c}, {11, d}, {12, nd}}, 16);
}
inline std::string PanasonicAberrationBlock(bool enabled, const uint16 radii[4], const int16 red[4],
                                            const int16 blue[4]) {
  std::vector<std::pair<uint32, int32>> w = {{1, enabled ? 1 : 0}};
  for (uint32 i = 0; i < 4; ++i) {
    w.push_back({2 + i, radii[i]});
    w.push_back({6 + i, red[i]});
    w.push_back({10 + i, blue[i]});
  }
  return PanasonicWords(w, 32);
}

struct PanasonicRecipe {
  std::string make = "Panasonic";
  std::string model = "DMC-GF5";
  uint32 width = 0, height = 0;
  int32 border[4] = {0, 0, 0, 0};  // top, left, bottom, right
  uint32 black[3] = {0, 0, 0};
  uint32 format = 4;  // tag 45; none when 0
  std::string data;   // at the strip offset, and tag 280 for format 4
  uint32 orientation = 1;
  uint32 iso = 200;
  // The colour filter's code (tag 9): 1 RGGB, 2 GRBG, 3 GBRG, 4 BGGR, at
  // the frame's first sample; 0 for the body's own.
  uint32 cfa = 0;
  bool cfaTag = true;                               // false leaves tag 9 out
  uint32 wbLevels[3] = {0, 0, 0};                   // R, G, B: tags 36..38 when G is set
  uint32 balance[2] = {0, 0};                       // red, blue in 1/256: tags 17, 18 when set
  uint32 focal35 = 0;                               // none when 0
  uint32 focalNumerator = 0, focalDenominator = 0;  // none when the denominator is 0
  std::string distortion, aberration;               // tags 281, 283 when not empty
};

// The code each body writes in tag 9: its sensor's colours at the stored
// frame's first sample, where the bodies that keep only part of the frame
// also start counting (an odd margin turns the kept part's pattern).
inline uint32 PanasonicBodyCfaCode(const std::string& model) {
  static const std::pair<const char*, uint32> kCodes[] = {
      {"DMC-LC1", 1},   {"DMC-FZ30", 1}, {"DMC-FZ50", 4}, {"DMC-LX1", 1},   {"DMC-LX2", 4},   {"DMC-L1", 3},
      {"DMC-FZ8", 1},   {"DMC-FZ18", 4}, {"DMC-L10", 3},  {"DMC-FX150", 4}, {"DMC-FX180", 4}, {"DMC-FZ28", 4},
      {"DMC-LX3", 4},   {"DMC-LX5", 2},  {"DMC-G1", 3},   {"DMC-G2", 3},    {"DMC-G10", 3},   {"DMC-GH1", 3},
      {"DMC-G3", 2},    {"DMC-GX1", 2},  {"DMC-GH2", 4},  {"DMC-FZ35", 4},  {"DMC-FZ38", 4},  {"DMC-GF1", 3},
      {"DMC-GF2", 3},   {"DMC-GF3", 3},  {"DMC-GF5", 3},  {"DMC-FZ40", 3},  {"DMC-FZ45", 3},  {"DMC-FZ100", 3},
      {"DMC-FZ150", 3},
  };
  for (const auto& [name, code] : kCodes)
    if (model == name) return code;
  return 1;
}

inline std::string WritePanasonic(const PanasonicRecipe& r) {
  const auto le16 = Le16, le32 = Le32;
  struct Entry {
    uint32 tag, type, count;
    std::string value;
  };
  auto ifdBytes = [&](const std::vector<Entry>& entries, uint32 at, std::string& tail) {
    std::string out = le16(uint32(entries.size()));
    const uint32 valueAt = at + 2 + uint32(entries.size()) * 12 + 4;
    for (const Entry& e : entries) {
      out += le16(e.tag) + le16(e.type) + le32(e.count);
      if (e.value.size() <= 4) {
        std::string v = e.value;
        v.resize(4, '\0');
        out += v;
      } else {
        out += le32(valueAt + uint32(tail.size()));
        tail += e.value;
        if (tail.size() & 1) tail += '\0';
      }
    }
    return out + le32(0);
  };
  const std::string make = r.make + '\0', model = r.model + '\0';
  std::string out;
  uint32 exifAt = 0, dataAt = 0;
  for (int pass = 0; pass < 2; ++pass) {
    // The raw version, and the samples' layout (one sample, the colour
    // filter's code, 12 bits), which other readers ask for.
    std::vector<Entry> e = {{1, 7, 4, "0340"}, {2, 3, 1, le16(r.width)}, {3, 3, 1, le16(r.height)}};
    for (uint32 i = 0; i < 4; ++i) e.push_back({4 + i, 3, 1, le16(uint32(r.border[i]))});
    e.push_back({8, 3, 1, le16(1)});
    if (r.cfaTag) e.push_back({9, 3, 1, le16(r.cfa ? r.cfa : PanasonicBodyCfaCode(r.model))});
    e.push_back({10, 3, 1, le16(12)});
    if (r.balance[0]) e.push_back({17, 3, 1, le16(r.balance[0])});
    if (r.balance[1]) e.push_back({18, 3, 1, le16(r.balance[1])});
    e.push_back({23, 3, 1, le16(r.iso)});
    for (uint32 i = 0; i < 3; ++i) e.push_back({28 + i, 3, 1, le16(r.black[i])});
    if (r.wbLevels[1])
      for (uint32 i = 0; i < 3; ++i) e.push_back({36 + i, 3, 1, le16(r.wbLevels[i])});
    if (r.format) e.push_back({45, 3, 1, le16(r.format)});
    e.push_back({271, 2, uint32(make.size()), make});
    e.push_back({272, 2, uint32(model.size()), model});
    e.push_back({273, 4, 1, le32(dataAt)});
    e.push_back({274, 3, 1, le16(r.orientation)});
    e.push_back({279, 4, 1, le32(uint32(r.data.size()))});
    e.push_back({280, 4, 1, le32(dataAt)});
    if (!r.distortion.empty()) e.push_back({281, 7, uint32(r.distortion.size()), r.distortion});
    if (!r.aberration.empty()) e.push_back({283, 7, uint32(r.aberration.size()), r.aberration});
    e.push_back({34665, 4, 1, le32(exifAt)});
    std::string tail0, tailExif;
    const std::string first = ifdBytes(e, 8, tail0);
    std::vector<Entry> x = {{0x8827, 3, 1, le16(r.iso)}};
    if (r.focalDenominator) x.push_back({0x920A, 5, 1, le32(r.focalNumerator) + le32(r.focalDenominator)});
    if (r.focal35) x.push_back({0xA405, 3, 1, le16(r.focal35)});
    const uint32 exifStart = 8 + uint32(first.size() + tail0.size());
    const std::string exif = ifdBytes(x, exifStart, tailExif);
    exifAt = exifStart;
    dataAt = (exifStart + uint32(exif.size() + tailExif.size()) + 15) & ~15u;
    if (pass == 0) continue;
    out = std::string("II\x55\0", 4) + le32(8) + first + tail0 + exif + tailExif;
    out.resize(dataAt, '\0');
    out += r.data;
  }
  return out;
}

}  // namespace kestrin_test
