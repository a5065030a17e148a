// Test support: Canon CRW files from ground-truth samples. The raw data is
// the first record of the root heap (file offset 26, where the cameras put
// it), coded as the body's class stores it: blocks of 64 differences under
// the first code set (the low-bit plane in front for the bodies that have
// one), or 10-bit samples packed eight in ten bytes, plain or with the even
// rows first. An image-properties sub-heap holds make and model, the shot
// information (ISO, exposure time, white-balance mode), the colour
// temperature, the raw and image sizes, the rotation, the decoder table,
// flash and the model ID; a JPEG preview record may follow.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/CiffWriter.h"

namespace kestrin_test {

enum class CrwCoding { kLowBits, kCompressed, kPacked10, kPacked10Interlaced };

struct CrwRecipe {
  std::string model;  // the full name, "Canon PowerShot G2"
  uint32 modelID = 0;
  bool modelIDInHeap = false;  // the model ID's record points into the heap rather than holding it
  CrwCoding coding = CrwCoding::kLowBits;
  uint32 rawWidth = 0, rawHeight = 0, width = 0, height = 0;
  // The coded samples: 10-bit values; with low bits, `low` gives the two
  // low bits of each (the decoded sample is value << 2 | low).
  std::vector<uint16> samples;
  std::vector<uint8> low;
  uint32 iso = 200;
  int32 exposureCode = 0;  // -32 x log2(seconds)
  uint32 whiteBalance = 0;
  uint32 temperature = 0;
  int32 rotation = 0;
  bool flash = false;
  bool withSensorInfo = true;
  std::vector<int16> colourBalance;  // record 0x10A9 when not empty
  std::string preview;
  // Bytes dropped from the end of the raw data (a file cut short).
  uint32 cut = 0;
};

namespace crw_detail {

// The first code set of the CRW coding (canonical codes from 16 counts).
constexpr uint8 kFirst[29] = {0, 1, 4, 2, 3, 1, 2, 0, 0, 0, 0, 0,  0,  0,  0,
                              0, 4, 3, 5, 6, 2, 7, 1, 8, 9, 0, 10, 11, 255};
constexpr uint8 kSecond[180] = {
    0x00, 0x02, 0x02, 0x02, 0x01, 0x04, 0x02, 0x01, 0x02, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00, 0x8b, 0x03, 0x04,
    0x02, 0x05, 0x01, 0x06, 0x07, 0x08, 0x12, 0x13, 0x11, 0x14, 0x09, 0x15, 0x22, 0x00, 0x21, 0x16, 0x0a, 0xf0,
    0x23, 0x17, 0x24, 0x31, 0x32, 0x18, 0x19, 0x33, 0x25, 0x41, 0x34, 0x42, 0x35, 0x51, 0x36, 0x37, 0x38, 0x29,
    0x79, 0x26, 0x1a, 0x39, 0x56, 0x57, 0x28, 0x27, 0x52, 0x55, 0x58, 0x43, 0x76, 0x59, 0x77, 0x54, 0x61, 0xf9,
    0x71, 0x78, 0x75, 0x96, 0x97, 0x49, 0xb7, 0x53, 0xd7, 0x74, 0xb6, 0x98, 0x47, 0x48, 0x95, 0x69, 0x99, 0x91,
    0xfa, 0xb8, 0x68, 0xb5, 0xb9, 0xd6, 0xf7, 0xd8, 0x67, 0x46, 0x45, 0x94, 0x89, 0xf8, 0x81, 0xd5, 0xf6, 0xb4,
    0x88, 0xb1, 0x2a, 0x44, 0x72, 0xd9, 0x87, 0x66, 0xd4, 0xf5, 0x3a, 0xa7, 0x73, 0xa9, 0xa8, 0x86, 0x62, 0xc7,
    0x65, 0xc8, 0xc9, 0xa1, 0xf4, 0xd1, 0xe9, 0x5a, 0x92, 0x85, 0xa6, 0xe7, 0x93, 0xe8, 0xc1, 0xc6, 0x7a, 0x64,
    0xe1, 0x4a, 0x6a, 0xe6, 0xb3, 0xf1, 0xd3, 0xa5, 0x8a, 0xb2, 0x9a, 0xba, 0x84, 0xa4, 0x63, 0xe5, 0xc5, 0xf3,
    0xd2, 0xc4, 0x82, 0xaa, 0xda, 0xe4, 0xf2, 0xca, 0x83, 0xa3, 0xa2, 0xc3, 0xea, 0xc2, 0xe2, 0xe3, 0xff, 0xff};

struct Code {
  uint32 bits = 0, length = 0;
};

// Code of every symbol (length 0: not in the table).
inline std::vector<Code> Codes(const uint8* counts, const uint8* symbols) {
  std::vector<Code> codes(256);
  uint32 next = 0, at = 0;
  for (uint32 length = 1; length <= 16; ++length) {
    for (uint32 i = 0; i < counts[length - 1]; ++i, ++at, ++next) {
      if (codes[symbols[at]].length == 0) codes[symbols[at]] = {next, length};
    }
    next <<= 1;
  }
  return codes;
}

class BitWriter {
 public:
  // The `n` low bits of `bits`, most significant first, as many at once as
  // the byte being filled takes (a bit at a time is slow in the sanitizer
  // build).
  void Put(uint32 bits, uint32 n) {
    while (n > 0) {
      const uint32 take = n < 8 - fCount ? n : 8 - fCount;
      n -= take;
      fByte = uint8(fByte << take | ((bits >> n) & ((1u << take) - 1)));
      fCount += take;
      if (fCount == 8) Flush();
    }
  }
  std::string Finish() {
    while (fCount != 0) Put(1, 1);
    return fOut;
  }

 private:
  void Flush() {
    fOut += char(fByte);
    if (fByte == 0xFF) fOut += '\0';
    fByte = 0;
    fCount = 0;
  }
  std::string fOut;
  uint8 fByte = 0;
  uint32 fCount = 0;
};

inline uint32 SizeOf(int32 v) {
  uint32 z = 0;
  for (uint32 m = uint32(v < 0 ? -v : v); m; m >>= 1) ++z;
  return z;
}

inline void PutValue(BitWriter& w, const Code& code, int32 v, uint32 z) {
  if (code.length == 0) throw std::runtime_error("CRW symbol not in the code table");
  w.Put(code.bits, code.length);
  if (z == 0) return;
  w.Put(v > 0 ? 1 : 0, 1);
  const int32 rest = v > 0 ? v - (1 << (z - 1)) : v - 1 + (1 << z);
  w.Put(uint32(rest), z - 1);
}

// The blocks of the samples (only whole blocks are coded).
inline std::string CodeBlocks(const std::vector<uint16>& samples, uint32 width) {
  const std::vector<Code> first = Codes(kFirst, kFirst + 16), second = Codes(kSecond, kSecond + 16);
  BitWriter w;
  int32 predictor[2] = {512, 512}, dc = 0;
  uint32 column = 0;
  for (size_t b = 0; b + 64 <= samples.size(); b += 64) {
    int32 c[64];
    for (uint32 j = 0; j < 64; ++j) {
      c[j] = int32(samples[b + j]) - predictor[j & 1];
      predictor[j & 1] = samples[b + j];
      if (++column == width) {
        predictor[0] = predictor[1] = 512;
        column = 0;
      }
    }
    const int32 d = c[0] - dc;
    dc = c[0];
    PutValue(w, first[SizeOf(d)], d, SizeOf(d));
    uint32 run = 0;
    for (uint32 a = 1; a < 64; ++a) {
      if (c[a] == 0) {
        ++run;
        continue;
      }
      for (; run >= 16; run -= 16) PutValue(w, second[0xF0], 0, 0);
      const uint32 z = SizeOf(c[a]);
      PutValue(w, second[run << 4 | z], c[a], z);
      run = 0;
    }
    if (run > 0) PutValue(w, second[0x00], 0, 0);
  }
  return w.Finish();
}

inline std::string Packed10(const std::vector<uint16>& s, uint32 width, uint32 height, bool interlaced) {
  std::string out;
  for (uint32 stored = 0; stored < height; ++stored) {
    const uint32 row = !interlaced ? stored : 2 * stored < height ? 2 * stored : 2 * stored + 1 - height;
    for (uint32 g = 0; g < width / 8; ++g) {
      const uint16* v = s.data() + size_t(row) * width + 8 * g;
      uint8 b[10];
      if (interlaced) {
        for (int i = 0; i < 4; ++i) b[i == 0 ? 0 : i + 1] = uint8(v[i] >> 2);
        b[1] = uint8((v[0] & 3) << 6 | (v[1] & 3) << 4 | (v[2] & 3) << 2 | (v[3] & 3));
        for (int i = 4; i < 8; ++i) b[i + 1] = uint8(v[i] >> 2);
        b[9] = uint8((v[4] & 3) | (v[5] & 3) << 2 | (v[6] & 3) << 4 | (v[7] & 3) << 6);
      } else {
        // Five little-endian words holding the samples most significant
        // bit first.
        uint64 bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 10 | (v[i] & 0x3FF);
        uint8 be[10];
        for (int i = 0; i < 10; ++i) be[i] = uint8(bits >> (72 - 8 * i));
        for (int i = 0; i < 5; ++i) {
          b[2 * i] = be[2 * i + 1];
          b[2 * i + 1] = be[2 * i];
        }
      }
      out.append(reinterpret_cast<const char*>(b), 10);
    }
  }
  return out;
}

}  // namespace crw_detail

// The raw data record of the recipe's coding.
inline std::string CrwRawData(const CrwRecipe& r) {
  using namespace crw_detail;
  std::string data;
  if (r.coding == CrwCoding::kPacked10 || r.coding == CrwCoding::kPacked10Interlaced) {
    data = Packed10(r.samples, r.rawWidth, r.rawHeight, r.coding == CrwCoding::kPacked10Interlaced);
  } else {
    // The low-bit plane (four pixels a byte, the first in the lowest bits)
    // comes first, then 514 bytes the reader passes over, then the blocks.
    if (r.coding == CrwCoding::kLowBits) {
      data.assign(r.samples.size() / 4, '\0');
      for (size_t i = 0; i < data.size() * 4; ++i) data[i / 4] = char(data[i / 4] | (r.low[i] & 3) << (2 * (i % 4)));
    }
    data += std::string(514, '\0');
    data += CodeBlocks(r.samples, r.rawWidth);
  }
  if (r.cut) data.resize(data.size() > r.cut ? data.size() - r.cut : 0);
  return data;
}

inline std::string WriteCrw(const CrwRecipe& r) {
  std::vector<CiffRecord> props;
  props.push_back({0x080A, std::string("Canon") + '\0' + r.model + '\0'});
  std::string shot;
  const int32 isoCode = int32(std::lround(32.0 * std::log2(r.iso / 3.125)));
  const uint16 words[9] = {0, 0, uint16(isoCode), 0, uint16(int16(r.exposureCode)), 0, 0, uint16(r.whiteBalance), 0};
  for (uint16 w : words) shot += CiffLe16(w);
  props.push_back({0x102A, shot});
  if (r.temperature) props.push_back({0x10AE, CiffLe16(r.temperature)});
  if (!r.colourBalance.empty()) {
    std::string words;
    for (int16 v : r.colourBalance) words += CiffLe16(uint16(v));
    props.push_back({0x10A9, words});
  }
  if (r.withSensorInfo) props.push_back({0x1031, CiffLe16(0) + CiffLe16(r.rawWidth) + CiffLe16(r.rawHeight)});
  props.push_back(
      {0x1810, CiffLe32(r.width) + CiffLe32(r.height) + CiffLe32(0x3F800000) + CiffLe32(uint32(r.rotation))});
  props.push_back({0x1835, CiffLe32(0)});
  props.push_back({0x5813, CiffLe32(r.flash ? 0x3F800000 : 0)});
  if (r.modelID) props.push_back({uint16(r.modelIDInHeap ? 0x1834 : 0x5834), CiffLe32(r.modelID)});
  std::vector<CiffRecord> root = {{0x2005, CrwRawData(r)}, {0x300A, CiffHeap(props)}};
  if (!r.preview.empty()) root.push_back({0x2007, r.preview});
  return CiffFile(root);
}

// Ten-bit samples on smooth random walks, one per column parity, so the
// coded differences are small and rarely zero; with `lowBits` random low
// bits too.
inline void FillCrwSamples(CrwRecipe& r, uint32 seed = 7) {
  std::mt19937 rng(seed);
  const size_t n = size_t(r.rawWidth) * r.rawHeight;
  r.samples.assign(n, 0);
  r.low.assign(n, 0);
  for (uint32 y = 0; y < r.rawHeight; ++y) {
    int32 level[2] = {300 + int32(rng() % 400), 300 + int32(rng() % 400)};
    for (uint32 x = 0; x < r.rawWidth; ++x) {
      int32& v = level[x & 1];
      v = std::clamp(v + int32(rng() % 31) - 15, 16, 1000);
      r.samples[size_t(y) * r.rawWidth + x] = uint16(v);
      r.low[size_t(y) * r.rawWidth + x] = uint8(rng() & 3);
    }
  }
  // Plane bytes 514 and 515 are 0xFF and 0x01, which marks a file with low
  // bits to readers that look for the plane.
  if (n > 2064) {
    for (size_t i = 2056; i < 2064; ++i) r.low[i] = i < 2060 ? 3 : i == 2060 ? 1 : 0;
  }
}

// The samples the reader should give: with low bits the 12-bit values up to
// the plane's last whole byte (0 after it), else the coded values up to the
// last whole block.
inline std::vector<uint16> CrwDecodedTruth(const CrwRecipe& r) {
  std::vector<uint16> out(r.samples.size(), 0);
  const size_t n = r.samples.size();
  const size_t kept = r.coding == CrwCoding::kLowBits      ? n / 4 * 4
                      : r.coding == CrwCoding::kCompressed ? n / 64 * 64
                                                           : n;
  for (size_t i = 0; i < kept; ++i)
    out[i] = r.coding == CrwCoding::kLowBits ? uint16(r.samples[i] << 2 | r.low[i]) : r.samples[i];
  return out;
}

}  // namespace kestrin_test
