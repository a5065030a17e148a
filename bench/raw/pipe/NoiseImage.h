#pragma once
// The stage benchmarks' source: a 24-megapixel (6000 x 4000) three-plane
// 16-bit engine image of reproducible noise, built once per process.
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/RandomSamples.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_image.h"

namespace kestrin_bench {

constexpr int32 kNoiseWidth = 6000, kNoiseHeight = 4000;
constexpr uint32 kNoisePlanes = 3;

// Interleaved samples, as the image holds them.
inline const std::vector<uint16_t>& NoiseSamples() {
  static const std::vector<uint16_t> samples = RandomSamples16(size_t(kNoiseWidth) * kNoiseHeight * kNoisePlanes);
  return samples;
}

inline const wz_image& NoiseImage() {
  static const std::unique_ptr<wz_image> image = [] {
    const dng_int_rect area(0, 0, kNoiseHeight, kNoiseWidth);
    auto im = std::make_unique<wz_image>(area, kNoisePlanes, ttShort, gDefaultDNGAllocator);
    dng_pixel_buffer b;
    b.fArea = area;
    b.fPlanes = kNoisePlanes;
    b.fColStep = int32(kNoisePlanes);
    b.fRowStep = int32(kNoiseWidth * kNoisePlanes);
    b.fPlaneStep = 1;
    b.fPixelType = ttShort;
    b.fPixelSize = 2;
    b.fData = const_cast<uint16_t*>(NoiseSamples().data());
    im->Put(b);
    return im;
  }();
  return *image;
}

// A one-plane 16-bit mosaic of the same size, a hash of the position, for
// the demosaic benchmarks.
inline const dng_simple_image& NoiseMosaic() {
  static const std::unique_ptr<dng_simple_image> mosaic = [] {
    auto image = std::make_unique<dng_simple_image>(dng_int_rect(0, 0, kNoiseHeight, kNoiseWidth), 1, ttShort,
                                                    gDefaultDNGAllocator);
    for (int32 r = 0; r < kNoiseHeight; ++r) {
      uint16_t* row = const_cast<dng_pixel_buffer&>(image->Buffer()).DirtyPixel_T<uint16_t>(r, 0, 0);
      for (int32 c = 0; c < kNoiseWidth; ++c) row[c] = uint16_t((uint32(r) * 2654435761u ^ uint32(c) * 40503u) >> 9);
    }
    return image;
  }();
  return *mosaic;
}

}  // namespace kestrin_bench
