// Bytes decoded as Panasonic raw data of either coding. The decode fills
// the frame or raises a dng_exception; nothing else escapes.
//
// Input: a flag byte (bit 0: raw format 4, else 3), the frame's width and
// height less one (one byte each), then the data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_panasonic_decoder.h"
#include "raw/input/wz_host.h"

namespace panasonic_decoder_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 65536) return 0;
  wz_host host;
  const int32 width = int32(data[1]) + 1, height = int32(data[2]) + 1;
  dng_stream stream(data + 3, uint32_t(size - 3));
  try {
    std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, height, width), 1, ttShort);
    if (data[0] & 1)
      wz_decode_panasonic_bitstream(host, stream, *image);
    else
      wz_decode_panasonic_blocks(host, *image, stream);
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace panasonic_decoder_fuzz
