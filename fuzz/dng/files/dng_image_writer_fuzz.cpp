// Outside files read as negatives and written back: lossless and
// uncompressed, for old and new readers, with the file's own metadata. A
// write either fails with a dng_exception or gives a file that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_stream.h"
#include "tests/support/ThreadedDngHost.h"

namespace dng_image_writer_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 22) return 0;
  static dng_memory_allocator allocator(uint64(128) << 20);
  kestrin_test::ThreadedDngHost host(2, nullptr, &allocator);
  std::unique_ptr<dng_negative> negative;
  try {
    dng_stream stream(data, static_cast<uint32>(size));
    dng_info info;
    info.Parse(host, stream);
    info.PostParse(host);
    if (!info.IsValidDNG()) return 0;
    const dng_ifd& main = *info.fIFD[info.fMainIndex];
    if (uint64(main.fImageWidth) * main.fImageLength * main.fSamplesPerPixel > (uint64(1) << 20)) return 0;
    negative = dng_read_negative(host, stream, info);
  } catch (const dng_exception&) {
    return 0;
  }

  const struct {
    bool uncompressed;
    uint32 maxBackward;
  } modes[] = {{false, 0x01040000}, {true, 0x01030000}};
  for (const auto& mode : modes) {
    dng_memory_stream out(allocator);
    try {
      dng_image_writer writer;
      writer.WriteDNG(host, out, *negative, negative->Metadata(), nullptr, mode.maxBackward, mode.uncompressed);
    } catch (const dng_exception&) {
      continue;
    }
    // What we wrote must read back.
    try {
      out.Flush();
      dng_info info;
      out.SeekForRead(0);
      info.Parse(host, out);
      info.PostParse(host);
      if (!info.IsValidDNG()) {
        std::fprintf(stderr, "the written file is not a valid DNG\n");
        std::abort();
      }
      (void)dng_read_negative(host, out, info);
    } catch (const dng_exception& e) {
      if (e.ErrorCode() != dng_error_memory_full) {
        std::fprintf(stderr, "the written file does not read back: %d\n", int(e.ErrorCode()));
        std::abort();
      }
    }
  }
  return 0;
}

}  // namespace dng_image_writer_fuzz
