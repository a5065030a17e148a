// The root window's colour profile property as any client may have set it:
// the bytes given back are a whole profile header or more, marked as ICC,
// and exactly the size the header declares; anything else is refused with
// a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/x11/X11Icc.h"

namespace x11_profile_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the property's format and whether X said more was
  // left unread; the rest is the property.
  const int formats[4] = {8, 16, 32, 0};
  const int format = formats[data[0] & 3];
  const unsigned long remaining = (data[0] & 4) ? 1 + (data[0] >> 3) : 0;
  const unsigned char* bytes = size > 1 ? data + 1 : nullptr;
  const unsigned long count = size - 1;
  std::string error;
  const auto profile = kestrin::x11::ProfileOfProperty(format, bytes, count, remaining, &error);
  if (!profile) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::size_t n = profile->size();
  if (format != 8 || remaining != 0 || n < 128 || n > count) std::abort();
  const std::uint32_t declared =
      std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
  if (declared != n || std::memcmp(profile->data() + 36, "acsp", 4) != 0 ||
      std::memcmp(profile->data(), bytes, n) != 0) {
    std::abort();
  }
  return 0;
}

}  // namespace x11_profile_fuzz
