// Reading the pixels of outside files: every directory the walk finds is
// read (when its layout claims to be readable and its image is small) on one
// thread and on four, ending in an image or a dng_exception.
#include <cstddef>
#include <cstdint>

#include "dng/files/dng_info.h"
#include "dng/files/dng_jpeg_image.h"
#include "dng/files/dng_read_image.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_stream.h"
#include "tests/support/ThreadedDngHost.h"

namespace dng_read_image_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 22) return 0;
  static dng_memory_allocator allocator(uint64(64) << 20);
  dng_host host(&allocator);
  kestrin_test::ThreadedDngHost threaded(4, nullptr, &allocator);
  dng_stream stream(data, static_cast<uint32>(size));
  dng_info info;
  try {
    info.Parse(host, stream);
    info.PostParse(host);
  } catch (const dng_exception&) {
    return 0;
  }
  for (uint32 i = 0; i < info.fIFDCount; ++i) {
    const dng_ifd& ifd = *info.fIFD[i];
    dng_read_image reader;
    if (!reader.CanRead(ifd)) continue;
    const uint64 samples = uint64(ifd.fImageWidth) * ifd.fImageLength * ifd.fSamplesPerPixel;
    if (samples > (uint64(1) << 22)) continue;
    for (dng_host* h : {&host, static_cast<dng_host*>(&threaded)}) {
      try {
        stream.SetBigEndian(info.fBigEndian);
        auto image = h->MakeImage(dng_int_rect(0, 0, int32(ifd.fImageLength), int32(ifd.fImageWidth)),
                                  ifd.fSamplesPerPixel, ifd.PixelType());
        dng_jpeg_image jpeg;
        dng_digest16 digest;
        dng_read_image r;
        r.Read(*h, ifd, stream, *image, &jpeg, &digest);
      } catch (const dng_exception&) {
      }
    }
  }
  return 0;
}

}  // namespace dng_read_image_fuzz
