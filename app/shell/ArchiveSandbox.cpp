#include "app/shell/ArchiveSandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>

namespace kst {

namespace {

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

[[noreturn]] void RunChild(int fd, const std::function<std::string()>& work) {
  std::string answer;
  try {
    // Appended rather than concatenated: gcc 12 reports a false overlap
    // (-Wrestrict) in the temporary's insert.
    answer = "Y";
    answer += work();
  } catch (const std::exception& e) {
    answer = std::string("N") + e.what();
  } catch (...) {
    answer = "Nunknown error";
  }
  WriteAll(fd, answer.data(), answer.size());
  ::close(fd);
  // No exit handlers: the parent's state, duplicated here, is not ours to
  // tear down.
  ::_exit(0);
}

// Runs `work` in a forked child and collects its answer: 'Y' and the
// canonical bytes, 'N' and the reason, or a reason of our own (as 'N') when
// the child hung, crashed or could not start.
std::string ForkAndRead(const std::function<std::string()>& work, int timeoutMs) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return "Nno pipe for the check";
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return "Nno process for the check";
  }
  if (child == 0) {
    ::close(fds[0]);
    RunChild(fds[1], work);
  }
  ::close(fds[1]);
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool timedOut = false;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      timedOut = true;
      break;
    }
    char block[1 << 16];
    const ssize_t n = ::read(fds[0], block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(block, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (timedOut) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) return "Nthe check took too long";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty() || (answer[0] != 'Y' && answer[0] != 'N'))
    return "Nthe file could not be read safely";
  return answer;
}

bool TakeAnswer(const std::string& answer, std::string& canonical, std::string& reason) {
  if (answer.empty() || answer[0] != 'Y') {
    reason = answer.empty() ? std::string("the file could not be read safely") : answer.substr(1);
    return false;
  }
  canonical = answer.substr(1);
  return true;
}

std::map<char, ArchiveChecker>& Checkers() {
  static std::map<char, ArchiveChecker> checkers;
  return checkers;
}

bool SendAll(int fd, const std::string& bytes) {
  const char* data = bytes.data();
  size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes; with a deadline, gives up when it passes.
bool ReceiveAll(int fd, char* data, size_t size, const std::chrono::steady_clock::time_point* deadline) {
  while (size > 0) {
    if (deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
    }
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string Framed(const std::string& payload) {
  const uint64_t size = payload.size();
  return std::string(reinterpret_cast<const char*>(&size), sizeof size) + payload;
}

bool ReceiveFramed(int fd, std::string& payload, const std::chrono::steady_clock::time_point* deadline) {
  uint64_t size = 0;
  if (!ReceiveAll(fd, reinterpret_cast<char*>(&size), sizeof size, deadline)) return false;
  // A project or preferences file is far smaller; anything larger is not ours.
  if (size > (uint64_t(1) << 31)) return false;
  payload.assign(size, '\0');
  return ReceiveAll(fd, payload.data(), payload.size(), deadline);
}

// The server: one thread, forever reading requests (kind, timeout, bytes)
// and answering each from a child of its own, until the program goes.
[[noreturn]] void Serve(int fd) {
  for (;;) {
    std::string request;
    if (!ReceiveFramed(fd, request, nullptr) || request.size() < 1 + sizeof(int32_t)) ::_exit(0);
    const char kind = request[0];
    int32_t timeoutMs = 0;
    std::memcpy(&timeoutMs, request.data() + 1, sizeof timeoutMs);
    const std::string bytes = request.substr(1 + sizeof timeoutMs);
    const auto found = Checkers().find(kind);
    const std::string answer = found == Checkers().end() ? std::string("Nno reader for the file")
                                                         : ForkAndRead([&] { return found->second(bytes); }, timeoutMs);
    if (!SendAll(fd, Framed(answer))) ::_exit(0);
  }
}

std::mutex& ServerLock() {
  static std::mutex lock;
  return lock;
}

int& ServerSocket() {
  static int fd = -1;
  return fd;
}

}  // namespace

bool RunArchiveSandbox(const std::function<std::string()>& work, std::string& canonical, std::string& reason,
                       int timeoutMs) {
  return TakeAnswer(ForkAndRead(work, timeoutMs), canonical, reason);
}

bool RegisterArchiveChecker(char kind, ArchiveChecker checker) {
  Checkers()[kind] = checker;
  return true;
}

void StartArchiveSandboxServer() {
  std::lock_guard<std::mutex> hold(ServerLock());
  if (ServerSocket() >= 0) return;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
  const pid_t server = ::fork();
  if (server < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  if (server == 0) {
    ::close(fds[0]);
    // Its copy of the lock is held by this very thread: a check that reads
    // the preferences asks for a check of its own, forked directly.
    ServerLock().unlock();
    Serve(fds[1]);
  }
  ::close(fds[1]);
  ServerSocket() = fds[0];
}

bool RunArchiveSandbox(char kind, const std::string& bytes, std::string& canonical, std::string& reason,
                       int timeoutMs) {
  {
    std::lock_guard<std::mutex> hold(ServerLock());
    int& fd = ServerSocket();
    if (fd >= 0) {
      const int32_t timeout = timeoutMs;
      std::string request(1, kind);
      request.append(reinterpret_cast<const char*>(&timeout), sizeof timeout);
      request += bytes;
      // The server's own child has the deadline; a little more covers its
      // start and the copy of the answer.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs + 5000);
      std::string answer;
      if (SendAll(fd, Framed(request)) && ReceiveFramed(fd, answer, &deadline))
        return TakeAnswer(answer, canonical, reason);
      // A server that is gone or out of step is not asked again.
      ::close(fd);
      fd = -1;
    }
  }
  const auto found = Checkers().find(kind);
  if (found == Checkers().end()) {
    reason = "no reader for the file";
    return false;
  }
  return RunArchiveSandbox([&] { return found->second(bytes); }, canonical, reason, timeoutMs);
}

}  // namespace kst
