// Test support: an image's samples as one chunky run in memory (planes
// interleaved, rows packed), as the negative cache's files hold them.
#pragma once

#include <vector>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"

namespace kestrin_test {

inline dng_pixel_buffer ChunkyBuffer(const dng_image& image, void* data) {
  dng_pixel_buffer buffer;
  buffer.fArea = image.Bounds();
  buffer.fPlanes = image.Planes();
  buffer.fColStep = int32(image.Planes());
  buffer.fRowStep = int32(image.Width() * image.Planes());
  buffer.fPixelType = image.PixelType();
  buffer.fPixelSize = image.PixelSize();
  buffer.fData = data;
  return buffer;
}

inline std::vector<uint8> ChunkyBytes(const dng_image& image) {
  std::vector<uint8> bytes(size_t(image.Width()) * image.Height() * image.Planes() * image.PixelSize());
  dng_pixel_buffer buffer = ChunkyBuffer(image, bytes.data());
  image.Get(buffer);
  return bytes;
}

}  // namespace kestrin_test
