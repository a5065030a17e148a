// What the written-file fuzz targets code into their files: a smooth ramp
// with a checker under `maximum`, so coded data stays small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrin_fuzz {

inline std::vector<uint16_t> RampMosaic(uint32_t width, uint32_t height, uint32_t maximum) {
  std::vector<uint16_t> m(size_t(width) * height);
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t c = 0; c < width; ++c)
      m[size_t(r) * width + c] = uint16_t((c * 7 + r * 5 + ((r ^ c) & 1) * 90) % maximum);
  return m;
}

}  // namespace kestrin_fuzz
