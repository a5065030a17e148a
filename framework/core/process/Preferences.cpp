// The process's preference values: binary registry values or whole files
// in the user's preferences folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/data/CContainer.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/process/CProcess.h"
#include "platform/AtomicWrite.h"
#include "platform/WinRegistry.h"
#include "platform/WinShell.h"

namespace Tarvo {

namespace {

std::u16string Localized(const CString& text) {
  CString copy(text);
  copy.Localize();
  return copy.ToU16String();
}

// A preference file name names one file in the folder: no separators and
// no "." or "..", so that no name reaches outside it.
std::string CheckedFileName(const CString& fileName) {
  CString copy(fileName);
  copy.Localize();
  const std::string name = copy.ToUTF8String();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw CSystemError(ERROR_INVALID_NAME);
  return name;
}

struct Key {
  HKEY handle = nullptr;
  ~Key() {
    if (handle) RegCloseKey(handle);
  }
};

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

[[noreturn]] void ThrowErrno() { throw CSystemError(static_cast<std::int32_t>(KestrinErrorFromErrno(errno))); }

std::vector<std::uint8_t> Contents(CContainer& data) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(data.GetSize()));
  if (!bytes.empty()) data.ReadAt(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
  return bytes;
}

}  // namespace

void CProcess::GetPreferencesFolder(CString& folder) {
  WCHAR path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, KESTRIN_CSIDL_PREFERENCES, TRUE)) OSThrowLast();
  folder = CString(std::u16string(path) + u"/");
}

bool CProcess::ReadPreference(const CString& key, const CString& valueName, const CString& fileName,
                              CContainer& data, bool fromRegistry) {
  bool ok = false;
  try {
    if (fromRegistry) {
      const std::u16string keyPath = Localized(key);
      const std::u16string value = Localized(valueName);
      data.SetSize(0);
      Key opened;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_ALL_ACCESS, &opened.handle) == ERROR_SUCCESS) {
        DWORD size = 0;
        if (RegQueryValueExW(opened.handle, value.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS &&
            size != 0) {
          std::vector<std::uint8_t> bytes(size);
          if (RegQueryValueExW(opened.handle, value.c_str(), nullptr, nullptr, bytes.data(), &size) ==
              ERROR_SUCCESS) {
            data.SetSize(size);
            data.WriteAt(bytes.data(), size, 0);
            ok = true;
          } else {
            data.SetSize(0);
          }
        }
      }
    } else {
      CString folder;
      GetPreferencesFolder(folder);
      const std::string path = folder.ToUTF8String() + CheckedFileName(fileName);
      Descriptor file;
      file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (file.fd < 0) ThrowErrno();
      struct stat info {};
      if (fstat(file.fd, &info) != 0) ThrowErrno();
      if (!S_ISREG(info.st_mode)) throw CSystemError(ERROR_FILE_NOT_FOUND);
      // Preference files are small; a huge one is not ours.
      if (info.st_size > (64 << 20)) throw CSystemError(ERROR_NOT_ENOUGH_MEMORY);
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t got = read(file.fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowErrno();
        if (got == 0) break;  // shrank meanwhile
        done += static_cast<std::size_t>(got);
      }
      data.SetSize(done);
      if (done != 0) data.WriteAt(bytes.data(), static_cast<std::uint32_t>(done), 0);
      ok = true;
    }
  } catch (...) {
    ok = false;
    try {
      data.SetSize(0);
    } catch (...) {
    }
  }
  try {
    data.SetReadPosition(0);
  } catch (...) {
  }
  return ok;
}

bool CProcess::WritePreference(const CString& key, const CString& valueName, const CString& fileName,
                               CContainer& data, bool toRegistry) {
  try {
    const std::vector<std::uint8_t> bytes = Contents(data);
    if (toRegistry) {
      const std::u16string keyPath = Localized(key);
      const std::u16string value = Localized(valueName);
      Key created;
      if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, const_cast<LPWSTR>(u""), REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, &created.handle, nullptr) != ERROR_SUCCESS)
        return false;
      if (bytes.empty()) return false;
      return RegSetValueExW(created.handle, value.c_str(), 0, REG_BINARY, bytes.data(),
                            static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
    }
    CString folder;
    GetPreferencesFolder(folder);
    const std::string target = folder.ToUTF8String() + CheckedFileName(fileName);
    // A failure never leaves a torn preference file behind.
    const int error = KestrinWriteFileAtomically(
        target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0600);
    if (error != 0) {
      errno = error;
      ThrowErrno();
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace Tarvo
