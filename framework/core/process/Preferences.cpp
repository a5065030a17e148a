// The process's preference values: binary registry values or whole files
// in the user's preferences folder.
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/data/CContainer.h"
#include "framework/core/files/CDirectory.h"
#include "framework/core/files/CFilePort.h"
#include "framework/core/files/NativePath.h"
#include "framework/core/files/PathServices.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/process/CProcess.h"
#include "platform/AtomicWrite.h"
#include "platform/WinFile.h"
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
CString CheckedFileName(const CString& fileName) {
  CString copy(fileName);
  copy.Localize();
  const std::string name = copy.ToUTF8String();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    throw CSystemError(ERROR_INVALID_NAME);
  return copy;
}

struct Key {
  HKEY handle = nullptr;
  ~Key() {
    if (handle) RegCloseKey(handle);
  }
};

std::vector<std::uint8_t> Contents(CContainer& data) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(data.GetSize()));
  if (!bytes.empty()) data.ReadAt(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
  return bytes;
}

}  // namespace

void CProcess::GetPreferencesFolder(CDirectory& folder) {
  CPathBlock path;
  GetSpecialFolderPath(path, KESTRIN_CSIDL_PREFERENCES, true);
  folder.SetPathBlock(path);
}

void CProcess::GetPreferencesFolder(CString& folder) {
  CDirectory directory;
  GetPreferencesFolder(directory);
  folder = directory.GetPath();
}

bool CProcess::ReadPreference(const CString& key, const CString& valueName, const CString& fileName, CContainer& data,
                              bool fromRegistry) {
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
          if (RegQueryValueExW(opened.handle, value.c_str(), nullptr, nullptr, bytes.data(), &size) == ERROR_SUCCESS) {
            data.SetSize(size);
            data.WriteAt(bytes.data(), size, 0);
            ok = true;
          } else {
            data.SetSize(0);
          }
        }
      }
    } else {
      CDirectory folder;
      GetPreferencesFolder(folder);
      const CFile file(folder, CheckedFileName(fileName), false);
      // A link could lead anywhere: only the folder's own files are read.
      if (file.IsSymbolicLink()) throw CSystemError(ERROR_FILE_NOT_FOUND);
      CFilePort port(file, 0);
      const std::uint64_t length = port.GetSize();
      // Preference files are small; a huge one is not ours.
      if (length > (64 << 20)) throw CSystemError(ERROR_NOT_ENOUGH_MEMORY);
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
      if (length != 0) port.Read(bytes.data(), static_cast<std::uint32_t>(length));
      data.SetSize(length);
      if (length != 0) data.WriteAt(bytes.data(), static_cast<std::uint32_t>(length), 0);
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

bool CProcess::WritePreference(const CString& key, const CString& valueName, const CString& fileName, CContainer& data,
                               bool toRegistry) {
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
    CDirectory folder;
    GetPreferencesFolder(folder);
    CPathBlock path, scratch;
    JoinPath(folder.GetPathBlock(), CheckedFileName(fileName), false, path);
    std::string target;
    if (!KestrinPathToNative(SystemPath(path, scratch), target)) throw CSystemError(ERROR_INVALID_NAME);
    // A failure never leaves a torn preference file behind.
    const int error = KestrinWriteFileAtomically(
        target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 0600);
    if (error != 0) {
      throw CSystemError(static_cast<std::int32_t>(KestrinErrorFromErrno(error)));
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace Tarvo
