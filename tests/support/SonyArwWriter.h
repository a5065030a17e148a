// Test support: minimal Sony ARW files from a ground-truth mosaic. A
// little-endian TIFF whose IFD 0 is the raw IFD (new-subfile type 0, CFA
// photometric interpretation, one strip); the data is the mosaic packed as
// 12-bit pairs, as blocks of 16 samples, or any bytes the caller gives.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"

namespace kestrin_test {

struct SonyArwRecipe {
  uint32 width = 3880, height = 2600;
  std::string model = "DSLR-A200";
  std::string data;  // the raw strip
  uint32 orientation = 1;
  // As the cameras declare block data: 32767 and 8 bits (one byte a sample).
  uint32 compression = 1, bitsPerSample = 12;
};

// Pairs of three bytes, low nibble first; an odd width's last pair gets a
// zero second sample.
inline std::string SonyPacked12(const std::vector<uint16>& mosaic, uint32 width, uint32 height) {
  std::string out;
  const uint32 pairs = (width + 1) / 2;
  out.reserve(size_t(pairs) * 3 * height);
  for (uint32 row = 0; row < height; ++row)
    for (uint32 p = 0; p < pairs; ++p) {
      const uint32 a = mosaic[size_t(row) * width + 2 * p];
      const uint32 b = 2 * p + 1 < width ? mosaic[size_t(row) * width + 2 * p + 1] : 0;
      out += char(a & 0xFF);
      out += char((a >> 8 & 0x0F) | (b & 0x0F) << 4);
      out += char(b >> 4);
    }
  return out;
}

// One block from its fields, bit 0 of the first byte upward: maximum,
// minimum, their positions, then the fourteen steps.
inline std::string SonyArw2Block(uint32 maximum, uint32 minimum, uint32 maxAt, uint32 minAt, const uint32 steps[14]) {
  uint8 bytes[16] = {};
  uint32 at = 0;
  auto put = [&](uint32 value, uint32 count) {
    for (uint32 i = 0; i < count; ++i, ++at)
      if ((value >> i) & 1) bytes[at / 8] |= uint8(1u << (at % 8));
  };
  put(maximum, 11);
  put(minimum, 11);
  put(maxAt, 4);
  put(minAt, 4);
  for (uint32 i = 0; i < 14; ++i) put(steps[i], 7);
  return std::string(reinterpret_cast<const char*>(bytes), 16);
}

// Block data of random blocks (every spread class) and the samples they
// hold before the tone curve, row by row.
inline std::string SonyArw2Data(uint32 width, uint32 height, std::vector<uint16>& samples, uint32 seed = 5) {
  std::mt19937 rng(seed);
  const uint32 groups = (width + 31) / 32;
  samples.assign(size_t(width) * height, 0);
  std::string out;
  out.reserve(size_t(groups) * 32 * height);
  const uint32 tops[5] = {127, 255, 511, 1023, 0};
  for (uint32 row = 0; row < height; ++row)
    for (uint32 g = 0; g < groups; ++g)
      for (uint32 half = 0; half < 2; ++half) {
        const uint32 s = rng() % 5, minimum = rng() % 1000;
        const uint32 maximum = s == 4 ? 2047 : minimum + tops[s];
        const uint32 maxAt = rng() % 16, minAt = (maxAt + 1 + rng() % 15) % 16;
        uint32 steps[14], values[16];
        values[maxAt] = maximum;
        values[minAt] = minimum;
        for (uint32 i = 0, k = 0; i < 16; ++i) {
          if (i == maxAt || i == minAt) continue;
          steps[k] = rng() % 128;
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

inline std::string WriteSonyArw(const SonyArwRecipe& r) {
  auto le16 = [](uint32 v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  auto le32 = [&](uint32 v) { return le16(v & 0xFFFF) + le16(v >> 16); };
  const std::string make = std::string("SONY") + '\0', model = r.model + '\0';
  constexpr uint32 kEntries = 13;
  const uint32 ifd = 8, values = ifd + 2 + kEntries * 12 + 4;
  const uint32 makeAt = values, modelAt = makeAt + uint32(make.size());
  uint32 dataAt = modelAt + uint32(model.size());
  dataAt += dataAt & 1;
  auto entry = [&](uint32 tag, uint32 type, uint32 count, uint32 value) {
    return le16(tag) + le16(type) + le32(count) + (type == 3 && count == 1 ? le16(value) + le16(0) : le32(value));
  };
  std::string out = "II*" + std::string(1, '\0') + le32(ifd) + le16(kEntries);
  out +=
      entry(254, 4, 1, 0) + entry(256, 4, 1, r.width) + entry(257, 4, 1, r.height) + entry(258, 3, 1, r.bitsPerSample);
  out += entry(259, 3, 1, r.compression) + entry(262, 3, 1, 32803) + entry(271, 2, uint32(make.size()), makeAt);
  out += entry(272, 2, uint32(model.size()), modelAt) + entry(273, 4, 1, dataAt) + entry(274, 3, 1, r.orientation);
  out += entry(277, 3, 1, 1) + entry(278, 4, 1, r.height) + entry(279, 4, 1, uint32(r.data.size()));
  out += le32(0) + make + model;
  out.resize(dataAt, '\0');
  return out + r.data;
}

}  // namespace kestrin_test
