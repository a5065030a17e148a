// Special folders, mapped onto the user's XDG folders.
#include "platform/WinShell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/detail/Utf.h"

#ifndef KESTRIN_INSTALL_PREFIX
// The build can define its own prefix; FolderPath puts the shared, not per-user, folders below it.
#define KESTRIN_INSTALL_PREFIX "/usr/local"
#endif

using namespace kestrin::platform;

namespace {

// An unset, empty or relative HOME gives no folder at all, and callers pass that on instead of
// building a path relative to the working directory.
std::optional<std::string> Home() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home);
  return std::nullopt;
}

// An XDG base folder: the variable when it holds an absolute path, else
// the default below $HOME.
std::optional<std::string> XdgBase(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // An empty variable fails this test too and counts as unset. With XDG_CACHE_HOME=cache and
  // HOME=/home/user, the result is /home/user/.cache.
  if (value && value[0] == '/') return std::string(value);
  auto home = Home();
  if (!home) return std::nullopt;
  return *home + "/" + fallback;
}

// One entry of user-dirs.dirs, read as data: XDG_X_DIR="$HOME/x" or an
// absolute path in double quotes.
std::optional<std::string> UserDir(const char* key) {
  auto config = XdgBase("XDG_CONFIG_HOME", ".config");
  auto home = Home();
  if (!config || !home) return std::nullopt;
  // A file that is absent or unreadable needs no check: the first getline fails and `found` stays
  // empty, which sends UserDirOr to its fallback.
  std::ifstream in(*config + "/user-dirs.dirs");
  std::string line;
  // The '=' is part of the prefix, so a key that merely begins like this one does not match;
  // comment lines fail the same test.
  const std::string prefix = std::string(key) + "=";
  std::optional<std::string> found;
  // The loop runs on after a match, so the last usable line wins, as it would if a shell read the
  // assignments in turn.
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string value = line.substr(prefix.size());
    // The length test keeps a single '"' from counting as both the opening and the closing quote.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    std::string path;
    // $HOME must be the whole value or be followed by '/', so "$HOMER/x" is skipped. With
    // HOME=/home/user, "$HOME/Docs" keeps "/Docs" from position 5 and gives /home/user/Docs.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      path = *home + value.substr(5);
    } else if (!value.empty() && value[0] == '/') {
      path = value;
    } else {
      continue;
    }
    // Only the documented escapes: \" \\ \$ \`
    std::string unescaped;
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (path[i] == '\\' && i + 1 < path.size()) ++i;
      unescaped.push_back(path[i]);
    }
    found = unescaped;
  }
  return found;
}

// A null `fallbackBelowHome` means the home folder itself, as the documents folder uses it.
std::optional<std::string> UserDirOr(const char* key, const char* fallbackBelowHome) {
  if (auto dir = UserDir(key)) return dir;
  auto home = Home();
  if (!home) return std::nullopt;
  return fallbackBelowHome ? *home + "/" + fallbackBelowHome : *home;
}

// No value means either an unknown CSIDL or no absolute base folder; Resolve reports both as
// ERROR_INVALID_PARAMETER. `privateFolder` picks the mode for folders MakeFolders has to create,
// and stays true unless a case clears it.
std::optional<std::string> FolderPath(int csidl, bool& privateFolder) {
  privateFolder = true;
  switch (csidl) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA: {
      auto base = XdgBase("XDG_DATA_HOME", ".local/share");
      return base ? std::optional(*base + "/Kestrin") : std::nullopt;
    }
    case KESTRIN_CSIDL_PREFERENCES: {
      auto base = XdgBase("XDG_CONFIG_HOME", ".config");
      return base ? std::optional(*base + "/Kestrin") : std::nullopt;
    }
    case CSIDL_INTERNET_CACHE: {
      auto base = XdgBase("XDG_CACHE_HOME", ".cache");
      return base ? std::optional(*base + "/Kestrin") : std::nullopt;
    }
    case CSIDL_PERSONAL: privateFolder = false; return UserDirOr("XDG_DOCUMENTS_DIR", nullptr);
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: privateFolder = false; return UserDirOr("XDG_DESKTOP_DIR", "Desktop");
    case CSIDL_MYPICTURES: privateFolder = false; return UserDirOr("XDG_PICTURES_DIR", "Pictures");
    case CSIDL_PROFILE: privateFolder = false; return Home();
    case CSIDL_COMMON_APPDATA:
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAM_FILES_COMMON:
      privateFolder = false;
      return std::string(KESTRIN_INSTALL_PREFIX) + "/share/kestrin";
    default: return std::nullopt;
  }
}

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p; the user's own folders are made private.
DWORD MakeFolders(const std::string& path, bool privateFolder) {
  // Starting at 1 skips the root. "/a/b" is cut at 2 and at 4, making "/a" and then "/a/b",
  // parents first. Missing parents get the same mode as the last folder, less the umask, and those
  // already made stay if a later one fails.
  for (std::size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (IsFolder(part)) continue;
    // EEXIST is let through because another process may have made the folder since the test above.
    // The check that follows then catches a plain file of that name.
    if (::mkdir(part.c_str(), privateFolder ? 0700 : 0755) != 0 && errno != EEXIST) return KestrinErrorFromErrno(errno);
    if (!IsFolder(part)) return ERROR_PATH_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

// Resolves a folder into `path` (MAX_PATH units); a Win32 error code.
DWORD Resolve(int csidl, bool create, bool verify, LPWSTR path) {
  bool privateFolder = true;
  const auto folder = FolderPath(csidl, privateFolder);
  if (!folder) return ERROR_INVALID_PARAMETER;
  if (!IsFolder(*folder)) {
    // `create` takes precedence over `verify`. With neither set, the path is returned although the
    // folder does not exist.
    if (create) {
      if (const DWORD error = MakeFolders(*folder, privateFolder)) return error;
    } else if (verify) {
      return ERROR_FILE_NOT_FOUND;
    }
  }
  std::u16string wide = Utf8ToUtf16(*folder);
  while (wide.size() > 1 && wide.back() == u'/') wide.pop_back();
  // The extra unit is the closing null, so at most MAX_PATH - 1 units of text fit. `path` is
  // untouched on every failure here, and the callers empty it themselves.
  if (wide.size() + 1 > MAX_PATH) return ERROR_INSUFFICIENT_BUFFER;
  std::memcpy(path, wide.data(), wide.size() * sizeof(WCHAR));
  path[wide.size()] = 0;
  return ERROR_SUCCESS;
}

}  // namespace

std::string KestrinUserStateFolder() { return XdgBase("XDG_STATE_HOME", ".local/state").value_or(std::string()); }

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Flag bits inside `csidl` are stripped and have no effect here: creation depends on the
  // `create` argument alone, and the folder is always verified.
  const DWORD error = Resolve(csidl & ~CSIDL_FLAG_MASK, create != FALSE, true, path);
  if (error != ERROR_SUCCESS) {
    path[0] = 0;
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD flags, LPWSTR path) {
  if (!path || (flags != SHGFP_TYPE_CURRENT && flags != SHGFP_TYPE_DEFAULT)) return E_INVALIDARG;
  // The flags travel in the high bits: 0x801A is CSIDL_APPDATA (0x001A) with CSIDL_FLAG_CREATE
  // (0x8000), and masking leaves 0x001A for the lookup.
  const DWORD error =
      Resolve(csidl & ~CSIDL_FLAG_MASK, (csidl & CSIDL_FLAG_CREATE) != 0, (csidl & CSIDL_FLAG_DONT_VERIFY) == 0, path);
  if (error == ERROR_INVALID_PARAMETER) {
    path[0] = 0;
    return E_INVALIDARG;
  }
  if (error != ERROR_SUCCESS) {
    path[0] = 0;
    return HRESULT_FROM_WIN32(error);
  }
  return S_OK;
}
