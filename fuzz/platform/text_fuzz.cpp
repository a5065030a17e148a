// Outside bytes through the text services: every code page in both
// directions, strict and lenient, and the command-line splitter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/WinKernel.h"
#include "platform/WinNls.h"
#include "platform/WinShell.h"

namespace text_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const UINT kCodePages[] = {CP_UTF8, 1252, 932, 20932, 437};
  const UINT cp = kCodePages[data[0] % 5];
  const DWORD mbFlags = (data[0] & 0x80) ? MB_ERR_INVALID_CHARS : 0;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const int count = static_cast<int>(size - 1);
  if (count == 0) return 0;

  const int units = MultiByteToWideChar(cp, mbFlags, bytes, count, nullptr, 0);
  if (units > 0) {
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    if (MultiByteToWideChar(cp, mbFlags, bytes, count, wide.data(), units) != units) std::abort();
    const DWORD wcFlags = cp == CP_UTF8 && (data[0] & 0x40) ? WC_ERR_INVALID_CHARS : 0;
    const int back = WideCharToMultiByte(cp, wcFlags, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (back > 0) {
      std::string out(static_cast<std::size_t>(back), '\0');
      if (WideCharToMultiByte(cp, wcFlags, wide.data(), units, out.data(), back, nullptr, nullptr) != back)
        std::abort();
      // Any UTF-16 text survives UTF-8 and back unchanged.
      if (cp == CP_UTF8) {
        std::u16string again(wide.size(), u'\0');
        if (MultiByteToWideChar(CP_UTF8, 0, out.data(), back, again.data(), units) != units || again != wide)
          std::abort();
      }
    }
  }

  // The same bytes as UTF-16 units: the splitter, the converters' other
  // direction with unpaired surrogates, case mapping and comparison.
  std::u16string line(count / 2, u'\0');
  std::memcpy(line.data(), bytes, line.size() * 2);
  std::u16string terminated = line.c_str();  // up to the first NUL unit
  int argc = 0;
  if (LPWSTR* argv = CommandLineToArgvW(terminated.c_str(), &argc)) LocalFree(argv);
  if (!line.empty()) {
    WideCharToMultiByte(cp, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::u16string upper = line;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE | NORM_IGNOREWIDTH | NORM_IGNORENONSPACE, line.data(),
                   static_cast<int>(line.size()), upper.data(), static_cast<int>(upper.size()));
  }
  return 0;
}

}  // namespace text_fuzz
