// Kodak compression 262 with any strip table and data, decoded into a
// small image. The decode ends or raises a dng_exception; nothing else
// escapes.
//
// Input: width and height (a byte each, 1..256 and 1..128), the first strip
// offset (a byte); then the stream.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_kodak_decoder.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"

namespace kodak_262_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 3;
  if (size < kHead || size > 65536) return 0;
  wz_ifd ifd;
  ifd.fImageWidth = uint32(data[0]) + 1;
  ifd.fImageLength = uint32(data[1] % 128) + 1;
  ifd.fTileOffset[0] = data[2];
  wz_host host;
  dng_stream stream(data + kHead, uint32(size - kHead));
  try {
    const dng_int_rect bounds(0, 0, int32(ifd.fImageLength), int32(ifd.fImageWidth));
    std::unique_ptr<dng_image> image = host.MakeImage(bounds, 1, ttShort);
    wz_decode_kodak_262(ifd, host, stream, *image);
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace kodak_262_fuzz
