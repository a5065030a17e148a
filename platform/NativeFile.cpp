/*
 * Wraps POSIX descriptor calls and hands failures back as errno values. Functions that must check
 * or lock what they opened hold the descriptor in a ScopedFd, then either let it close on an early
 * return or swap it into the caller's variable. File types are checked with fstat on the open
 * descriptor rather than on the path, so the answer concerns the very file that is then used.
 * Locks are flock locks that belong to the descriptor handed out as the handle and end when it is
 * closed.
 */
#include "platform/NativeFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

namespace {

// Closes on every way out of a function.
struct ScopedFd {
  explicit ScopedFd(int fd) : fd(fd) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  // An fd of -1 means nothing is owned: swapping the caller's -1 in hands the descriptor over. In
  // `return errno` the value is read before this close runs, so the close cannot change the error
  // reported.
  ~ScopedFd() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// Makes each prefix that ends before a slash, then the whole: "/x/y" makes "/x" and "/x/y".
// Starting at 1 skips a leading slash; an empty name makes nothing and succeeds.
int MakeFolders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    // EEXIST is the usual answer for parents already there; they keep the permissions they have.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

}  // namespace

int KestrinReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& content) {
  content.clear();
  // Non-blocking, so that a FIFO at the name cannot hang the open; it has no
  // effect on a regular file.
  const ScopedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd < 0) return errno;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  // Refuses by the reported size before reading anything; a file of exactly maxBytes passes.
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) return EFBIG;
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    // The file may grow after the size was taken.
    if (data.size() + static_cast<std::size_t>(n) > maxBytes) return EFBIG;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  // Filled only after a complete read, so a failure halfway leaves content empty rather than cut
  // short.
  content.swap(data);
  return 0;
}

int KestrinAppendToPrivateFile(const std::string& path, std::string_view text, bool startAfresh) {
  const std::size_t slash = path.rfind('/');
  // A slash at 0 means the file sits in the root, which needs no making.
  if (slash != std::string::npos && slash != 0) {
    if (const int error = MakeFolders(path.substr(0, slash)); error != 0) return error;
  }
  // Never through a link, never into a pipe or device; starting afresh
  // truncates instead of deleting and recreating.
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  if (startAfresh) flags |= O_TRUNC;
  const ScopedFd file(::open(path.c_str(), flags, 0600));
  if (file.fd < 0) return errno;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EINVAL;
  // The mode given to open counts only for a file it creates, and the umask may take bits from
  // that, so the mode is compared afterwards.
  if ((info.st_mode & 0777) != 0600) ::fchmod(file.fd, 0600);  // a file from an older, laxer run
  // A write may take part of the text; the rest goes out in the next round, and O_APPEND puts each
  // round at the file's current end.
  while (!text.empty()) {
    const ssize_t n = ::write(file.fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Without this, a write that takes nothing would repeat forever.
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int KestrinOpenRegularFile(const std::string& path, int& fd, unsigned& mode) {
  // Gives the caller -1 on each failure, and is also the value the final swap leaves in ScopedFd
  // so that its destructor closes nothing.
  fd = -1;
  ScopedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd < 0) return errno;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  // Reads of the stream block as usual.
  if (::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK) != 0) return errno;
  // Drops the file type bits: 0100644 becomes 0644.
  mode = st.st_mode & 07777;
  std::swap(fd, file.fd);
  return 0;
}

// Not repeated after EINTR: Linux has released the descriptor by then, and its number may already
// belong to a file another thread opened.
int KestrinCloseFile(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int KestrinDuplicateFile(int fd, int& copy) {
  // The copy shares the file position with fd, so reading or seeking through one moves the other.
  copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return copy < 0 ? errno : 0;
}

int KestrinReadFile(int fd, void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, count);
    if (n >= 0) {
      // May be less than count before the end of the file; callers that need more must call again.
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int KestrinWriteFile(int fd, const void* bytes, std::size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(fd, at, count);
    if (n < 0 && errno == EINTR) continue;
    // Bytes from earlier rounds stay written, and how many is not reported.
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    at += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

int KestrinSeekFile(int fd, long long offset, int whence, long long& at) {
  const off_t position = ::lseek(fd, static_cast<off_t>(offset), whence);
  if (position < 0) return errno;
  at = position;
  return 0;
}

int KestrinFileSize(int fd, long long& size) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  size = st.st_size;
  return 0;
}

int KestrinTruncateFile(int fd, long long length) {
  // A length beyond the end extends the file with zero bytes; the descriptor's position does not
  // move.
  return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

int KestrinCreateNewFile(const std::string& path, unsigned mode, int& fd) {
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode & 07777));
  return fd < 0 ? errno : 0;
}

int KestrinDeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int KestrinLockFileExclusive(const std::string& path, int& handle) {
  handle = -1;
  ScopedFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (file.fd < 0) return errno;
  // Blocks without a time limit; a signal only restarts the wait.
  while (::flock(file.fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  std::swap(handle, file.fd);
  return 0;
}

int KestrinLockFolderExclusive(const std::string& folder, int timeoutMs, int& handle) {
  handle = -1;
  ScopedFd file(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (file.fd < 0) return errno;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    // Checked after an attempt, so a timeoutMs of 0 still tries the lock before giving up. flock
    // has no timeout of its own, hence the polling.
    if (std::chrono::steady_clock::now() >= until) return ETIMEDOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::swap(handle, file.fd);
  return 0;
}

int KestrinLockForWriters(const std::string& path, unsigned mode, int timeoutMs, int& handle) {
  handle = -1;
  // Set once, so rounds that start over with a new file share one time limit.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Non-blocking: a FIFO put at the name fails the open instead of
    // holding it.
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    ScopedFd file(::open(path.c_str(), kFlags));
    if (file.fd < 0 && errno == ENOENT) {
      // Created with 0200 and then given its final bits: a mode of 0664 ends as 0220.
      file.fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0200);
      // Another process made the file between the two opens; the next round opens that one.
      if (file.fd < 0 && errno == EEXIST) continue;
      // Exactly these bits, whatever the umask.
      if (file.fd >= 0) (void)::fchmod(file.fd, static_cast<mode_t>((mode & 0222) | 0200));
    }
    if (file.fd < 0) return errno;
    struct stat held {};
    if (::fstat(file.fd, &held) != 0) return errno;
    if (!S_ISREG(held.st_mode)) return EINVAL;
    while (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return errno;
      if (std::chrono::steady_clock::now() >= until) return ETIMEDOUT;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The last holder may have removed the name meanwhile: the lock counts
    // only on the file the name still names.
    struct stat named {};
    // Example: A holds the lock on inode 1 while B waits on it. A unlinks the name and closes, B
    // gets inode 1's lock, but the name is gone or names another inode, so B closes it and starts
    // over.
    if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      std::swap(handle, file.fd);
      return 0;
    }
    if (std::chrono::steady_clock::now() >= until) return ETIMEDOUT;
  }
}

void KestrinUnlockForWriters(const std::string& path, int handle) {
  // A failed lock leaves -1; the name may then belong to another holder and must stay.
  if (handle < 0) return;
  (void)::unlink(path.c_str());  // while still held, so that no waiter locks the removed file for good
  ::close(handle);
}

void KestrinUnlockFile(int handle) {
  if (handle >= 0) ::close(handle);  // closing drops the lock
}

int KestrinMakePrivateFolder(std::string& pattern) {
  // The length is tested first because size() - 6 would wrap round for a shorter string. mkdtemp
  // then writes the name into the string's own buffer.
  if (pattern.size() < 6 || pattern.compare(pattern.size() - 6, 6, "XXXXXX") != 0) return EINVAL;
  return ::mkdtemp(pattern.data()) == nullptr ? errno : 0;
}
