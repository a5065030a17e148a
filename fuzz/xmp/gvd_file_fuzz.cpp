// Layered-image files written by others: caching the resource section, the
// reconciliation and the rewrite must end in an XMP_Error or a result, never
// a crash. Whatever could be rewritten must read back with the same XMP.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/xmp/PropertyList.h"
#include "fuzz/xmp/UpdateCheck.h"
#include "xmp/XMPFiles.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_Error.h"
#include "xmp/handlers/GVD_Handler.h"

namespace gvd_file_fuzz {

namespace {

// Read the same way as the first time: the two TIFF managers may judge a
// damaged EXIF stream differently.
std::string Packet(const std::string& bytes) {
  XMPMemoryStream stream(bytes);
  XMPFiles files;
  files.stream = &stream;
  files.openFlags = kXMPFiles_OpenForUpdate;
  GVD_MetaHandler handler(&files);
  handler.CacheFileData();
  handler.ProcessXMP();
  std::string packet;
  handler.xmpObj.SerializeToBuffer(&packet, kXMP_SerializeCompact, 0);
  return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = XMPFiles::Initialize();
  if (!started) return 0;

  const std::string input(reinterpret_cast<const char*>(data), size);
  UpdateAndReread<GVD_MetaHandler>(input);
  XMPMemoryStream source(input);
  XMPFiles files;
  files.stream = &source;
  files.openFlags = kXMPFiles_OpenForUpdate;
  GVD_MetaHandler handler(&files);
  XMPMemoryStream written;
  std::string before;
  try {
    handler.CacheFileData();
    handler.ProcessXMP();
    handler.xmpObj.SerializeToBuffer(&before, kXMP_SerializeCompact, 0);
    handler.WriteFile(&written);
  } catch (const XMP_Error&) {
    return 0;
  }
  std::string after;
  try {
    after = Packet(written.Bytes());
  } catch (const XMP_Error&) {
    std::abort();
  }
  if (PropertyList(after) != PropertyList(before)) std::abort();
  return 0;
}

}  // namespace gvd_file_fuzz
