// The negative disk cache's index and cache files from outside bytes: each
// is read whole, refused with the engine's own error, or read in part, and
// nothing is read past what the file holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_negative_cache.h"

namespace negative_cache_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  std::vector<wz_negative_cache_entry> entries;
  wz_parse_negative_cache_index(data, size, 1000, entries);

  // The key the committed seeds hold, and 16 bytes where a key may lie.
  dng_digest16 keys[2];
  for (uint8_t i = 0; i < 16; ++i) keys[0].data[i] = i;
  if (size >= 56) std::memcpy(keys[1].data, data + 40, 16);
  wz_host host;
  for (const dng_digest16& key : keys) {
    try {
      wz_read_negative_cache_file(host, data, size, key);
    } catch (const dng_exception&) {
    }
  }
  return 0;
}

}  // namespace negative_cache_fuzz
