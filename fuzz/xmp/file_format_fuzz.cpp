// Format detection over files of any kind: each registered handler's check
// looks at the same stream, at most one claims it, and the handler that
// claims it reads the file to an XMP_Error or a result, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "xmp/XMPFiles.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_Error.h"

namespace file_format_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = XMPFiles::Initialize();
  if (!started || size > (1u << 20)) return 0;
  const XMPFileHandlerTable* handlers = XMPFiles::Handlers();
  if (handlers == nullptr) std::abort();

  XMPMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  const HandlerEntry* chosen = nullptr;
  for (const auto& [format, entry] : *handlers) {
    // Each check starts wherever the previous one left the stream.
    stream.Seek(XMP_Int64(size / 2), XMPStream::kSeekFromStart);
    bool claims = false;
    try {
      claims = entry.checkFormat(format, "", &stream, nullptr);
    } catch (const XMP_Error&) {
      continue;
    }
    if (claims && chosen != nullptr) std::abort();
    if (claims) chosen = &entry;
  }
  if (chosen == nullptr) return 0;

  XMPFiles files;
  files.stream = &stream;
  std::unique_ptr<XMPFileHandler> handler(chosen->construct(&files));
  try {
    stream.Seek(0, XMPStream::kSeekFromStart);
    handler->CacheFileData();
    handler->ProcessXMP();
  } catch (const XMP_Error&) {
  }
  return 0;
}

}  // namespace file_format_fuzz
