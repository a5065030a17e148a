// The negative disk cache's index and cache files from outside bytes: each
// is read whole, refused with the engine's own error, or read in part, and
// nothing is read past what the file holds; what is read becomes a
// negative's stage-3 image and pyramid without harm.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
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
  wz_negative_cache_file_intact(data, size);
  for (const dng_digest16& key : keys) {
    try {
      // What a file gives a negative, stage-3 image and levels included.
      std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
      negative->SetColorChannels(3);
      negative->AdoptCacheContents(wz_read_negative_cache_file(host, data, size, key));
      for (uint32 level = 0; level < kWZPyramidLevels; ++level) negative->PyramidImage(level);
    } catch (const dng_exception&) {
    }
  }
  return 0;
}

}  // namespace negative_cache_fuzz
