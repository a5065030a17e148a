// Creator lists come from outside metadata: any text must split into items
// without reading past its end, and the items must join back into a text
// that splits into the same items again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xmp/XMP.hpp"
#include "xmp/XMPUtils-ArraysSubtrees.h"

namespace creator_list_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = SXMPMeta::Initialize();
  if (!started) return 0;
  // The entry takes a NUL-terminated text; stop at the first NUL.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  try {
    SXMPMeta first;
    XMPTreeUtils::SeparateArrayItems(&first, text.c_str());
    std::string joined;
    XMPTreeUtils::CatenateArrayItems(first, &joined);
    SXMPMeta second;
    XMPTreeUtils::SeparateArrayItems(&second, joined.c_str());
    const XMP_Index n = first.CountArrayItems(kXMP_NS_DC, "creator");
    if (n != second.CountArrayItems(kXMP_NS_DC, "creator")) std::abort();
    for (XMP_Index i = 1; i <= n; ++i) {
      std::string a, b;
      first.GetArrayItem(kXMP_NS_DC, "creator", i, &a);
      second.GetArrayItem(kXMP_NS_DC, "creator", i, &b);
      if (a != b) std::abort();
    }
  } catch (const XMP_Error&) {
  }
  return 0;
}

}  // namespace creator_list_fuzz
