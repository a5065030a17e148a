// Files and folders over POSIX, with the Win32 error codes callers expect.
#include "platform/WinFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/detail/Utf.h"

using namespace kestrin::platform;

// ------------------------------------------------------------------ paths

std::u16string KestrinNativeToPath(std::string_view native) {
  // Ill-formed bytes are mapped to lone low surrogates, so a file name that is not UTF-8 can still
  // be carried as wide text and turned back into the same bytes by KestrinPathToNative. For
  // example, a stray byte 0xFF becomes the unit 0xDCFF.
  std::u16string wide;
  wide.reserve(native.size());
  const auto* p = reinterpret_cast<const unsigned char*>(native.data());
  std::size_t i = 0;
  while (i < native.size()) {
    std::size_t length = 0;
    const long cp = DecodeUtf8(p + i, native.size() - i, length);
    if (cp < 0) {
      // Each byte of an ill-formed run is carried by itself.
      for (std::size_t k = 0; k < length; ++k) wide.push_back(static_cast<char16_t>(0xDC00 + p[i + k]));
    } else if (cp >= 0x10000) {
      // Code points above the 16-bit range are split into a surrogate pair. For U+1F600 the offset
      // is 0xF600: its upper bits give 0xD83D and its lower ten bits 0xDE00.
      wide.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(cp));
    }
    i += length;
  }
  return wide;
}

// The inverse of KestrinNativeToPath. It returns false for text that no native name can stand for,
// and native is assigned at the end alone, so a failed call leaves the caller's string untouched.
bool KestrinPathToNative(std::u16string_view wide, std::string& native) {
  std::string out;
  // A single unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units, so this reservation covers the longest result.
  out.reserve(wide.size() * 3);
  bool escaped = false;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const char16_t unit = wide[i];
    // POSIX calls take NUL-terminated strings, so an embedded zero would silently cut the path
    // short and name a different entry.
    if (unit == 0) return false;
    // The pair test has to come before the escape test. A low surrogate that follows a high one
    // belongs to a real character, even when its value lies in the range used for escaped bytes.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      // A lone unit from 0xDC80 to 0xDCFF is an escaped byte and goes out raw: 0xDCFF becomes 0xFF
      // again. Other lone surrogates have no native form and are refused below.
      out.push_back(static_cast<char>(unit - 0xDC00));
      escaped = true;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return false;
    } else {
      AppendUtf8(out, unit);
    }
  }
  // Escaped bytes that happen to form UTF-8 would read back as other text.
  if (escaped && KestrinNativeToPath(out) != wide) return false;
  native = std::move(out);
  return true;
}

namespace {

// The native form of a wide argument; sets the last error when it has none.
bool Native(LPCWSTR wide, std::string& native) {
  if (!wide) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!KestrinPathToNative(std::u16string_view(wide, WideLength(wide)), native)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  // An empty path is refused here, which lets callers use folder.back() and similar calls without
  // a check of their own.
  if (native.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

// Trailing slashes are ignored, so "a/b//" gives "a". A bare name gives "." and both "/x" and "/"
// give "/", so the result is never empty and can be passed straight to stat.
std::string ParentOf(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The view points into the caller's string and must not outlive it. Trailing slashes are dropped,
// but one character is kept so that "/" does not become empty.
std::string_view LastName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Uses stat, which follows links, so a link that leads to a folder counts as a folder. It also
// overwrites errno on failure, so callers must have taken their own error first.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Windows tells a missing entry (2) from a missing folder on the way (3).
DWORD PathError(int error, const std::string& path) {
  // ENOENT covers both cases on POSIX, so the parent is looked at to tell them apart. With an
  // existing folder "/tmp", a missing "/tmp/a" falls through to the general mapping, while
  // "/tmp/a/b" gives ERROR_PATH_NOT_FOUND.
  if (error == ENOENT && !IsFolder(ParentOf(path))) return ERROR_PATH_NOT_FOUND;
  return KestrinErrorFromErrno(error);
}

// Returns FALSE so that a caller can set the error and leave in one statement. The value converts
// to 0, which also serves the functions here that return a count or length.
BOOL FailWith(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Reads errno, so it must directly follow the failed system call, before anything else can change
// it.
BOOL FailPath(const std::string& path) { return FailWith(PathError(errno, path)); }

// Counts 100-nanosecond ticks from 1601. The Unix epoch itself gives 11644473600 * 10000000 =
// 116444736000000000, and 250 nanoseconds add 2 ticks.
ULONGLONG FileTimeOf(std::int64_t seconds, std::uint32_t nanoseconds) {
  constexpr std::int64_t kEpochDelta = 11644473600;  // 1601-01-01 to 1970-01-01
  // Times before 1601 would turn into huge values in the unsigned result, so they are reported as
  // 0.
  if (seconds < -kEpochDelta) return 0;
  return static_cast<ULONGLONG>(seconds + kEpochDelta) * 10000000u + nanoseconds / 100;
}

// The narrowing cast keeps the low 32 bits and the shift supplies the high ones. The Unix epoch
// value 0x019DB1DED53E8000 splits into low 0xD53E8000 and high 0x019DB1DE.
FILETIME Split(ULONGLONG value) { return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)}; }

struct EntryInfo {
  DWORD attributes = 0;
  ULONGLONG created = 0;
  ULONGLONG accessed = 0;
  ULONGLONG written = 0;
  ULONGLONG size = 0;
  ULONGLONG device = 0;
  ULONGLONG inode = 0;
  DWORD links = 0;
};

// The link test comes first because a link to a folder carries both the reparse point and the
// directory flag. Read-only is derived from the owner's write bit, and is not reported for folders
// or links.
DWORD AttributesOf(mode_t mode, bool linkToFolder, std::string_view name) {
  DWORD attributes = 0;
  if (S_ISLNK(mode)) {
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (linkToFolder) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (S_ISDIR(mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (!(mode & S_IWUSR)) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  // Dot files count as hidden, but "." and ".." do not: the first fails the length test and the
  // second is excluded by name.
  if (name.size() > 1 && name[0] == '.' && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL is valid only when no other attribute is set, so it stands in for an
  // empty set.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

EntryInfo InfoOf(const struct statx& sx, bool linkToFolder, std::string_view name) {
  EntryInfo info;
  info.attributes = AttributesOf(sx.stx_mode, linkToFolder, name);
  // Not every file system records a birth time. The returned mask tells whether the field was
  // filled; otherwise created stays 0.
  if (sx.stx_mask & STATX_BTIME) info.created = FileTimeOf(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  info.accessed = FileTimeOf(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  info.written = FileTimeOf(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  // A folder's size on disk is a detail of the file system, so folders report 0.
  info.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
  // Major and minor numbers are packed into one value. CreateFileW and DeleteFileW build the same
  // layout, and DeleteFileW compares against it, so the three places must change together.
  info.device = (ULONGLONG{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  info.inode = sx.stx_ino;
  info.links = sx.stx_nlink;
  return info;
}

// The entry itself (a link is not followed); errno on failure.
bool Inspect(int folder, const char* path, std::string_view name, EntryInfo& info) {
  struct statx sx {};
  if (::statx(folder, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  bool linkToFolder = false;
  if (S_ISLNK(sx.stx_mode)) {
    struct stat target {};
    // A second look follows the link to learn whether it leads to a folder. A dangling link fails
    // here and is simply reported as a link without the directory flag; it is not an error.
    linkToFolder = ::fstatat(folder, path, &target, 0) == 0 && S_ISDIR(target.st_mode);
  }
  info = InfoOf(sx, linkToFolder, name);
  return true;
}

// The umask system call can read the mask only by replacing it, which would briefly affect files
// created by other threads. The value is taken from /proc instead: a line "Umask: 0022" is parsed
// as octal 022, which is also the fallback when no such line is found.
mode_t Umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// ---------------------------------------------------------------- handles

struct OpenFile {
  int fd = -1;
  // Holds just the GENERIC_READ and GENERIC_WRITE bits of the request. The read, write and share
  // checks rely on these, not on the descriptor's own mode.
  DWORD access = 0;
  DWORD share = 0;
  // Device and inode together identify the file itself, so two opens through different paths or
  // hard links are still seen as the same file.
  ULONGLONG device = 0;
  ULONGLONG inode = 0;
  bool folder = false;
};

struct Search {
  // Closed by CloseHandle, once the search has been taken out of g_searches.
  DIR* dir = nullptr;
  std::u16string pattern;
};

// Guards both tables and the handle counter. The tables hold shared pointers so that a call can
// copy one under the lock and then do its slow I/O without it.
std::mutex g_lock;
std::unordered_map<std::uintptr_t, std::shared_ptr<OpenFile>> g_files;
std::unordered_map<std::uintptr_t, std::shared_ptr<Search>> g_searches;
std::uintptr_t g_nextHandle = 0x10000;

// The caller must hold g_lock. Files and searches draw from the same counter, so a value is never
// in both tables and CloseHandle can tell the kinds apart by lookup. The first handle is 0x10004.
HANDLE NewHandle() {
  g_nextHandle += 4;
  return reinterpret_cast<HANDLE>(g_nextHandle);
}

// An open file or folder; null with ERROR_INVALID_HANDLE.
std::shared_ptr<OpenFile> OpenOf(HANDLE handle, bool folders) {
  std::lock_guard<std::mutex> lock(g_lock);
  const auto it = g_files.find(reinterpret_cast<std::uintptr_t>(handle));
  // A folder handle is refused with the same error as an unknown one unless the caller asks for
  // folders. This keeps reads, writes and seeks away from folder descriptors.
  if (it != g_files.end() && (folders || !it->second->folder)) return it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

std::shared_ptr<OpenFile> FileOf(HANDLE handle) { return OpenOf(handle, false); }

// Sharing is checked in both directions: the new access against what the earlier open shares, then
// the earlier access against what the new one shares. If a file is open for reading with
// FILE_SHARE_READ alone, a second open for writing conflicts at the write test.
bool Conflicts(const OpenFile& a, DWORD access, DWORD share) {
  if ((access & GENERIC_READ) && !(a.share & FILE_SHARE_READ)) return true;
  if ((access & GENERIC_WRITE) && !(a.share & FILE_SHARE_WRITE)) return true;
  if ((a.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
  if ((a.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
  return false;
}

// Bytes that WriteFile may still write before it fails with g_writeFaultError. A negative value
// means that no fault is set.
std::atomic<long long> g_writeAllowance{-1};
std::atomic<DWORD> g_writeFaultError{ERROR_DISK_FULL};

}  // namespace

void KestrinSetWriteFault(ULONGLONG bytesAllowed, DWORD error) {
  // The error is stored before the allowance, because the allowance is what switches the fault on.
  // A writer that sees it then also finds the matching error.
  g_writeFaultError = error;
  g_writeAllowance = static_cast<long long>(bytesAllowed);
}

void KestrinClearWriteFault() { g_writeAllowance = -1; }

// ------------------------------------------------------------------ files

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
  std::string path;
  if (!Native(fileName, path)) return INVALID_HANDLE_VALUE;
  // O_NONBLOCK keeps the open from hanging on a pipe that has no peer. The type can be checked
  // only after opening, and the flag is removed again once the entry is accepted.
  int flags = O_CLOEXEC | O_NONBLOCK;
  const bool reads = desiredAccess & GENERIC_READ, writes = desiredAccess & GENERIC_WRITE;
  flags |= writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (creationDisposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS:
    // CREATE_ALWAYS does not pass O_TRUNC, since that would empty the file before the share check
    // had a chance to refuse the open.
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case OPEN_EXISTING: break;
    case TRUNCATE_EXISTING:
      if (!writes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
  }
  // Has to be asked before the open, which may create the file. The answer decides the last error
  // reported on success.
  const bool existed = ::access(path.c_str(), F_OK) == 0;
  // The mode matters only if the file is created here, and the process umask is applied to it. A
  // new read-only file can still be written through this first descriptor.
  const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = ::open(path.c_str(), flags, mode);
  // A folder opens for its handle alone, whatever access was asked.
  if (fd < 0 && errno == EISDIR && (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS))
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) {
    // errno is saved first, because PathError calls stat and could change it.
    const int error = errno;
    if (error == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
    } else if (error == EISDIR) {
      SetLastError(ERROR_ACCESS_DENIED);
    } else {
      SetLastError(PathError(error, path));
    }
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_shared<OpenFile>();
  file->fd = fd;
  file->access = desiredAccess & (GENERIC_READ | GENERIC_WRITE);
  file->share = shareMode;
  struct statx sx {};
  // Asks the open descriptor, not the path, so the type and identity belong to what was really
  // opened even if the path has since been renamed or replaced.
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) != 0) {
    const DWORD error = KestrinErrorFromErrno(errno);
    ::close(fd);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  file->device = (ULONGLONG{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  file->inode = sx.stx_ino;
  file->folder = S_ISDIR(sx.stx_mode);
  // Pipes and devices would block or never end; folders only on request.
  if ((!S_ISREG(sx.stx_mode) && !file->folder) ||
      (file->folder && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS))) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The lock is held from the share check through truncation to registration. Otherwise two
  // conflicting opens could both pass the check before either was in the table.
  std::lock_guard<std::mutex> lock(g_lock);
  if (!file->folder) {
    for (const auto& [id, other] : g_files) {
      if (other->folder || other->device != file->device || other->inode != file->inode) continue;
      if (Conflicts(*other, file->access, shareMode)) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
      }
    }
  }
  // Truncated only once the share check allowed this open.
  if ((creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING) && !file->folder &&
      ::ftruncate(fd, 0) != 0) {
    const DWORD error = KestrinErrorFromErrno(errno);
    ::close(fd);
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle = NewHandle();
  g_files.emplace(reinterpret_cast<std::uintptr_t>(handle), std::move(file));
  const bool reportsExisting = creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
  // These two dispositions succeed on an existing file, and callers learn of it through
  // ERROR_ALREADY_EXISTS together with a valid handle. In the other cases the last error is
  // cleared.
  SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<OpenFile> file;
  std::shared_ptr<Search> search;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    const auto key = reinterpret_cast<std::uintptr_t>(handle);
    if (auto it = g_files.find(key); it != g_files.end()) {
      // The entry leaves the table under the lock, so a second close of the same handle finds
      // nothing and fails with ERROR_INVALID_HANDLE. The system call itself runs after the lock is
      // released.
      file = it->second;
      g_files.erase(it);
    } else if (auto found = g_searches.find(key); found != g_searches.end()) {
      search = found->second;
      g_searches.erase(found);
    }
  }
  if (search) {
    ::closedir(search->dir);
    return TRUE;
  }
  if (!file) return FailWith(ERROR_INVALID_HANDLE);
  // Linux releases the descriptor even when close reports EINTR.
  if (::close(file->fd) != 0 && errno != EINTR) return FailWith(KestrinErrorFromErrno(errno));
  return TRUE;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED) {
  // Cleared before the handle is checked, so that each early failure reports zero bytes.
  if (read) *read = 0;
  const auto file = FileOf(handle);
  if (!file) return FALSE;
  if (!(file->access & GENERIC_READ)) return FailWith(ERROR_ACCESS_DENIED);
  DWORD done = 0;
  while (done < count) {
    // A single read may return less than was asked, so the loop goes on until the buffer is full
    // or the end is reached. Reading at the end of the file succeeds with a count of 0.
    const ssize_t got = ::read(file->fd, static_cast<char*>(buffer) + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (read) *read = done;
      return FailWith(KestrinErrorFromErrno(errno));
    }
    if (got == 0) break;
    done += static_cast<DWORD>(got);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED) {
  if (written) *written = 0;
  const auto file = FileOf(handle);
  if (!file) return FALSE;
  if (!(file->access & GENERIC_WRITE)) return FailWith(ERROR_ACCESS_DENIED);
  DWORD done = 0;
  while (done < count) {
    DWORD piece = count - done;
    const long long allowance = g_writeAllowance.load();
    if (allowance >= 0) {
      if (allowance == 0) {
        if (written) *written = done;
        return FailWith(g_writeFaultError.load());
      }
      // With an allowance of 10 and a count of 25, the first pass writes 10 bytes and brings the
      // allowance to 0. The next pass fails with the chosen error and reports 10 bytes written,
      // like a disk that fills up midway.
      if (static_cast<long long>(piece) > allowance) piece = static_cast<DWORD>(allowance);
    }
    const ssize_t put = ::write(file->fd, static_cast<const char*>(buffer) + done, piece);
    if (put < 0 && errno == EINTR) continue;
    // A write that makes no progress is treated as a full disk; looping on it might never end.
    if (put <= 0) {
      if (written) *written = done;
      return FailWith(put == 0 ? ERROR_DISK_FULL : KestrinErrorFromErrno(errno));
    }
    if (allowance >= 0) g_writeAllowance -= put;
    done += static_cast<DWORD>(put);
  }
  if (written) *written = done;
  return TRUE;
}

namespace {

bool Seek(const OpenFile& file, std::int64_t distance, DWORD method, std::int64_t& position) {
  const int whence = method == FILE_BEGIN     ? SEEK_SET
                     : method == FILE_CURRENT ? SEEK_CUR
                     : method == FILE_END     ? SEEK_END
                                              : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const off_t result = ::lseek(file.fd, distance, whence);
  if (result < 0) {
    // lseek reports EINVAL for a position before the start of the file. The method was already
    // checked above, so a bad whence cannot be the cause.
    SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : KestrinErrorFromErrno(errno));
    return false;
  }
  position = result;
  return true;
}

}  // namespace

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
  const auto file = FileOf(handle);
  if (!file) return INVALID_SET_FILE_POINTER;
  // With a high part, the two halves form one signed 64-bit distance. The low half goes through
  // uint32 so that its sign bit does not spread: high -1 and low -1 give -1. Without a high part,
  // the distance is a signed 32-bit value.
  const std::int64_t move =
      distanceHigh
          ? static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
                                      static_cast<std::uint32_t>(distance))
          : distance;
  std::int64_t position = 0;
  if (!Seek(*file, move, method, position)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(position) >> 32);
  // The low half of a valid position can equal INVALID_SET_FILE_POINTER. Callers tell the two
  // apart by the last error, so success must clear it.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position);
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD method) {
  const auto file = FileOf(handle);
  if (!file) return FALSE;
  std::int64_t position = 0;
  if (!Seek(*file, distance.QuadPart, method, position)) return FALSE;
  if (newPosition) newPosition->QuadPart = position;
  return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(static_cast<std::uint64_t>(size.QuadPart) >> 32);
  // A size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE, so the cleared last error
  // marks it as a real answer.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size.QuadPart);
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
  const auto file = FileOf(handle);
  if (!file) return FALSE;
  struct stat st {};
  if (::fstat(file->fd, &st) != 0) return FailWith(KestrinErrorFromErrno(errno));
  if (size) size->QuadPart = st.st_size;
  return TRUE;
}

BOOL SetEndOfFile(HANDLE handle) {
  const auto file = FileOf(handle);
  if (!file) return FALSE;
  if (!(file->access & GENERIC_WRITE)) return FailWith(ERROR_ACCESS_DENIED);
  // Seeking by 0 from the current position reads the file pointer without moving it. The file is
  // then cut or extended to that point.
  const off_t position = ::lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(file->fd, position) != 0) return FailWith(KestrinErrorFromErrno(errno));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  const auto file = OpenOf(handle, true);
  if (!file) return FALSE;
  // Folders (opened for their entries' renames) flush too.
  if (!file->folder && !(file->access & GENERIC_WRITE)) return FailWith(ERROR_ACCESS_DENIED);
  if (::fsync(file->fd) != 0) return FailWith(KestrinErrorFromErrno(errno));
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION* information) {
  const auto file = OpenOf(handle, true);
  if (!file) return FALSE;
  if (!information) return FailWith(ERROR_INVALID_PARAMETER);
  struct statx sx {};
  if (::statx(file->fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return FailWith(KestrinErrorFromErrno(errno));
  // Opening followed any link, so the descriptor never needs the link-to-folder case. No name is
  // known for it either, so the hidden attribute is not derived.
  const EntryInfo info = InfoOf(sx, false, {});
  information->dwFileAttributes = info.attributes;
  information->ftCreationTime = Split(info.created);
  information->ftLastAccessTime = Split(info.accessed);
  information->ftLastWriteTime = Split(info.written);
  // Multiplication binds tighter than the exclusive or, so the major number is scaled first and
  // then mixed into the minor one. Without this step the narrowing cast would drop the major
  // number, and volumes that share a minor number would look alike.
  information->dwVolumeSerialNumber = static_cast<DWORD>(info.device ^ (info.device >> 32) * 0x9E3779B1u);
  information->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(info.size);
  information->nNumberOfLinks = info.links;
  information->nFileIndexHigh = static_cast<DWORD>(info.inode >> 32);
  information->nFileIndexLow = static_cast<DWORD>(info.inode);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(fileName, GetFileExInfoStandard, &data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (level != GetFileExInfoStandard || !information) return FailWith(ERROR_INVALID_PARAMETER);
  std::string path;
  if (!Native(fileName, path)) return FALSE;
  // A trailing '/' would make the system follow a link: the entry itself
  // is asked, and the '/' only checks that it is (or leads to) a folder.
  const bool asFolder = path.size() > 1 && path.back() == '/';
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  EntryInfo info;
  // The last name is passed separately because the hidden attribute depends on it and not on the
  // whole path.
  if (!Inspect(AT_FDCWD, path.c_str(), LastName(path), info)) return FailPath(path);
  if (asFolder && !(info.attributes & FILE_ATTRIBUTE_DIRECTORY)) return FailWith(ERROR_INVALID_NAME);
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
  data->dwFileAttributes = info.attributes;
  data->ftCreationTime = Split(info.created);
  data->ftLastAccessTime = Split(info.accessed);
  data->ftLastWriteTime = Split(info.written);
  data->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(info.size);
  return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
  std::string path;
  if (!Native(fileName, path)) return FALSE;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return FailPath(path);
  // Links and folders are accepted without a change, since chmod would follow a link and alter its
  // target.
  if (!S_ISREG(st.st_mode)) return TRUE;
  // Read-only removes the three write bits: 0644 becomes 0444. Clearing it gives the mode of a
  // newly created file, so with a umask of 022 the result is 0644.
  const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (st.st_mode & 07555) : (0666 & ~Umask());
  if (::chmod(path.c_str(), mode) != 0) return FailPath(path);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
  std::string path;
  if (!Native(fileName, path)) return FALSE;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return FailPath(path);
  if (S_ISDIR(st.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
  if (S_ISREG(st.st_mode)) {
    // POSIX lets a read-only file be unlinked when its folder is writable, while Windows refuses,
    // so the owner's write bit is tested here.
    if (!(st.st_mode & S_IWUSR)) return FailWith(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> lock(g_lock);
    for (const auto& [id, other] : g_files) {
      // st_dev is repacked into the layout kept in OpenFile before comparing. One open without
      // FILE_SHARE_DELETE is enough to block the removal.
      if (other->device == ((ULONGLONG{major(st.st_dev)} << 32) | minor(st.st_dev)) && other->inode == st.st_ino &&
          !(other->share & FILE_SHARE_DELETE))
        return FailWith(ERROR_SHARING_VIOLATION);
    }
  }
  if (::unlink(path.c_str()) != 0) return FailPath(path);
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
  std::string path;
  if (!Native(pathName, path)) return FALSE;
  if (::mkdir(path.c_str(), 0777) != 0)
    return FailWith(errno == ENOENT ? ERROR_PATH_NOT_FOUND : KestrinErrorFromErrno(errno));
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
  std::string path;
  if (!Native(pathName, path)) return FALSE;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  // The trailing slashes had to go first: with one, lstat would follow a link to its folder and
  // the link case below would be missed.
  if (::lstat(path.c_str(), &st) != 0) return FailPath(path);
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder goes by itself; what it leads to stays.
    if (!IsFolder(path)) return FailWith(ERROR_DIRECTORY);
    if (::unlink(path.c_str()) != 0) return FailPath(path);
    return TRUE;
  }
  if (!S_ISDIR(st.st_mode)) return FailWith(ERROR_DIRECTORY);
  if (::rmdir(path.c_str()) != 0)
    return FailWith(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : PathError(errno, path));
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
  std::string from, to;
  if (!Native(existingFileName, from) || !Native(newFileName, to)) return FALSE;
  int result = 0;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    result = ::rename(from.c_str(), to.c_str());
  } else {
    // The kernel checks for the target and renames in one step, so nothing can be created under
    // the new name in between.
    result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the flag: the check and the rename are two steps.
      if (::access(to.c_str(), F_OK) == 0) return FailWith(ERROR_ALREADY_EXISTS);
      result = ::rename(from.c_str(), to.c_str());
    }
  }
  if (result != 0) return FailWith(errno == EEXIST ? ERROR_ALREADY_EXISTS : PathError(errno, from));
  return TRUE;
}

UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName) {
  std::string folder, prefix;
  if (!tempFileName || !Native(pathName, folder)) return 0;
  if (prefixString && *prefixString &&
      !KestrinPathToNative(std::u16string_view(prefixString, std::min<std::size_t>(3, WideLength(prefixString))),
                           prefix))
    return FailWith(ERROR_INVALID_NAME);
  if (prefix.find('/') != std::string::npos) return FailWith(ERROR_INVALID_NAME);
  if (folder.back() != '/') folder.push_back('/');
  std::string name = folder + prefix;
  if (unique == 0) {
    name += "XXXXXX";
    // Creates the file under a name not yet in use and writes that name back into the string. The
    // file stays after the close, which keeps the name reserved for the caller.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return FailWith(PathError(errno, name));
    ::close(fd);
  } else {
    char hex[16];
    // For a given number, only the name is built; no file is created or looked for. The low 16
    // bits are used, so 0x1002A gives "2A.tmp".
    std::snprintf(hex, sizeof hex, "%X.tmp", unique & 0xFFFFu);
    name += hex;
  }
  const std::u16string wide = KestrinNativeToPath(name);
  if (wide.size() >= MAX_PATH) {
    // The file created above would be left behind with no one knowing its name, so it is removed
    // before the failure is reported.
    if (unique == 0) ::unlink(name.c_str());
    return FailWith(ERROR_BUFFER_OVERFLOW);
  }
  std::memcpy(tempFileName, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  // 0 means failure to callers, so a generated name is reported as 1.
  return unique ? unique : 1;
}

BOOLEAN CreateSymbolicLinkW(LPCWSTR symlinkFileName, LPCWSTR targetFileName, DWORD) {
  std::string link, target;
  if (!Native(symlinkFileName, link) || !Native(targetFileName, target)) return FALSE;
  // The target is stored as given and need not exist. A relative one is resolved from the folder
  // of the link, not from the current folder.
  if (::symlink(target.c_str(), link.c_str()) != 0) return static_cast<BOOLEAN>(FailPath(link));
  return TRUE;
}

namespace {

// Copies a wide text into a caller's buffer with the length conventions of
// GetCurrentDirectoryW.
DWORD Answer(const std::u16string& text, DWORD size, LPWSTR buffer) {
  // Too small a buffer returns the needed size with the terminator; success returns the length
  // without it. For "/usr" a size of 4 returns 5 and writes nothing, while a size of 5 copies the
  // text and returns 4.
  if (!buffer || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD KestrinGetSymbolicLinkTargetW(LPCWSTR linkName, DWORD size, LPWSTR target) {
  std::string link;
  if (!Native(linkName, link)) return 0;
  std::string text(256, '\0');
  for (;;) {
    const ssize_t got = ::readlink(link.c_str(), text.data(), text.size());
    if (got < 0) return FailWith(errno == EINVAL ? ERROR_NOT_SUPPORTED : PathError(errno, link));
    // readlink cuts a long target without an error and adds no terminator. A result that fills the
    // buffer may therefore be incomplete, and it is read again with twice the room.
    if (static_cast<std::size_t>(got) < text.size()) {
      text.resize(static_cast<std::size_t>(got));
      break;
    }
    text.resize(text.size() * 2);
  }
  return Answer(KestrinNativeToPath(text), size, target);
}

// ----------------------------------------------------------------- search

namespace {

// '*' runs over any units, '?' one unit; everything else literally.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  std::size_t p = 0, n = 0, star = std::u16string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      resume = n;
    } else if (star != std::u16string_view::npos) {
      // On a mismatch the last '*' takes one more unit and matching resumes behind it. With "*ab"
      // and "aab", the first try fails at the second 'a'; the name position then restarts at 1 and
      // "ab" matches. Keeping just the latest '*' avoids recursion.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

// The next entry of the search that matches; false at the end (errno 0) or
// on a failure of the listing.
bool NextMatch(Search& search, WIN32_FIND_DATAW& data) {
  for (;;) {
    // readdir returns null both at the end and on failure, and changes errno only on failure. It
    // is cleared on each pass because Inspect may have left a value behind.
    errno = 0;
    const dirent* entry = ::readdir(search.dir);
    if (!entry) return false;
    const std::u16string name = KestrinNativeToPath(entry->d_name);
    // Names that would not fit into cFileName with their terminator are passed over and do not end
    // the search.
    if (name.size() >= MAX_PATH || !Matches(search.pattern, name)) continue;
    EntryInfo info;
    if (!Inspect(::dirfd(search.dir), entry->d_name, entry->d_name, info)) continue;  // gone meanwhile
    data = WIN32_FIND_DATAW{};
    data.dwFileAttributes = info.attributes;
    data.ftCreationTime = Split(info.created);
    data.ftLastAccessTime = Split(info.accessed);
    data.ftLastWriteTime = Split(info.written);
    data.nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(info.size);
    std::memcpy(data.cFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return true;
  }
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  std::string path;
  if (!findData || !Native(fileName, path)) {
    if (!findData) SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  auto search = std::make_shared<Search>();
  search->pattern = KestrinNativeToPath(slash == std::string::npos ? path : path.substr(slash + 1));
  if (search->pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  search->dir = ::opendir(folder.c_str());
  if (!search->dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : KestrinErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  if (!NextMatch(*search, *findData)) {
    // errno is taken before closedir can change it. Zero means the listing ended without a match,
    // which is reported as ERROR_FILE_NOT_FOUND.
    const int error = errno;
    ::closedir(search->dir);
    SetLastError(error ? KestrinErrorFromErrno(error) : ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard<std::mutex> lock(g_lock);
  const HANDLE handle = NewHandle();
  // The search is registered only after a first match, so the failing paths above have no table
  // entry to remove.
  g_searches.emplace(reinterpret_cast<std::uintptr_t>(handle), std::move(search));
  return handle;
}

BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData) {
  std::shared_ptr<Search> search;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    const auto it = g_searches.find(reinterpret_cast<std::uintptr_t>(findFile));
    if (it != g_searches.end()) search = it->second;
  }
  if (!search) return FailWith(ERROR_INVALID_HANDLE);
  if (!findData) return FailWith(ERROR_INVALID_PARAMETER);
  if (NextMatch(*search, *findData)) return TRUE;
  // The end of the listing has its own error, ERROR_NO_MORE_FILES, by which a caller's loop tells
  // a normal finish from a failed read.
  return FailWith(errno ? KestrinErrorFromErrno(errno) : ERROR_NO_MORE_FILES);
}

BOOL FindClose(HANDLE findFile) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    // CloseHandle accepts files as well, so this check keeps FindClose from closing a file handle
    // passed by mistake.
    if (!g_searches.count(reinterpret_cast<std::uintptr_t>(findFile))) return FailWith(ERROR_INVALID_HANDLE);
  }
  return CloseHandle(findFile);
}

// ------------------------------------------------------- standard folders

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
  std::string cwd(256, '\0');
  while (!::getcwd(cwd.data(), cwd.size())) {
    // ERANGE means the buffer is too small, and the loop tries again with double the size. Other
    // errors, such as a current folder that was removed, end the call.
    if (errno != ERANGE) return FailWith(KestrinErrorFromErrno(errno));
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(std::strlen(cwd.c_str()));
  return Answer(KestrinNativeToPath(cwd), size, buffer);
}

BOOL SetCurrentDirectoryW(LPCWSTR pathName) {
  std::string path;
  if (!Native(pathName, path)) return FALSE;
  // The current folder belongs to the whole process, so relative paths used by other threads
  // change their meaning too.
  if (::chdir(path.c_str()) != 0)
    return FailWith(errno == ENOENT ? ERROR_PATH_NOT_FOUND : KestrinErrorFromErrno(errno));
  return TRUE;
}

// Here the buffer comes before the size, the reverse of GetCurrentDirectoryW, so the arguments are
// swapped on the way to Answer.
UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return Answer(u"/usr", size, buffer); }

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) { return Answer(u"/usr/lib", size, buffer); }

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  const char* variable = std::getenv("TMPDIR");
  // A relative TMPDIR would depend on the current folder, so it is ignored, as is an empty one,
  // and "/tmp" is used. The result ends in a slash, so callers can append a name directly.
  std::string folder = variable && variable[0] == '/' ? variable : "/tmp";
  if (folder.back() != '/') folder.push_back('/');
  return Answer(KestrinNativeToPath(folder), size, buffer);
}

void GetSystemTimeAsFileTime(FILETIME* time) {
  if (!time) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  *time = Split(FileTimeOf(now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec)));
}
