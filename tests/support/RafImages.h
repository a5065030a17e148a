// Test support: the three-plane 16-bit images the Fujifilm merges take,
// from interleaved samples (or one sample a pixel, copied to each plane).
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"

namespace kestrin_test {

inline std::unique_ptr<dng_image> RafThreePlaneImage(dng_host& host, int32 h, int32 w, std::vector<uint16> samples) {
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, h, w), 3, ttShort);
  if (samples.size() == size_t(h) * w) {
    std::vector<uint16> all;
    for (uint16 v : samples) all.insert(all.end(), {v, v, v});
    samples.swap(all);
  }
  dng_pixel_buffer b;
  b.fArea = image->Bounds();
  b.fPlanes = 3;
  b.fColStep = 3;
  b.fRowStep = 3 * w;
  b.fPlaneStep = 1;
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  b.fData = samples.data();
  image->Put(b);
  return image;
}

}  // namespace kestrin_test
