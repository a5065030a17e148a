// Outside files read as negatives: the whole reading sequence to stage 3 at
// full size on four threads and down-scaled on one, then the colour
// conversions, the default crop and the raw data unique id; every failure
// must be a dng_exception.
#include <cstddef>
#include <cstdint>

#include "dng/files/dng_color_spec.h"
#include "dng/files/dng_info.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_stream.h"
#include "tests/support/ThreadedDngHost.h"

namespace dng_negative_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 22) return 0;
  static dng_memory_allocator allocator(uint64(128) << 20);
  kestrin_test::ThreadedDngHost full(4, nullptr, &allocator);
  full.SetTargetDNGVersion(0x01040000);
  dng_host preview(&allocator);
  preview.SetPreferredSize(24);
  for (dng_host* host : {static_cast<dng_host*>(&full), &preview}) {
    try {
      dng_stream stream(data, static_cast<uint32>(size));
      dng_info info;
      info.Parse(*host, stream);
      info.PostParse(*host);
      if (!info.IsValidDNG()) return 0;
      const dng_ifd& main = *info.fIFD[info.fMainIndex];
      if (uint64(main.fImageWidth) * main.fImageLength * main.fSamplesPerPixel > (uint64(1) << 20)) return 0;
      std::unique_ptr<dng_negative> negative = dng_read_negative(*host, stream, info);
      (void)negative->DefaultCropArea();
      (void)negative->IsDamaged();
      if (negative->ColorChannels() > 1 && negative->CameraProfileCount()) {
        std::unique_ptr<dng_color_spec> colors = negative->MakeColorSpec(dng_camera_profile_id());
        if (negative->HasCameraNeutral()) {
          colors->SetWhitePointXY(colors->NeutralToWhitePointXY(negative->CameraNeutral()));
        } else {
          colors->SetWhitePointXY(dng_xy_coordinate_D50());
        }
      }
      negative->ComputeRawDataUniqueID(*host);
    } catch (const dng_exception&) {
    }
  }
  return 0;
}

}  // namespace dng_negative_fuzz
