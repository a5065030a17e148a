// Kodak compression 65000 with any block table and data, decoded as CFA
// rows or as YCbCr row pairs into a small image. The decode ends or raises a
// dng_exception; nothing else escapes.
//
// Input: the form (a byte: even CFA, odd YCbCr; bit 1 big-endian), width
// (a byte, 1..256, plus 256 when bit 2 of the form is set) and height (a
// byte, 1..64), the block table's offset (two bytes, big-endian) and the
// first block's offset (a byte); then the stream.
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

namespace kodak_65000_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 6;
  if (size < kHead || size > 65536) return 0;
  const bool ycc = data[0] & 1;
  wz_ifd ifd;
  ifd.fImageWidth = uint32(data[1]) + 1 + ((data[0] & 4) ? 256 : 0);
  ifd.fImageLength = uint32(data[2] % 64) + 1;
  ifd.fTag65001Offset = uint64(data[3]) << 8 | data[4];
  ifd.fTileOffset[0] = data[5];
  wz_host host;
  dng_stream stream(data + kHead, uint32(size - kHead));
  stream.SetBigEndian((data[0] & 2) != 0);
  try {
    const dng_int_rect bounds(0, 0, int32(ifd.fImageLength), int32(ifd.fImageWidth));
    std::unique_ptr<dng_image> image = host.MakeImage(bounds, ycc ? 3 : 1, ttShort);
    if (ycc) {
      wz_decode_kodak_ycbcr_65000(ifd, host, stream, *image);
    } else {
      wz_decode_kodak_65000(ifd, *image, host, stream);
    }
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace kodak_65000_fuzz
