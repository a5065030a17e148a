// Pentax Huffman-coded data with any code table, decoded into a small
// image. The decode ends or raises a dng_exception; nothing else escapes.
//
// Input: width and height (a byte each, 1..64), the depth (a byte, taken
// modulo 17), the table: kind (a byte), initial predictor (two bytes,
// big-endian), validity (a byte), fifteen codes (two bytes each,
// big-endian) and fifteen lengths (a byte each); then the data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_pentax_decoder.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_shared.h"

namespace pentax_huffman_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 7 + 15 * 3;
  if (size < kHead || size > 65536) return 0;
  const int32 width = data[0] % 64 + 1, height = data[1] % 64 + 1;
  const uint32 bits = data[2] % 17;
  wz_pentax_huffman_table table;
  table.fKind = data[3];
  table.fInitialPredictor = int16(data[4] << 8 | data[5]);
  table.fValidity = data[6];
  table.fPresent = data[6] != 0;
  for (uint32 i = 0; i < 15; ++i) {
    table.fCodes[i] = int16(data[7 + 2 * i] << 8 | data[8 + 2 * i]);
    table.fLengths[i] = data[37 + i];
  }
  wz_host host;
  dng_stream stream(data + kHead, uint32(size - kHead));
  try {
    std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, height, width), 1, ttShort);
    wz_decode_pentax(host, stream, 0, table, *image, bits);
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace pentax_huffman_fuzz
