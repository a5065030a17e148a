// Outside bytes as a stored registry value file: reading must answer a
// value or ERROR_INVALID_DATA, never read past what is there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

#include "platform/WinRegistry.h"

namespace registry_value_fuzz {

namespace {

// A private configuration folder for the run, removed at exit.
struct Folder {
  std::string path;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-registry-fuzz-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Folder folder;
  const std::string& root = folder.path;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    std::abort();
  {
    std::ofstream out(root + "/Kestrin/registry/k_fuzz/v_value", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  DWORD type = 0, bytes = 0;
  const LONG status = RegQueryValueExW(key, u"Value", nullptr, &type, nullptr, &bytes);
  if (status == ERROR_SUCCESS) {
    std::vector<BYTE> buffer(bytes + 1);
    DWORD capacity = bytes;
    if (RegQueryValueExW(key, u"Value", nullptr, &type, buffer.data(), &capacity) != ERROR_SUCCESS) std::abort();
    if (capacity != bytes || bytes + 12 != size) std::abort();
  } else if (status != ERROR_INVALID_DATA) {
    std::abort();
  }
  RegCloseKey(key);
  return 0;
}

}  // namespace registry_value_fuzz
