// Olympus compressed raw data with any parameters, decoded into a small
// image. The decode ends or raises a dng_exception; nothing else escapes.
//
// Input: the image's width and height (a byte each, 1..64), the fourteen
// parameters a byte each (the border value D in units of 64), then the data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_olympus_decoder.h"
#include "raw/input/wz_host.h"

namespace olympus_compressed_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 2 + wz_olympus_codec::kCount;
  if (size < kHead || size > 65536) return 0;
  const int32 width = data[0] % 64 + 1, height = data[1] % 64 + 1;
  wz_olympus_codec codec;
  for (uint32 i = 0; i < wz_olympus_codec::kCount; ++i) codec.values[i] = data[2 + i];
  codec.values[wz_olympus_codec::kD] *= 64;
  wz_host host;
  dng_stream stream(data + kHead, uint32(size - kHead));
  try {
    std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, height, width), 1, ttShort);
    wz_decode_olympus_compressed(host, stream, codec, *image);
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace olympus_compressed_fuzz
