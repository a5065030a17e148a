// A negative read from any bytes: a DNG, TIFF or JPEG file or none. The
// read gives a negative with a stage-3 image or raises a dng_exception;
// nothing else escapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_read_negative.h"

namespace read_negative_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  // Images a hostile header makes huge are refused rather than allocated.
  dng_memory_allocator allocator(64u << 20);
  dng_host host(&allocator);
  dng_stream stream(data, uint32_t(size));
  try {
    std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
    if (!negative->Stage3Image()) std::abort();
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace read_negative_fuzz
