// The user's cache tuning file from outside bytes: any content gives one of
// the three modes and a budget within range, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dng/foundation/dng_stream.h"
#include "raw/local/wz_render_channel_cache.h"

namespace cache_tuning_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  dng_stream stream(data, uint32(size));
  const wz_cache_tuning tuning = ParseCacheTuning(stream);
  if (tuning.fMode > wz_channel_cache_tree || tuning.fBudget > 0x7FFFFFFFu) std::abort();
  if (tuning.fMode != wz_channel_cache_tree && !(tuning.fBudget == 60000000 && !tuning.fLogging && !tuning.fCompare))
    std::abort();
  return 0;
}

}  // namespace cache_tuning_fuzz
