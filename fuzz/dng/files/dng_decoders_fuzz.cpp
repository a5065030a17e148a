// The byte-level strip and tile decoders over outside bytes: LZW, PackBits
// and the predictors end in a result or a dng_exception and never read or
// write outside their buffers (the data sit in an exactly sized copy).
// Inflating takes exactly the streams zlib's uncompress takes, with the same
// bytes.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "dng/files/dng_decompress.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"

namespace dng_decoders_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 1u << 20) return 0;
  const uint32 selector = data[0];
  // The output size comes from the input, bounded.
  const uint32 outputCount = (uint32(data[1]) << 8 | data[2]) * 4 + 1;
  const uint32 count = static_cast<uint32>(size - 3);
  auto source = std::make_unique<uint8[]>(count ? count : 1);
  if (count) std::memcpy(source.get(), data + 3, count);
  std::vector<uint8> output(outputCount);
  if (selector & 0x80) {
    std::vector<uint8> viaZlib(outputCount);
    uLongf length = outputCount;
    const int rc = uncompress(viaZlib.data(), &length, source.get(), count);
    const bool zlibTakes = (rc == Z_OK || rc == Z_DATA_ERROR) && length == outputCount;
    bool taken = false;
    try {
      taken = dng_inflate(source.get(), count, output.data(), outputCount);
    } catch (const dng_exception&) {
      if (rc != Z_MEM_ERROR) std::abort();
    }
    if (taken != zlibTakes || (taken && output != viaZlib)) std::abort();
    return 0;
  }
  try {
    switch (selector % 4) {
      case 0: {
        dng_lzw_decoder decoder;
        decoder.Decode(source.get(), count, output.data(), outputCount);
        break;
      }
      case 1: {
        dng_stream stream(source.get(), count);
        dng_unpack_packbits(outputCount, stream, output.data());
        break;
      }
      case 2: {
        // One floating-point row: channels and bytes per sample from the
        // selector, as many columns as the data hold.
        const uint32 bytes = 2 + (selector >> 2) % 3;
        const uint32 channels = 1 + (selector >> 4) % 4;
        const uint32 columns = count / (bytes * channels);
        std::vector<uint8> row(uint64(columns) * channels * bytes);
        dng_undo_fp_predictor_row(channels, source.get(), row.data(), columns, bytes);
        break;
      }
      default: {
        const uint32 channels = 1 + (selector >> 2) % 8;
        const uint32 columns = count / (4 * channels);
        dng_undo_differencing_8(1, source.get(), channels, count / channels);
        std::vector<uint16> s16(uint64(columns) * channels * 2);
        dng_undo_differencing_16(2, s16.data(), columns, channels);
        std::vector<uint32> s32(uint64(columns) * channels);
        dng_undo_differencing_32(1, s32.data(), columns, channels);
        break;
      }
    }
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace dng_decoders_fuzz
