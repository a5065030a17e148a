#include "platform/AtomicWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

std::atomic<KestrinWriteFunction> sWrite{nullptr};

constexpr std::string_view kRandomPart = "XXXXXX";

ssize_t DoWrite(int fd, const void* data, std::size_t size) {
  KestrinWriteFunction fn = sWrite.load();
  return fn != nullptr ? fn(fd, data, size) : ::write(fd, data, size);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = DoWrite(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Removes the temporaries of one target that no living writer holds.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() != prefix.size() + kRandomPart.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = folder + "/" + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // Locked means its writer is still at work.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

std::string KestrinAtomicTemporaryPrefix(std::string_view name, long nameMax) {
  // "." + name + ".~" + the random part.
  const long room = nameMax - 3 - static_cast<long>(kRandomPart.size());
  if (room > 0 && name.size() > static_cast<std::size_t>(room)) {
    std::size_t cut = static_cast<std::size_t>(room);
    // Never in the middle of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut);
  }
  std::string prefix = ".";
  prefix += name;
  prefix += ".~";
  return prefix;
}

mode_t KestrinNewFileMode() {
  // Read, not set and restored: umask(2) would change it for every thread.
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

void KestrinSetAtomicWriteFunctionForTesting(KestrinWriteFunction fn) { sWrite.store(fn); }

int KestrinAtomicFile::Fail(const char* step, int error) {
  Discard();
  fFailedStep = step;
  return error != 0 ? error : EIO;
}

int KestrinAtomicFile::Begin(const std::string& path, mode_t newFileMode) {
  Discard();
  fFailedStep = nullptr;
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return Fail("name", EINVAL);
  fFolder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  fTarget = path;

  long nameMax = ::pathconf(fFolder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  fPrefix = KestrinAtomicTemporaryPrefix(name, nameMax);
  std::string temporary = fFolder + "/" + fPrefix + std::string(kRandomPart);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Fail("create a temporary file for", errno);
  fFd = fd;
  fTemporary = std::move(temporary);
  // Held until the rename: tells the stale-temporary sweep of another writer
  // that this one is alive.
  ::flock(fFd, LOCK_EX | LOCK_NB);

  struct stat st {};
  fMode = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : newFileMode;
  // mkostemp made the temporary private (0600); the mode is set at Commit, so
  // that a read-only result can still be filled through its path.
  return 0;
}

int KestrinAtomicFile::Write(std::string_view bytes) {
  if (fFd < 0) return Fail("write", EBADF);
  return WriteAll(fFd, bytes) ? 0 : Fail("write", errno);
}

void KestrinAtomicFile::SetMode(mode_t mode) { fMode = mode & 07777; }

void KestrinAtomicFile::SetReadOnly(bool readOnly) { fMode = readOnly ? (fMode & 07555) : (fMode | S_IWUSR); }

int KestrinAtomicFile::Commit() {
  if (fFd < 0) return Fail("replace", EBADF);
  if (::fchmod(fFd, fMode) != 0) return Fail("set permissions of", errno);
  if (::fsync(fFd) != 0) return Fail("flush", errno);
  if (::rename(fTemporary.c_str(), fTarget.c_str()) != 0) return Fail("replace", errno);
  // The data was flushed before the rename; a failing close loses nothing.
  ::close(fFd);
  fFd = -1;
  fTemporary.clear();

  // Make the rename itself durable. It is done either way: a failed folder
  // flush is not reported as a failed write.
  const int dir = ::open(fFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  RemoveStaleTemporaries(fFolder, fPrefix);
  fFailedStep = nullptr;
  return 0;
}

void KestrinAtomicFile::Discard() {
  if (fFd < 0) return;
  const int saved = errno;
  ::unlink(fTemporary.c_str());
  ::close(fFd);
  fFd = -1;
  fTemporary.clear();
  errno = saved;
}

int KestrinWriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> pieces,
                               mode_t newFileMode, const char** failedStep) {
  KestrinAtomicFile file;
  int error = file.Begin(path, newFileMode);
  for (auto piece = pieces.begin(); error == 0 && piece != pieces.end(); ++piece) error = file.Write(*piece);
  if (error == 0) error = file.Commit();
  if (failedStep != nullptr) *failedStep = file.FailedStep();
  return error;
}
