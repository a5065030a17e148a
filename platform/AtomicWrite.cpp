#include "platform/AtomicWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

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

void KestrinSetAtomicWriteFunctionForTesting(KestrinWriteFunction fn) { sWrite.store(fn); }

int KestrinWriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> pieces,
                               mode_t newFileMode, const char** failedStep) {
  const char* ignored = nullptr;
  const char*& step = failedStep != nullptr ? *failedStep : ignored;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    step = "name";
    return EINVAL;
  }

  errno = 0;
  long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  const std::string prefix = KestrinAtomicTemporaryPrefix(name, nameMax);
  std::string temp = folder + "/" + prefix + std::string(kRandomPart);

  step = "create a temporary file for";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  // Held until the rename: tells the stale-temporary sweep of another writer
  // that this one is alive.
  ::flock(fd, LOCK_EX | LOCK_NB);

  auto fail = [&](const char* what) {
    const int error = errno != 0 ? errno : EIO;
    step = what;
    ::unlink(temp.c_str());
    ::close(fd);
    return error;
  };

  struct stat st {};
  const mode_t mode = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : newFileMode;
  if (::fchmod(fd, mode) != 0) return fail("set permissions of");
  for (std::string_view piece : pieces) {
    if (!WriteAll(fd, piece)) return fail("write");
  }
  if (::fsync(fd) != 0) return fail("flush");
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("replace");
  // The data was flushed before the rename; a failing close loses nothing.
  ::close(fd);

  // Make the rename itself durable. It is done either way: a failed folder
  // flush is not reported as a failed write.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  RemoveStaleTemporaries(folder, prefix);
  step = nullptr;
  return 0;
}
