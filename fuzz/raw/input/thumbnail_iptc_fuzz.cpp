// The IPTC record of a thumbnail's image-editor resource block from any
// bytes: when found it lies within the bytes and starts at a tag marker.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "raw/input/wz_preview.h"

namespace thumbnail_iptc_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  const auto span = wz_find_thumbnail_iptc(data, uint32_t(size));
  if (span && (span->fLength == 0 || uint64_t(span->fOffset) + span->fLength > size || data[span->fOffset] != 0x1C)) {
    std::abort();
  }
  return 0;
}

}  // namespace thumbnail_iptc_fuzz
