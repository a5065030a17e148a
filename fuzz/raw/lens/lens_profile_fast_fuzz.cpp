// A lens-profile file's identification, fast from its first bytes and slow
// through XMP, and the whole profile: whatever the bytes, nothing escapes,
// what the fast reader accepts is a valid identification with finite
// numbers, and a profile that reads has the digest of the bytes it was read
// from and serialises to a packet that reads again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/lens/wz_lens_profile.h"
#include "raw/lens/wz_lens_profile_fast_reader.h"

namespace lens_profile_fast_fuzz {

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  wz_lens_profile_info fast;
  if (wz_read_lens_profile_info_fast(bytes, size, fast)) {
    Check(fast.IsValid() && std::isfinite(fast.fSensorFormatFactor));
  }
  dng_stream infoStream(data, static_cast<uint32>(size));
  wz_lens_profile_info slow;
  if (slow.ReadXMP(infoStream)) Check(slow.IsValid());

  dng_stream stream(data, static_cast<uint32>(size));
  wz_lens_profile profile;
  if (profile.ReadFromStream(stream, dng_utf8_string("fuzz.lcp"))) {
    dng_stream again(data, static_cast<uint32>(size));
    Check(profile.Id().fDigest == ComputeStreamDigest(again));
    // Re-serialised, the profile reads back with as many nodes.
    wz_lens_profile copy(profile);
    copy.InvalidateDigest();
    copy.EnsureFileData();
    const dng_memory_block* packet = copy.FileData();
    Check(packet != nullptr);
    dng_stream written(packet->Buffer(), static_cast<uint32>(packet->LogicalSize()));
    wz_lens_profile reread;
    Check(reread.ReadFromStream(written, dng_utf8_string("fuzz.lcp")));
    Check(reread.Nodes().size() == profile.Nodes().size());
  }
  return 0;
}

}  // namespace lens_profile_fast_fuzz
