// Test support for the engine's JPEG paths: interleaved 8-bit buffers, a
// stream's bytes, and a small JPEG made by the engine's one-call writer.
#pragma once

#include <string>
#include <vector>

#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_jpeg_glue.h"

namespace raw_input_test {

// Sizes `pixels` and describes it as rows x cols x planes, interleaved.
inline dng_pixel_buffer Interleaved8(std::vector<uint8>& pixels, uint32 rows, uint32 cols, uint32 planes) {
  pixels.resize(size_t(rows) * cols * planes);
  dng_pixel_buffer b;
  b.fArea = dng_int_rect(0, 0, int32(rows), int32(cols));
  b.fPlanes = planes;
  b.fColStep = int32(planes);
  b.fRowStep = int32(cols * planes);
  b.fPixelType = ttByte;
  b.fPixelSize = 1;
  b.fData = pixels.data();
  return b;
}

inline std::string StreamBytes(dng_stream& stream) {
  stream.Flush();
  std::string bytes(size_t(stream.Length()), '\0');
  stream.SetPositionUnchecked(0);
  stream.ReadBytes(bytes.data(), uint32(bytes.size()));
  return bytes;
}

inline std::string EncodeTestJPEG(uint32 rows, uint32 cols, uint32 planes) {
  dng_host host;
  std::vector<uint8> pixels;
  const dng_pixel_buffer b = Interleaved8(pixels, rows, cols, planes);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8(i * 7);
  dng_memory_stream stream(host.Allocator());
  wz_write_jpeg(stream, b, 8);
  return StreamBytes(stream);
}

}  // namespace raw_input_test
