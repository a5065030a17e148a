// The scenes the raw readers' benchmarks code: smooth mosaics with
// sensor-like noise (the low six bits of a linear congruential sequence),
// so that the coders meet realistic differences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrin_bench {

// `shape(x, y)` gives the smooth part of each sample.
template <typename Shape>
std::vector<uint16_t> NoisyMosaic(uint32_t width, uint32_t height, Shape shape) {
  std::vector<uint16_t> mosaic(size_t(width) * height);
  uint32_t seed = 1;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      mosaic[size_t(y) * width + x] = uint16_t(shape(x, y) + (seed >> 24) % 64);
    }
  return mosaic;
}

// A diagonal ramp from `base` repeating every `period` samples.
inline std::vector<uint16_t> NoisyRamp(uint32_t width, uint32_t height, uint32_t base, uint32_t period) {
  return NoisyMosaic(width, height, [=](uint32_t x, uint32_t y) { return base + (x + y) % period; });
}

// A diagonal triangle wave between 400 and 3400, 2000 samples long.
inline std::vector<uint16_t> NoisyWave(uint32_t width, uint32_t height) {
  return NoisyMosaic(width, height, [](uint32_t x, uint32_t y) {
    const uint32_t t = (x + y) % 2000;
    return 400 + 3 * (t < 1000 ? t : 2000 - t);
  });
}

}  // namespace kestrin_bench
