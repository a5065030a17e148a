// The photograph-like picture both JPEG benchmarks work on: smooth shading,
// edges and texture with sensor-like noise, so that the coefficient density
// is that of a real photograph.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace jpeg_bench {

constexpr int kWidth = 6000, kHeight = 4000;

// Interleaved 8-bit RGB, row after row.
inline std::vector<uint8_t> MakePicture(int width = kWidth, int height = kHeight) {
  std::vector<uint8_t> p(size_t(width) * height * 3);
  uint32_t state = 7;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      int noise = int((state >> 16) % 13) - 6;
      double t = std::sin(x * 0.013) * std::cos(y * 0.011) * 60 + std::sin((x + y) * 0.07) * 12;
      int edge = ((x / 97 + y / 131) % 2) * 40;
      int v[3] = {int(90 + t + edge + x * 60 / width), int(110 + t * 0.8 - edge / 2 + y * 50 / height),
                  int(120 - t * 0.6 + edge / 3)};
      for (int c = 0; c < 3; ++c) p[(size_t(y) * width + x) * 3 + c] = uint8_t(std::clamp(v[c] + noise, 0, 255));
    }
  return p;
}

}  // namespace jpeg_bench
