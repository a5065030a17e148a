// Any bytes as a CIFF file: the heap walk, then the CRW reader with the
// pixels wanted. The read ends, declines or raises a dng_exception;
// nothing else escapes, and heaps that point into each other end the walk.
//
// Input: the file's bytes after the 26-byte header ("II", length 26,
// "HEAPCCDR", version), which the target puts in front.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_canon_crw.h"
#include "raw/formats/wz_canon_crw_ciff.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"

namespace ciff_walk_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  std::string file("II\x1a\0\0\0HEAPCCDR\x02\0\x01\0", 18);
  file += std::string(8, '\0');
  file.append(reinterpret_cast<const char*>(data), size);
  wz_host host;
  dng_stream stream(file.data(), uint32(file.size()));
  try {
    wz_info info;
    if (wz_parse_ciff(host, stream, info)) ReadCanonCRWNegative(host, stream, info);
  } catch (const dng_exception&) {
  }
  return 0;
}

}  // namespace ciff_walk_fuzz
