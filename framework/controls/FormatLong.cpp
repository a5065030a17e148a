#include "framework/controls/FormatLong.h"

#include <charconv>

namespace Tarvo {

CString FormatLong(std::int32_t value) {
  char text[16];
  const auto end = std::to_chars(text, text + sizeof(text) - 1, value).ptr;
  *end = 0;
  return CString(text);
}

}  // namespace Tarvo
