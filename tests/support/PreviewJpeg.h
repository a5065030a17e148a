// Test support: a small baseline JPEG such as cameras embed as a preview,
// from the project's own encoder.
#pragma once

#include <string>
#include <vector>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_jpeg_glue.h"

namespace kestrin_test {

inline std::string PreviewJpeg(uint32 width, uint32 height) {
  std::vector<uint8> pixels(size_t(width) * height * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8(i * 7);
  dng_pixel_buffer buffer;
  buffer.fArea = dng_int_rect(0, 0, int32(height), int32(width));
  buffer.fPlanes = 3;
  buffer.fColStep = 3;
  buffer.fPlaneStep = 1;
  buffer.fRowStep = int32(width * 3);
  buffer.fPixelType = ttByte;
  buffer.fPixelSize = 1;
  buffer.fData = pixels.data();
  dng_memory_stream jpeg(gDefaultDNGAllocator);
  wz_write_jpeg(jpeg, buffer, 10);
  std::string out(size_t(jpeg.Length()), '\0');
  jpeg.SetPositionUnchecked(0);
  jpeg.ReadBytes(out.data(), uint32(out.size()));
  return out;
}

}  // namespace kestrin_test
