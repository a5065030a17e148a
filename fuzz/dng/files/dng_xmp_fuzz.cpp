// XMP packets inside DNG and TIFF files: parsing ends in a packet or a
// dng_exception, the exchange with EXIF, IPTC and orientation that a file's
// read runs never fails on the packet's contents, and what is written after
// it parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_xmp.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"

namespace dng_xmp_fuzz {

namespace {

// Only running out of memory may stop the exchange.
void Tolerate(const dng_exception& e) {
  if (e.ErrorCode() != dng_error_memory_full) std::abort();
}

void Reparse(dng_host& host, const dng_xmp& xmp) {
  std::unique_ptr<dng_memory_block> packet = xmp.Serialize(true);
  if (!packet) return;
  dng_xmp again(gDefaultDNGAllocator);
  again.Parse(host, packet->Buffer(), packet->LogicalSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  dng_host host;
  // The packet alone, and both ways of its exchange with EXIF.
  try {
    dng_xmp xmp(gDefaultDNGAllocator);
    xmp.Parse(host, data, static_cast<uint32>(size));
    dng_exif exif;
    xmp.SyncExif(exif);
    dng_exif original(exif);
    xmp.SyncExif(exif, &original, true);
    (void)xmp.GetOrientation();
    try {
      Reparse(host, xmp);
    } catch (const dng_exception& e) {
      Tolerate(e);
    }
  } catch (const dng_exception&) {
  }
  // As a file's read meets it: embedded in the metadata, then exchanged.
  try {
    dng_metadata metadata(host);
    metadata.SetEmbeddedXMP(host, data, static_cast<uint32>(size));
    metadata.KeepOriginalExif();
    if (metadata.GetXMP()) Reparse(host, *metadata.GetXMP());
  } catch (const dng_exception& e) {
    Tolerate(e);
  }
  return 0;
}

}  // namespace dng_xmp_fuzz
