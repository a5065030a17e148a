// CRW block-coded data with any bytes: up to 64 blocks decoded under any of
// the code sets and row widths. The decode ends or raises a dng_exception
// (end of file, a code not in the table); nothing else escapes.
//
// Input: the code set (a byte), the row width (a byte, 1..256), the block
// count (a byte, taken modulo 65), then the coded data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_canon_crw_decoder.h"
#include "raw/input/wz_host.h"

namespace crw_blocks_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 65536) return 0;
  const uint32 table = data[0], width = uint32(data[1]) + 1, blocks = data[2] % 65;
  wz_host host;
  dng_stream stream(data + 3, uint32(size - 3));
  std::vector<uint16> out(size_t(blocks) * 64);
  try {
    wz_crw_decoder decoder(host, table, width);
    decoder.DecodeBlocks(stream, out.data(), blocks);
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace crw_blocks_fuzz
