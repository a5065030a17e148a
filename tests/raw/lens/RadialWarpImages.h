// Test support for the radial warp: planar images, a smooth synthetic
// image, radial-only parameters and the interior PSNR of two results.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "dng/foundation/dng_warp.h"
#include "tests/raw/stages/StagesTestSupport.h"

namespace kestrin_test {

using raw_stages_test::ReadImage;

// Planar samples (plane after plane) into a new image of the engine's kind.
template <typename T>
std::unique_ptr<dng_image> MakePlanarImage(const dng_int_rect& area, uint32 planes, uint32 pixelType,
                                           std::vector<T> data) {
  return raw_stages_test::MakeImage(area, planes, pixelType, std::move(data));
}

// Low-frequency waves, different in every plane, over most of the 16-bit range.
inline std::vector<uint16> SmoothSamples16(int32 rows, int32 cols, uint32 planes) {
  std::vector<uint16> data(size_t(rows) * cols * planes);
  for (uint32 p = 0; p < planes; ++p)
    for (int32 r = 0; r < rows; ++r)
      for (int32 c = 0; c < cols; ++c) {
        const real64 v = 0.5 + 0.2 * std::sin(0.021 * c + 0.7 * p) * std::cos(0.017 * r) +
                         0.15 * std::sin(0.013 * (r + c) + 1.3 * p);
        data[(size_t(p) * rows + r) * cols + c] = uint16(std::lround(v * 65535.0));
      }
  return data;
}

inline dng_warp_params_rectilinear RadialParams(uint32 planes, real64 k0, real64 k1, real64 k2 = 0.0, real64 k3 = 0.0) {
  dng_warp_params_rectilinear params;
  params.fPlanes = planes;
  for (uint32 p = 0; p < planes; ++p) {
    params.fRadParams[p][0] = k0;
    params.fRadParams[p][1] = k1;
    params.fRadParams[p][2] = k2;
    params.fRadParams[p][3] = k3;
  }
  return params;
}

inline real64 PSNR16(const std::vector<uint16>& a, const std::vector<uint16>& b, int32 rows, int32 cols, uint32 planes,
                     int32 margin) {
  real64 sum = 0.0;
  uint64 count = 0;
  for (uint32 p = 0; p < planes; ++p)
    for (int32 r = margin; r < rows - margin; ++r)
      for (int32 c = margin; c < cols - margin; ++c) {
        const size_t i = (size_t(p) * rows + r) * cols + c;
        const real64 d = real64(a[i]) - real64(b[i]);
        sum += d * d;
        ++count;
      }
  const real64 mse = sum / real64(count);
  return mse > 0.0 ? 10.0 * std::log10(65535.0 * 65535.0 / mse) : 200.0;
}

}  // namespace kestrin_test
