// Requests another process of the user sends the running instance: the
// listener's reader either refuses them or answers a message it takes,
// with text that is zero-terminated and within the size bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/HandOverSocket.h"
#include "platform/WinError.h"

namespace hand_over_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  const auto read = [&](void* buffer, std::size_t count) {
    if (count > size - at) return false;
    std::memcpy(buffer, data + at, count);
    at += count;
    return true;
  };
  UINT message = 0;
  ULONG_PTR code = 0;
  std::vector<char16_t> text;
  if (!KestrinReadHandOverRequest(read, message, code, text)) {
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_INVALID_DATA) std::abort();
    if (!text.empty()) std::abort();
    return 0;
  }
  if (message == WM_APP + 1) {
    if (!text.empty()) std::abort();
  } else if (message == WM_COPYDATA) {
    if (text.empty() || text.back() != 0 || text.size() * 2 > kKestrinHandOverMaxBytes) std::abort();
  } else {
    std::abort();
  }
  return 0;
}

}  // namespace hand_over_fuzz
