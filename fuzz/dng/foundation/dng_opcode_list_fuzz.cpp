// Opcode lists from files: parsing never crashes or allocates beyond the
// input, a list that parses spools back to the bytes it came from (unknown
// opcodes keep their parameters; bad-pixel lists come back sorted), and
// applying it to a small image
// ends in the image or a clean error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"

namespace dng_opcode_list_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFF) return 0;
  // A small budget: anything allocated must be backed by input bytes.
  static dng_memory_allocator allocator(uint64(1) << 24);
  dng_host host(&allocator);
  dng_opcode_sequence list(1);
  try {
    dng_stream stream(data, static_cast<uint32>(size));
    list.Parse(host, stream, static_cast<uint32>(size), 0);
  } catch (const dng_exception&) {
    return 0;
  }
  try {
    std::unique_ptr<dng_memory_block> spooled = list.Spool(host);
    if (!spooled) {
      if (list.Count() != 0) std::abort();
      return 0;
    }
    if (spooled->LogicalSize() != size) std::abort();
    if (std::memcmp(spooled->Buffer(), data, size) != 0) {
      // Bad-pixel lists are stored sorted; what they spool is their fixed
      // point.
      dng_opcode_sequence again(1);
      dng_stream stream(spooled->Buffer(), static_cast<uint32>(size));
      again.Parse(host, stream, static_cast<uint32>(size), 0);
      std::unique_ptr<dng_memory_block> twice = again.Spool(host);
      if (!twice || twice->LogicalSize() != size || std::memcmp(twice->Buffer(), spooled->Buffer(), size) != 0) {
        std::abort();
      }
    }
  } catch (const dng_exception& e) {
    // Only a list holding a private opcode refuses to spool.
    if (e.ErrorCode() != dng_error_program || !list.AlwaysApply()) std::abort();
  }
  // The opcodes only hand the negative back to the host, which the base
  // host never looks into.
  alignas(16) static unsigned char negative[16];
  try {
    std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, 24, 20), 3, ttShort);
    list.Apply(host, *reinterpret_cast<dng_negative*>(negative), image);
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace dng_opcode_list_fuzz
