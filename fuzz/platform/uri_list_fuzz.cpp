// File lists dropped by other programs: the parser either refuses a list
// or answers absolute paths without nulls, within the limits; the paths
// survive a drop block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/WinKernel.h"
#include "platform/WinShellDrop.h"
#include "platform/x11/X11DndProtocol.h"

namespace uri_list_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kestrin::x11::UriListLimits limits;
  limits.maxFiles = 64;
  const auto result = kestrin::x11::ParseUriList(text, "fuzz-host", limits);
  if (!result.error.empty() && !result.paths.empty()) std::abort();
  if (result.paths.size() > limits.maxFiles) std::abort();
  for (const auto& p : result.paths)
    if (p.empty() || p.front() != u'/' || p.find(u'\0') != std::u16string::npos) std::abort();
  if (result.paths.empty()) return 0;
  HGLOBAL block = KestrinCreateDropFiles(result.paths, POINT{0, 0}, FALSE);
  if (!block) std::abort();
  if (KestrinDropFileNames(reinterpret_cast<HDROP>(block)) != result.paths) std::abort();
  GlobalFree(block);
  return 0;
}

}  // namespace uri_list_fuzz
