// Any bytes read as an embedded JPEG preview, kept compressed and decoded:
// the read answers true with a preview or false with none, never an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_preview.h"

namespace preview_stream_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  wz_host host;
  host.SetForPreview(true);
  host.SetKeepCompressedYCbCrPreview(true);
  host.SetKeepCompressedGrayPreview(true);
  host.SetWantsDecodedPreview(true);
  host.SetMaximumSize(512);
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  dng_stream stream(data, uint32_t(size));
  const bool read = wz_read_preview_stream(host, *negative, stream);
  if (read != negative->HasAuxObjects()) std::abort();
  if (read) {
    const dng_image* image = negative->AuxObjectB();
    if (!image || image->Width() > 512 || image->Height() > 512) std::abort();
    const dng_memory_block* kept = negative->AuxObjectA();
    if (kept && kept->LogicalSize() > size) std::abort();
  }
  return 0;
}

}  // namespace preview_stream_fuzz
