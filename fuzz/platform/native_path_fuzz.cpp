// Outside bytes as file names: every name survives the wide form, and a
// wide name that has bytes comes back from them unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/WinFile.h"

namespace native_path_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (char& c : bytes)
    if (c == '\0') c = '/';
  const std::u16string wide = KestrinNativeToPath(bytes);
  std::string back;
  if (!KestrinPathToNative(wide, back) || back != bytes) std::abort();

  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  std::string native;
  if (KestrinPathToNative(units, native) && KestrinNativeToPath(native) != units) std::abort();
  return 0;
}

}  // namespace native_path_fuzz
