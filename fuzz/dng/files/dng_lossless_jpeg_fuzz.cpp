// Lossless JPEG decoding of outside bytes: every stream ends in decoded
// rows or a dng_exception, within the decoded-size bound it was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "dng/files/dng_lossless_jpeg.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"

namespace dng_lossless_jpeg_fuzz {

namespace {

class counting_spooler : public dng_spooler {
 public:
  void Spool(const void* data, uint32 count) override {
    const uint8* p = static_cast<const uint8*>(data);
    for (uint32 i = 0; i < count; i += 97) fSum += p[i];
    fBytes += count;
    if (fBytes > (uint64(1) << 24)) __builtin_trap();
  }
  uint64 fBytes = 0;
  uint32 fSum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  const bool bug16 = data[0] & 1;
  auto copy = std::make_unique<uint8[]>(size - 1 ? size - 1 : 1);
  if (size > 1) std::memcpy(copy.get(), data + 1, size - 1);
  dng_stream stream(copy.get(), static_cast<uint32>(size - 1));
  counting_spooler spooler;
  try {
    decode_lossless_jpeg(stream, spooler, bug16, 0, uint64(1) << 24);
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace dng_lossless_jpeg_fuzz
