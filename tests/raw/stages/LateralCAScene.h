// Test support for the lateral chromatic-aberration code: a smooth,
// irregular texture whose colour planes are magnified about the image
// centre by their own factors, as lateral CA displaces them.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_image.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace raw_stages_test {

// A smooth pseudo-random value at lattice point (i, j).
inline double CALattice(int64 i, int64 j, uint32 seed) {
  uint32 h = uint32(i) * 73856093u ^ uint32(j) * 19349663u ^ seed * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return (h & 0xFFFFFFu) / double(1u << 24);
}

inline double CACubic(double a, double b, double c, double d, double t) {
  return b + 0.5 * t * (c - a + t * (2.0 * a - 5.0 * b + 4.0 * c - d + t * (3.0 * (b - c) + d - a)));
}

// Value noise: the lattice of the given spacing through Catmull-Rom cubics,
// defined at every real position.
inline double CANoise(double x, double y, double spacing, uint32 seed) {
  const double u = x / spacing, v = y / spacing;
  const int64 i = int64(std::floor(v)), j = int64(std::floor(u));
  const double fu = u - double(j), fv = v - double(i);
  double rows[4];
  for (int64 k = 0; k < 4; ++k)
    rows[k] = CACubic(CALattice(i + k - 1, j - 1, seed), CALattice(i + k - 1, j, seed),
                      CALattice(i + k - 1, j + 1, seed), CALattice(i + k - 1, j + 2, seed), fu);
  return CACubic(rows[0], rows[1], rows[2], rows[3], fv);
}

// Linear light in about 0.15 .. 0.65: two octaves of value noise, with
// gradients everywhere and a spectrum broad enough for phase correlation.
inline double CAScene(double x, double y) {
  return 0.4 + 0.2 * (CANoise(x, y, 6.0, 1) - 0.5) + 0.25 * (CANoise(x, y, 17.0, 2) - 0.5);
}

// Plane p at pixel (r, c) is the scene at the centre plus the offset over
// scale[p]: a scale above 1 magnifies the plane outwards.
inline std::vector<double> CAScenePlanes(uint32 rows, uint32 cols, const std::vector<double>& scales) {
  const double cy = (rows - 1) * 0.5, cx = (cols - 1) * 0.5;
  std::vector<double> samples(scales.size() * rows * cols);
  for (size_t p = 0; p < scales.size(); ++p)
    for (uint32 r = 0; r < rows; ++r)
      for (uint32 c = 0; c < cols; ++c)
        samples[(p * rows + r) * cols + c] = CAScene(cx + (c - cx) / scales[p], cy + (r - cy) / scales[p]);
  return samples;
}

// The planes as a float image, optionally through log2(x + logOffset) as
// the study sees them.
inline std::unique_ptr<wz_image> CASceneFloat(uint32 rows, uint32 cols, const std::vector<double>& scales,
                                              double logOffset = -1.0) {
  const std::vector<double> s = CAScenePlanes(rows, cols, scales);
  std::vector<real32> f(s.size());
  for (size_t i = 0; i < s.size(); ++i) f[i] = real32(logOffset >= 0.0 ? std::log2(s[i] + logOffset) : s[i]);
  return MakeImage<real32>(dng_int_rect(0, 0, rows, cols), uint32(scales.size()), ttFloat, f);
}

// Samples of CAScenePlanes as a 16-bit image.
inline std::unique_ptr<wz_image> CAImage16(const std::vector<double>& s, uint32 rows, uint32 cols) {
  std::vector<uint16> u(s.size());
  for (size_t i = 0; i < s.size(); ++i) u[i] = uint16(std::lround(std::clamp(s[i], 0.0, 1.0) * 65535.0));
  return MakeImage<uint16>(dng_int_rect(0, 0, rows, cols), uint32(s.size() / (size_t(rows) * cols)), ttShort, u);
}

}  // namespace raw_stages_test
