// An X3F directory, its property list and its image sections from any
// bytes: the parse, every decode and the whole reader (with the stand-in
// kit taking uncalibrated colour) give a result or raise a dng_exception;
// nothing else escapes, and a decoded image has its section's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_x3f.h"

namespace x3f_directory_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  // Images a hostile header makes huge are refused rather than allocated.
  dng_memory_allocator allocator(64u << 20);
  dng_host host(&allocator);
  dng_stream stream(data, uint32_t(size));
  try {
    const wz_x3f_file file = wz_parse_x3f(stream);
    dng_int_rect area;
    wz_x3f_raw_section(file, dng_int_rect(0, 0, int32_t(file.height) - 1, int32_t(file.width) - 1), dng_int_point(),
                       area);
    wz_x3f_choose_preview(host, file);
    for (const wz_x3f_section& section : file.sections) {
      try {
        const std::unique_ptr<dng_image> image = wz_x3f_decode_section(host, stream, section);
        if (image->Bounds() != dng_int_rect(0, 0, int32_t(section.height), int32_t(section.width))) std::abort();
      } catch (const dng_exception&) {
      }
    }
    wz_read_x3f(host, stream, file, true);
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace x3f_directory_fuzz
