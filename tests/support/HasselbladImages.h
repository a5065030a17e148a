// Test support: small one-plane 16-bit raw images for the Hasselblad
// opcodes, made from and read back into row-major sample vectors.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "tests/dng/files/ReadImageTestSupport.h"

namespace kestrin_test {

inline std::unique_ptr<dng_image> HasselbladImage(dng_host& host, uint32 width, uint32 height,
                                                  const std::vector<uint16>& samples) {
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(height), int32(width)), 1, 3);
  std::vector<uint16> copy = samples;
  dng_pixel_buffer b;
  b.fArea = image->Bounds();
  b.fPlanes = 1;
  b.fColStep = 1;
  b.fRowStep = int32(width);
  b.fPlaneStep = 1;
  b.fPixelType = 3;
  b.fPixelSize = 2;
  b.fData = copy.data();
  image->Put(b);
  return image;
}

inline std::vector<uint16> HasselbladSamples(const dng_image& image) { return dng_test::ImageSamples16(image); }

}  // namespace kestrin_test
