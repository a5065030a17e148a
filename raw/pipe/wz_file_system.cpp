/*
 * Implements the file layer on POSIX calls. The file system object turns paths into directory
 * objects, these look up or make file objects, and a file opens a stream that owns its descriptor
 * until destruction. File and directory objects hold a path and no open handle, so their answers
 * come from the disk at the time of the call. System errors become dng_exception codes, or null
 * and zero results where a method is meant to be asked without throwing. One process-wide pointer
 * names the current file system, which has to be initialized before others can get it.
 */
#include "raw/pipe/wz_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_string.h"
#include "platform/WinFile.h"
#include "platform/WinShell.h"

namespace {

// Written by the base class's constructor and destructor without a lock, so start-up and shut-down
// must not overlap with use on other threads.
wz_file_system* gCurrentFileSystem = nullptr;

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64 kUnixEpochAsFileTime = 116444736000000000ULL;
// The longest path a caller may hand to the layer, in bytes.
constexpr std::size_t kMaxPathBytes = 4096;

uint64 FileTimeOf(int64 seconds, uint32 nanoseconds) {
  // A time before 1601 cannot be expressed in the unsigned count and becomes 0, the same value
  // that stands for an unreadable time.
  if (seconds < -11644473600LL) return 0;
  // Times before 1970 rely on unsigned wrap-around: for -1 second the product wraps, and adding
  // the epoch brings it back to 116444735990000000. For 1 second and 250 ns the result is
  // 116444736010000002.
  return static_cast<uint64>(seconds) * 10000000ULL + nanoseconds / 100 + kUnixEpochAsFileTime;
}

std::string WithSlash(std::string path) {
  // An empty path turns into the root folder "/", so code that means "no folder" by an empty
  // string has to return before it gets here.
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

// Absolute form of a path; relative paths are taken from the current folder.
std::string FullPath(const std::string& path) {
  // Nothing is normalized: "." and ".." parts and symbolic links stay in the path as they are.
  if (!path.empty() && path.front() == '/') return path;
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) == nullptr) dng_throw_exception(wz_error_file_not_found);
  return WithSlash(cwd) + path;
}

enum class kind { missing, file, folder };

// stat follows symbolic links, so a link to a folder is a folder and a dangling link is missing.
// Any stat failure counts as missing, with the cause left in errno, and whatever is not a folder,
// devices included, counts as a file.
kind KindOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return kind::missing;
  return S_ISDIR(st.st_mode) ? kind::folder : kind::file;
}

bool IsOutOfMemory(int error) { return error == ENOMEM; }
bool IsAccessDenied(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// A signal can interrupt open, which is then simply repeated. O_CLOEXEC keeps the descriptor out
// of programs the process may start, and the mode matters only together with O_CREAT.
int RetryOpen(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Takes ownership of the descriptor. Reads and writes pass their own offset, so the descriptor's
// file position plays no part.
class wz_base_file_stream : public dng_stream {
 public:
  wz_base_file_stream(int fd, uint32 bufferSize)
      : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), bufferSize), fFd(fd) {}
  ~wz_base_file_stream() override {
    // The buffer goes out before the handle closes; a failure here has no
    // caller left to hear it, so writers flush first.
    try {
      // This has to happen in this destructor: once the base destructor runs, the overridden
      // PhysicalWrite can no longer be reached.
      Flush();
    } catch (...) {
    }
    ::close(fFd);
  }

 protected:
  uint64 PhysicalLength() override {
    struct stat st {};
    if (::fstat(fFd, &st) != 0) Fail(errno, false);
    return static_cast<uint64>(st.st_size);
  }
  void PhysicalRead(void* data, uint32 count, uint64 offset) override {
    auto* bytes = static_cast<uint8*>(data);
    while (count > 0) {
      // One call may deliver less than asked for: if 1000 of 4096 bytes arrive, the next round
      // asks for 3096 at an offset 1000 higher. A result of 0 means the file ended before the
      // request was filled.
      const ssize_t got = ::pread(fFd, bytes, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) Fail(errno, false);
      if (got == 0) dng_throw_read_failure("Unable to read from stream");  // short read
      bytes += got;
      count -= static_cast<uint32>(got);
      offset += static_cast<uint64>(got);
    }
  }
  void PhysicalSetLength(uint64 length) override {
    if (::ftruncate(fFd, static_cast<off_t>(length)) != 0) Fail(errno, true);
  }
  void PhysicalWrite(const void* data, uint32 count, uint64 offset) override {
    const auto* bytes = static_cast<const uint8*>(data);
    while (count > 0) {
      const ssize_t put = ::pwrite(fFd, bytes, count, static_cast<off_t>(offset));
      if (put < 0 && errno == EINTR) continue;
      // A write that makes no progress is treated as a full disk, since repeating it could loop
      // forever.
      if (put <= 0) Fail(put < 0 ? errno : ENOSPC, true);
      bytes += put;
      count -= static_cast<uint32>(put);
      offset += static_cast<uint64>(put);
    }
  }

 private:
  // Never returns, so callers need no exit path after it. Access errors are told apart by
  // direction, then memory shortage, and the rest becomes a general read or write failure.
  [[noreturn]] static void Fail(int error, bool writing) {
    if (IsAccessDenied(error)) dng_throw_exception(writing ? wz_error_write_access_denied : wz_error_access_denied);
    if (IsOutOfMemory(error)) dng_throw_memory_full();
    if (writing) dng_throw_write_failure("Unable to write to stream");
    dng_throw_read_failure("Unable to read from stream");
  }

  int fFd;
};

class wz_base_directory;

class wz_base_file : public wz_file {
 public:
  using wz_file::wz_file;

  std::unique_ptr<dng_stream> OpenStream(uint32 access, uint32 bufferSize) const override {
    int flags = 0;
    switch (access) {
      case wz_access_read_shared:
      case wz_access_read: flags = O_RDONLY; break;
      case wz_access_read_write: flags = O_RDWR | O_CREAT; break;
      case wz_access_read_write_truncate: flags = O_RDWR | O_CREAT | O_TRUNC; break;
      default: dng_throw_program_error("unsupported fileAccess enum");
    }
    // Depends on the order of the enum values: 0 and 1 read, 2 and 3 write.
    const bool writing = access >= wz_access_read_write;
    // Without O_NONBLOCK, opening a FIFO would wait for a peer that may never
    // come; a FIFO is no file to stream (devices such as /dev/full are).
    const int fd = RetryOpen(Path().c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0) {
      // Saved at once, because a later library call may overwrite errno.
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) dng_throw_exception(wz_error_file_not_found);
      if (error == EISDIR) dng_throw_exception(wz_error_not_a_file);
      if (IsAccessDenied(error)) dng_throw_exception(writing ? wz_error_write_access_denied : wz_error_access_denied);
      if (IsOutOfMemory(error)) dng_throw_memory_full();
      dng_throw_open_failure();
    }
    // A folder opens for reading on Linux; it is still not a file. A device
    // is read as no file either: it may never end, or be a disk.
    struct stat st {};
    // The check asks the open descriptor, not the path, so it describes the very file that was
    // opened even if the path is replaced meanwhile. No stream owns the descriptor yet, so it must
    // be closed before the throw.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
        (!writing && !S_ISREG(st.st_mode))) {
      ::close(fd);
      dng_throw_exception(wz_error_not_a_file);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<wz_base_file_stream>(fd, bufferSize);
  }

  std::unique_ptr<wz_directory> Parent() const override;

  std::string Name() const override {
    const std::string full = FullPath(Path());
    // For "/a/b.dng" the last slash is at 2 and the name starts at 3. A path that ends in a slash
    // leaves an empty name and is refused.
    const std::string name = full.substr(full.rfind('/') + 1);
    if (name.empty()) dng_throw_exception(wz_error_not_a_file);
    return name;
  }

  void Delete(bool) const override {
    // A file that is already gone is a failure too, so a caller that cannot let an exception out
    // has to catch it, as wz_file_guard does.
    if (::unlink(Path().c_str()) != 0) dng_throw_exception(wz_error_delete_file_failed);
  }

  uint64 CreationTime() const override {
    struct statx sx {};
    // The plain stat structure has no creation time on Linux. statx reports in stx_mask whether
    // the file system supplied one, so success of the call alone is not enough.
    if (::statx(AT_FDCWD, Path().c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return 0;
    return FileTimeOf(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  }

  uint64 ModificationTime() const override {
    struct stat st {};
    if (::stat(Path().c_str(), &st) != 0) return 0;
    return FileTimeOf(st.st_mtim.tv_sec, static_cast<uint32>(st.st_mtim.tv_nsec));
  }
};

class wz_base_directory : public wz_directory {
 public:
  using wz_directory::wz_directory;

  std::unique_ptr<wz_directory> Clone() const override { return std::make_unique<wz_base_directory>(Path()); }

  std::unique_ptr<wz_file> File(const std::string& name, bool create, bool) const override {
    return LookUpFile(name, create, true);
  }
  std::unique_ptr<wz_file> FindFile(const std::string& name) const override { return LookUpFile(name, false, false); }

  std::unique_ptr<wz_directory> Directory(const std::string& name, bool create, bool) const override {
    return LookUpFolder(name, create, true);
  }
  std::unique_ptr<wz_directory> FindDirectory(const std::string& name) const override {
    return LookUpFolder(name, false, false);
  }

  void List(std::vector<std::string>* files, std::vector<std::string>* folders) const override {
    DIR* dir = ::opendir(Path().c_str());
    if (dir == nullptr) return;
    // Closes the folder on every way out, also when appending a name throws.
    struct closer {
      DIR* d;
      ~closer() { ::closedir(d); }
    } close{dir};
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      bool isFolder = entry->d_type == DT_DIR;
      // Some file systems do not report a type, and a link has to be followed to learn its
      // target's, so just these entries cost an extra stat. A dangling link ends up among the
      // files.
      if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) isFolder = KindOf(Path() + name) == kind::folder;
      if (!isFolder && files) files->push_back(name);
      if (isFolder && folders) folders->push_back(name);
    }
  }

 private:
  // With raise, a missing file or a folder of that name throws; without it, both give null. An
  // existing file is returned untouched whether or not create is set.
  std::unique_ptr<wz_file> LookUpFile(const std::string& name, bool create, bool raise) const {
    const std::string path = Path() + name;
    switch (KindOf(path)) {
      case kind::file: return std::make_unique<wz_base_file>(path);
      case kind::folder:
        if (raise) dng_throw_exception(wz_error_not_a_file);
        return nullptr;
      case kind::missing: break;
    }
    if (create) {
      // Without O_EXCL or O_TRUNC, a file that another process makes after the check above is
      // accepted with its content intact. The descriptor is closed again because only the file's
      // existence matters here.
      const int fd = RetryOpen(path.c_str(), O_RDWR | O_CREAT, 0666);
      if (fd < 0) {
        const int error = errno;
        if (IsAccessDenied(error)) dng_throw_exception(wz_error_write_access_denied);
        if (IsOutOfMemory(error)) dng_throw_memory_full();
        dng_throw_exception(wz_error_create_file_failed);
      }
      ::close(fd);
      return std::make_unique<wz_base_file>(path);
    }
    if (!raise) return nullptr;
    // This is still the errno that stat left inside KindOf; a system call added in between could
    // replace the real cause.
    const int error = errno;
    if (IsAccessDenied(error)) dng_throw_exception(wz_error_access_denied);
    if (IsOutOfMemory(error)) dng_throw_memory_full();
    dng_throw_exception(wz_error_file_not_found);
  }

  std::unique_ptr<wz_directory> LookUpFolder(const std::string& name, bool create, bool raise) const {
    const std::string path = Path() + name + "/";
    // The final slash is cut off for the check, since stat on "name/" fails for a plain file,
    // which would then pass for missing instead of being recognized as a file.
    const kind found = KindOf(path.substr(0, path.size() - 1));
    if (found == kind::folder) return std::make_unique<wz_base_directory>(path);
    // Another process may make the folder between the check and mkdir; EEXIST is therefore a
    // success as long as a folder is what now lies there.
    if (found == kind::missing && create) {
      // The engine's folders hold the user's own data: private.
      if (::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && KindOf(path) == kind::folder))
        return std::make_unique<wz_base_directory>(path);
      if (raise) dng_throw_exception(wz_error_create_directory_failed);
      return nullptr;
    }
    if (raise) dng_throw_exception(wz_error_directory_not_found);
    return nullptr;
  }
};

std::unique_ptr<wz_directory> wz_base_file::Parent() const {
  const std::string full = FullPath(Path());
  // The slash stays with the folder: "/a/b" is cut at 3 and gives "/a/".
  const std::size_t cut = full.rfind('/') + 1;
  if (cut == full.size()) dng_throw_exception(wz_error_not_a_file);
  return std::make_unique<wz_base_directory>(full.substr(0, cut));
}

std::string Utf8Of(const char16_t* wide) {
  dng_utf8_string s;
  s.SetUTF16(wide);
  return s.Get();
}

// A shell folder's path, or empty when the shell has none.
std::string ShellFolder(int csidl) {
  char16_t path[MAX_PATH] = {};
  // The flag asks for the path without a check that the folder exists, so the result may name a
  // missing folder; Base later makes or refuses it.
  if (SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT,
                       reinterpret_cast<LPWSTR>(path)) != S_OK)
    return {};
  return WithSlash(Utf8Of(path));
}

std::string TemporaryFolder() {
  char16_t path[262] = {};
  const DWORD length = GetTempPathW(262, reinterpret_cast<LPWSTR>(path));
  // When the buffer is too small the call returns the size it needs, so a length of 262 or more
  // means the buffer holds no usable path.
  if (length == 0 || length >= 262) return {};
  return WithSlash(Utf8Of(path));
}

std::string ResourcesFolder() {
  char exe[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return {};
  std::string folder(exe, static_cast<std::size_t>(length));
  // Keeps the folder with its slash: "/opt/app/run" becomes "/opt/app/", then
  // "/opt/app/Resources/".
  folder.resize(folder.rfind('/') + 1);
  folder += "Resources";
  ::mkdir(folder.c_str(), 0755);  // a read-only install is fine: checked below
  return folder + "/";
}

class wz_base_file_system : public wz_file_system {
 public:
  // The shell's folders are asked for once and stay fixed for the object's life. One the shell
  // does not have is kept as an empty string and becomes an error only when it is requested.
  wz_base_file_system()
      : fUserAppData(ShellFolder(CSIDL_APPDATA)),
        fCommonAppData(ShellFolder(CSIDL_COMMON_APPDATA)),
        fUserHome(ShellFolder(CSIDL_PROFILE)),
        fCache(ShellFolder(CSIDL_INTERNET_CACHE)) {}

  std::unique_ptr<wz_directory> DirectoryForPath(const std::string& path, bool) const override {
    const std::string folder = WithSlash(path);
    // The slash is dropped so that a plain file is seen as a file and not as missing: "/a/" is
    // checked as "/a". The root is a lone slash and keeps it.
    switch (KindOf(folder.substr(0, folder.size() > 1 ? folder.size() - 1 : 1))) {
      case kind::file: dng_throw_exception(wz_error_not_a_directory);
      case kind::folder: return std::make_unique<wz_base_directory>(folder);
      case kind::missing: break;
    }
    dng_throw_exception(wz_error_directory_not_found);
  }

  std::unique_ptr<wz_directory> SpecialDirectory(uint32 kindOfFolder, bool create, bool report) const override {
    std::string path;
    switch (kindOfFolder) {
      case wz_special_user_app_data: path = fUserAppData; break;
      case wz_special_common_app_data: path = fCommonAppData; break;
      case wz_special_app_resources:
        // Looked up on first use and then kept, which is why the member is mutable. An empty
        // result is not kept as an answer: the next request tries again.
        if (fResources.empty()) fResources = ResourcesFolder();
        path = fResources;
        break;
      case wz_special_engine_cache: {
        if (fCache.empty()) dng_throw_exception(wz_error_directory_not_found);
        // The user's own folders appear on first use, like the cache below.
        std::unique_ptr<wz_directory> folder = Base(fCache, create);
        // Each step starts from the folder the previous one returned. Without create, the first
        // missing level throws, so the loop never meets a null folder.
        for (const char* name : {"Kelbo", "Brenvar", "Cache"}) folder = folder->Directory(name, create, report);
        return folder;
      }
      case wz_special_temporary:
        if (fTemporary.empty()) fTemporary = TemporaryFolder();
        path = fTemporary;
        break;
      case wz_special_user_home: path = fUserHome; break;
      default: dng_throw_program_error("Unknown special directory");
    }
    if (path.empty()) dng_throw_exception(wz_error_directory_not_found);
    // The application-data folder is the one the user may not have yet.
    return Base(path, create && kindOfFolder == wz_special_user_app_data);
  }

  std::unique_ptr<wz_file> FileForPath(const std::string& path, bool create, bool report) const override {
    if (path.empty() || path.size() >= kMaxPathBytes) dng_throw_exception(wz_error_file_not_found);
    const std::string full = FullPath(path);
    // Checked again because the current folder may push a relative path over the limit: 4000 bytes
    // below a 200-byte folder pass the first test and fail this one.
    if (full.size() >= kMaxPathBytes) dng_throw_exception(wz_error_file_not_found);
    const std::size_t cut = full.rfind('/') + 1;
    if (cut == full.size()) dng_throw_exception(wz_error_not_a_file);
    // With create only the file itself is made; its parent folder must already exist.
    return DirectoryForPath(full.substr(0, cut), report)->File(full.substr(cut), create, report);
  }

  uint64 Now() const override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return FileTimeOf(now.tv_sec, static_cast<uint32>(now.tv_nsec));
  }

 private:
  // A special folder's base; with `create`, its missing folders are made
  // (privately: they are the user's).
  static std::unique_ptr<wz_directory> Base(const std::string& path, bool create) {
    if (KindOf(path) != kind::folder && create) {
      // Makes one level at each slash: "/home/u/x/" tries "/home", "/home/u" and "/home/u/x".
      // Starting at 1 skips the root, and the closing slash is what includes the last level. The
      // mkdir results are ignored because existing levels fail as well; the check after the loop
      // decides.
      for (std::size_t pos = 1; pos < path.size(); ++pos)
        if (path[pos] == '/') ::mkdir(path.substr(0, pos).c_str(), 0700);
    }
    if (KindOf(path) != kind::folder) dng_throw_exception(wz_error_directory_not_found);
    return std::make_unique<wz_base_directory>(path);
  }

  std::string fUserAppData;
  std::string fCommonAppData;
  std::string fUserHome;
  std::string fCache;
  mutable std::string fTemporary;
  mutable std::string fResources;
};

}  // namespace

// The lookups join a folder and a name by plain concatenation and depend on this closing slash.
wz_directory::wz_directory(std::string path) : fPath(WithSlash(std::move(path))) {}

wz_file_system::wz_file_system() { gCurrentFileSystem = this; }

wz_file_system::~wz_file_system() {
  // If a newer object has become current, destroying an older one must leave it in place.
  if (gCurrentFileSystem == this) gCurrentFileSystem = nullptr;
}

wz_file_system* wz_file_system::Get() { return gCurrentFileSystem; }

// A relative path stays relative, so it is resolved against whatever folder is current when the
// file is used.
std::unique_ptr<wz_file> wz_new_file_for_path(const std::string& path) { return std::make_unique<wz_base_file>(path); }

std::unique_ptr<wz_directory> wz_new_directory_for_path(const std::string& path) {
  return std::make_unique<wz_base_directory>(path);
}

const std::string& wz_file_cast(const wz_file& file) {
  // The returned reference points into the file object and is valid only as long as that object
  // lives.
  if (dynamic_cast<const wz_base_file*>(&file) == nullptr) dng_throw_program_error("file cast invalid");
  return file.Path();
}

const std::string& wz_directory_cast(const wz_directory& directory) {
  if (dynamic_cast<const wz_base_directory*>(&directory) == nullptr) dng_throw_program_error("directory cast invalid");
  return directory.Path();
}

void wz_file_system_initialize() {
  // The result is not assigned here because the base constructor registers the object itself. A
  // second call finds it and does nothing.
  if (gCurrentFileSystem == nullptr) new wz_base_file_system();
}

// The destructor resets the pointer, so a repeated call deletes null, which does nothing.
void wz_file_system_terminate() { delete gCurrentFileSystem; }

wz_file_guard::wz_file_guard(const wz_directory& folder, const std::string& name) {
  try {
    // Has to run before the rewrite begins, since the time noted here is what later shows a
    // change. For a file made here fTime stays 0, and if the lookup or creation throws, fFile
    // stays null and the guard does nothing.
    fFile = folder.FindFile(name);
    if (fFile) {
      fTime = fFile->ModificationTime();
    } else {
      fFile = folder.File(name, true);
    }
  } catch (...) {
  }
}

wz_file_guard::~wz_file_guard() {
  if (!fArmed || !fFile) return;
  try {
    // A time of 0 leads to deletion without a comparison. Delete may throw, and an exception
    // leaving a destructor would end the process, hence the catch.
    if (fTime == 0 || fFile->ModificationTime() != fTime) fFile->Delete(false);
  } catch (...) {
  }
}
