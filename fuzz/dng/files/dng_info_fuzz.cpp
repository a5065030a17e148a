// The TIFF walk over outside bytes: header, directories, maker notes,
// private data and stand-alone profiles end in a record or a dng_exception,
// never a crash, a hang or an allocation beyond the budget.
#include <cstddef>
#include <cstdint>

#include "dng/files/dng_info.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_stream.h"

namespace dng_info_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 24) return 0;
  static dng_memory_allocator allocator(uint64(64) << 20);
  dng_host host(&allocator);
  {
    dng_stream stream(data, static_cast<uint32>(size));
    dng_info info;
    try {
      info.Parse(host, stream);
      info.PostParse(host);
      info.IsValidDNG();
      for (uint32 i = 0; i < info.fIFDCount; ++i) {
        const dng_ifd& ifd = *info.fIFD[i];
        ifd.TileCount();
        if (ifd.TilesAcross() && ifd.TilesDown()) ifd.TileArea(ifd.TilesDown() - 1, ifd.TilesAcross() - 1);
      }
    } catch (const dng_exception&) {
    }
  }
  {
    dng_stream stream(data, static_cast<uint32>(size));
    dng_camera_profile_tags tags;
    tags.ParseExtended(stream);  // never throws
  }
  return 0;
}

}  // namespace dng_info_fuzz
