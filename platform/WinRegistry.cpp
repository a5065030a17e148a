// Registry values as files: $XDG_CONFIG_HOME/Kestrin/registry/k_<key>/.../v_<value>.
// A value file holds "KRV1", its type and its size (32-bit little-endian
// each), then its bytes. Writes go through a temporary file in the same
// folder that is flushed and renamed over the value.
#include "platform/WinRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/AtomicWrite.h"
#include "platform/detail/Utf.h"

using namespace kestrin::platform;

namespace {

constexpr DWORD kMaxValueBytes = 16u << 20;
constexpr std::size_t kMaxEscapedName = 240;
constexpr char kMagic[4] = {'K', 'R', 'V', '1'};
constexpr std::size_t kHeaderBytes = 12;

struct KeyRecord {
  std::string folder;
  REGSAM access;
};

std::mutex& KeysMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::unordered_set<KeyRecord*>& Keys() {
  static auto* keys = new std::unordered_set<KeyRecord*>;
  return *keys;
}

std::optional<std::string> RegistryRoot() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/Kestrin/registry";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/Kestrin/registry";
  return std::nullopt;
}

// Names match without case: they are case-folded before escaping, and
// every byte outside [a-z0-9_-] becomes %XX, so any name is one safe file
// name component.
std::optional<std::string> EscapeName(std::u16string_view name) {
  if (name.empty()) return std::string();  // the key's default value
  std::u16string folded(name.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
                                  reinterpret_cast<const UChar*>(name.data()), static_cast<int32_t>(name.size()),
                                  U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return std::nullopt;
  folded.resize(static_cast<std::size_t>(n));
  std::string escaped;
  for (unsigned char c : Utf16ToUtf8(folded)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      escaped.push_back(static_cast<char>(c));
    } else {
      static const char hex[] = "0123456789ABCDEF";
      escaped.push_back('%');
      escaped.push_back(hex[c >> 4]);
      escaped.push_back(hex[c & 15]);
    }
  }
  if (escaped.size() > kMaxEscapedName) return std::nullopt;
  return escaped;
}

// The folder of `subKey` below `base`, or an error code.
LONG SubKeyFolder(const std::string& base, LPCWSTR subKey, std::string& folder) {
  folder = base;
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  std::u16string path(subKey);
  while (!path.empty() && path.back() == u'\\') path.pop_back();  // a trailing '\' is allowed
  if (path.empty() || path.front() == u'\\') return ERROR_BAD_PATHNAME;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find(u'\\', start);
    const std::u16string_view part = std::u16string_view(path).substr(start, end - start);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    const auto escaped = EscapeName(part);
    if (!escaped) return ERROR_INVALID_PARAMETER;
    folder += "/k_" + *escaped;
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

LONG MakeFolders(const std::string& path, bool& created) {
  created = false;
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (IsFolder(part)) continue;
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return static_cast<LONG>(KestrinErrorFromErrno(errno));
    created = true;
  }
  return ERROR_SUCCESS;
}

// Resolves a key argument, the current user's root or an open key, to its
// folder and the access it was opened with. Another predefined root has no
// keys here: it gives `otherRootError`.
LONG ResolveKey(HKEY key, LONG otherRootError, std::string& folder, REGSAM& access) {
  if (key == HKEY_CURRENT_USER) {
    const auto root = RegistryRoot();
    if (!root) return ERROR_INVALID_HANDLE;
    folder = *root;
    access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  if (key == HKEY_CLASSES_ROOT || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS) return otherRootError;
  std::lock_guard lock(KeysMutex());
  auto* record = reinterpret_cast<KeyRecord*>(key);
  if (!Keys().count(record)) return ERROR_INVALID_HANDLE;
  folder = record->folder;
  access = record->access;
  return ERROR_SUCCESS;
}

HKEY NewKey(std::string folder, REGSAM access) {
  auto* record = new KeyRecord{std::move(folder), access};
  std::lock_guard lock(KeysMutex());
  Keys().insert(record);
  return reinterpret_cast<HKEY>(record);
}

LONG ValuePath(HKEY key, LPCWSTR valueName, REGSAM needed, std::string& path) {
  std::string folder;
  REGSAM access = 0;
  if (const LONG error = ResolveKey(key, ERROR_FILE_NOT_FOUND, folder, access)) return error;
  if ((access & needed) != needed) return ERROR_ACCESS_DENIED;
  const auto escaped = EscapeName(valueName ? std::u16string_view(valueName) : std::u16string_view());
  if (!escaped) return ERROR_INVALID_PARAMETER;
  path = folder + "/v_" + *escaped;
  return ERROR_SUCCESS;
}

void PutLE32(unsigned char* out, DWORD v) {
  out[0] = static_cast<unsigned char>(v);
  out[1] = static_cast<unsigned char>(v >> 8);
  out[2] = static_cast<unsigned char>(v >> 16);
  out[3] = static_cast<unsigned char>(v >> 24);
}

DWORD GetLE32(const unsigned char* in) {
  return static_cast<DWORD>(in[0]) | (static_cast<DWORD>(in[1]) << 8) | (static_cast<DWORD>(in[2]) << 16) |
         (static_cast<DWORD>(in[3]) << 24);
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string base;
  REGSAM parentAccess = 0;
  if (const LONG error = ResolveKey(key, ERROR_FILE_NOT_FOUND, base, parentAccess)) return error;
  std::string folder;
  if (const LONG error = SubKeyFolder(base, subKey, folder)) return error;
  // The current user's root exists even before anything was written.
  if (folder != base || key != HKEY_CURRENT_USER) {
    if (!IsFolder(folder)) return ERROR_FILE_NOT_FOUND;
  }
  *result = NewKey(folder, access);
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR, DWORD, REGSAM access, LPVOID, PHKEY result,
                        LPDWORD disposition) {
  if (!result || reserved != 0) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string base;
  REGSAM parentAccess = 0;
  if (const LONG error = ResolveKey(key, ERROR_ACCESS_DENIED, base, parentAccess)) return error;
  std::string folder;
  if (const LONG error = SubKeyFolder(base, subKey, folder)) return error;
  bool created = false;
  if (const LONG error = MakeFolders(folder, created)) return error;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewKey(folder, access);
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataBytes) {
  if (reserved || (data && !dataBytes)) return ERROR_INVALID_PARAMETER;
  std::string path;
  if (const LONG error = ValuePath(key, valueName, KEY_QUERY_VALUE, path)) return error;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : static_cast<LONG>(KestrinErrorFromErrno(errno));
  struct stat st {};
  std::vector<unsigned char> bytes;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(kHeaderBytes) &&
            st.st_size <= static_cast<off_t>(kHeaderBytes + kMaxValueBytes);
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ok = got == bytes.size();
  }
  ::close(fd);
  if (!ok || std::memcmp(bytes.data(), kMagic, 4) != 0 || GetLE32(bytes.data() + 8) != bytes.size() - kHeaderBytes)
    return ERROR_INVALID_DATA;
  const DWORD size = GetLE32(bytes.data() + 8);
  if (type) *type = GetLE32(bytes.data() + 4);
  if (!dataBytes) return ERROR_SUCCESS;
  if (data && *dataBytes < size) {
    *dataBytes = size;
    return ERROR_MORE_DATA;
  }
  if (data && size) std::memcpy(data, bytes.data() + kHeaderBytes, size);
  *dataBytes = size;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataBytes) {
  if (reserved != 0 || dataBytes > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
  if (!data && dataBytes > 0) return ERROR_NOACCESS;
  std::string path;
  if (const LONG error = ValuePath(key, valueName, KEY_SET_VALUE, path)) return error;
  const std::string folder = path.substr(0, path.rfind('/'));
  if (key == HKEY_CURRENT_USER) {
    // The root exists from the first write on, as the hive always does.
    bool created = false;
    if (const LONG error = MakeFolders(folder, created)) return error;
  }
  unsigned char header[kHeaderBytes];
  std::memcpy(header, kMagic, 4);
  PutLE32(header + 4, type);
  PutLE32(header + 8, dataBytes);
  const int error = KestrinWriteFileAtomically(path,
                                               {std::string_view(reinterpret_cast<const char*>(header), sizeof header),
                                                std::string_view(reinterpret_cast<const char*>(data), dataBytes)},
                                               0600);
  if (error == ENOENT) return ERROR_KEY_DELETED;
  if (error != 0) return static_cast<LONG>(KestrinErrorFromErrno(error));
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  std::string path;
  if (const LONG error = ValuePath(key, valueName, KEY_SET_VALUE, path)) return error;
  if (::unlink(path.c_str()) != 0)
    return errno == ENOENT ? ERROR_FILE_NOT_FOUND : static_cast<LONG>(KestrinErrorFromErrno(errno));
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS)
    return ERROR_SUCCESS;
  auto* record = reinterpret_cast<KeyRecord*>(key);
  {
    std::lock_guard lock(KeysMutex());
    if (!Keys().erase(record)) return ERROR_INVALID_HANDLE;
  }
  delete record;
  return ERROR_SUCCESS;
}
