// JPEG files written by others: the marker scan, the assembly of extended
// XMP and the rewrite must end in an XMP_Error or a result, never a crash.
// Whatever could be rewritten must scan back with its XMP intact.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/xmp/PropertyList.h"
#include "fuzz/xmp/UpdateCheck.h"
#include "xmp/XMPFiles.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/handlers/JPEG_Handler.h"

namespace jpeg_xmp_fuzz {

namespace {

std::string Reread(const std::string& bytes, bool* ok) {
  XMPMemoryStream stream(bytes);
  XMPFiles files;
  files.stream = &stream;
  JPEG_MetaHandler handler(&files);
  handler.CacheFileData();
  handler.ProcessXMP();
  *ok = handler.containsXMP;
  std::string packet;
  handler.xmpObj.SerializeToBuffer(&packet, kXMP_SerializeCompact, 0);
  return packet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = XMPFiles::Initialize();
  if (!started) return 0;

  const std::string input(reinterpret_cast<const char*>(data), size);
  UpdateAndReread<JPEG_MetaHandler>(input);
  XMPMemoryStream source(input);
  XMPFiles files;
  files.stream = &source;
  files.openFlags = kXMPFiles_OpenForUpdate;
  JPEG_MetaHandler handler(&files);
  std::string before;
  XMPMemoryStream written;
  try {
    handler.CacheFileData();
    handler.ProcessXMP();
    handler.xmpObj.SerializeToBuffer(&before, kXMP_SerializeCompact, 0);
    handler.WriteFile(&written);
  } catch (const XMP_Error&) {
    return 0;
  }

  bool ok = false;
  std::string after;
  try {
    after = Reread(written.Bytes(), &ok);
  } catch (const XMP_Error&) {
    std::abort();
  }
  if (!ok || PropertyList(after) != PropertyList(before)) std::abort();
  return 0;
}

}  // namespace jpeg_xmp_fuzz
