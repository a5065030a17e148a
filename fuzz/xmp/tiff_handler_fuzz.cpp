// TIFF files written by others through the TIFF metadata handler: caching,
// reconciliation with EXIF, IPTC and image resources, and the rewrite must
// end in an XMP_Error or a result, never a crash. Whatever could be
// rewritten must read back with the same XMP: the metadata the handler
// reconciled from the file, which the rewrite also writes into its native
// tags. Only trailing blanks may differ: text tags are trimmed when read,
// after which a trailing control character has become a blank in the XMP.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/xmp/PropertyList.h"
#include "xmp/XMPFiles.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/handlers/TIFF_Handler.h"

namespace tiff_handler_fuzz {

namespace {

std::string Packet(const std::string& bytes) {
  XMPMemoryStream stream(bytes);
  XMPFiles files;
  files.stream = &stream;
  files.openFlags = kXMPFiles_OpenForUpdate;
  TIFF_MetaHandler handler(&files);
  handler.CacheFileData();
  handler.ProcessXMP();
  std::string packet;
  handler.xmpObj.SerializeToBuffer(&packet, kXMP_SerializeCompact, 0);
  return packet;
}

// The packet's properties with trailing blanks trimmed from their values.
std::vector<std::string> Trimmed(const std::string& packet) {
  std::vector<std::string> list = PropertyList(packet);
  for (std::string& line : list) line.erase(line.find_last_not_of(' ') + 1);
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = XMPFiles::Initialize();
  if (!started || size > (1u << 20)) return 0;

  // Read only, as a reader opens the file.
  {
    XMPMemoryStream source(std::string(reinterpret_cast<const char*>(data), size));
    XMPFiles files;
    files.stream = &source;
    TIFF_MetaHandler handler(&files);
    try {
      handler.CacheFileData();
      handler.ProcessXMP();
    } catch (const XMP_Error&) {
    }
  }

  XMPMemoryStream source(std::string(reinterpret_cast<const char*>(data), size));
  XMPFiles files;
  files.stream = &source;
  files.openFlags = kXMPFiles_OpenForUpdate;
  TIFF_MetaHandler handler(&files);
  XMPMemoryStream written;
  std::string before;
  try {
    handler.CacheFileData();
    handler.ProcessXMP();
    handler.xmpObj.SetProperty(kXMP_NS_DC, "format", "image/tiff");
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
  if (Trimmed(after) != Trimmed(before)) std::abort();
  return 0;
}

}  // namespace tiff_handler_fuzz
