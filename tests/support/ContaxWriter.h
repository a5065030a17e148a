// Test support: Contax N Digital files from a ground-truth mosaic: the
// camera's container head (its name "ARECOYK" at byte 25, the as-shot
// levels at byte 60) padded to byte 2048, then 3072 x 2048
// samples of 12 bits packed two in three bytes, most significant first.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "dng/foundation/dng_types.h"

namespace kestrin_test {

inline constexpr uint32 kContaxWidth = 3072, kContaxHeight = 2048;

// Random samples below `brightest`, with `brightest` itself in one active
// pixel.
inline std::vector<uint16> ContaxMosaic(uint16 brightest, uint32 seed = 11) {
  std::mt19937 rng(seed);
  std::vector<uint16> m(size_t(kContaxWidth) * kContaxHeight);
  for (uint16 *v = m.data(), *end = v + m.size(); v != end; ++v) *v = uint16(rng() % brightest);
  m[size_t(1000) * kContaxWidth + 1500] = brightest;
  return m;
}

// `cut` bytes dropped from the end; the as-shot levels red, green, green,
// blue as four big-endian words at byte 60 where `levels` is given.
inline std::string WriteContax(const std::vector<uint16>& mosaic, uint32 cut = 0, const uint32* levels = nullptr) {
  std::string out(2048, '\0');
  out.replace(25, 7, "ARECOYK");
  for (uint32 i = 0; levels && i < 4; ++i)
    for (uint32 b = 0; b < 4; ++b) out[60 + 4 * i + b] = char(levels[i] >> (24 - 8 * b) & 0xFF);
  const size_t pairs = mosaic.size() / 2;
  out.resize(out.size() + pairs * 3);
  // Unchecked: the frame's millions of samples.
  char* to = out.data() + 2048;
  const uint16* from = mosaic.data();
  for (size_t i = 0; i < pairs; ++i, from += 2) {
    const uint32 a = from[0] & 0xFFF, b = from[1] & 0xFFF;
    *to++ = char(a >> 4);
    *to++ = char((a & 0xF) << 4 | b >> 8);
    *to++ = char(b & 0xFF);
  }
  out.resize(out.size() - cut);
  return out;
}

}  // namespace kestrin_test
