#include "app/shell/ArchiveSandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>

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

}  // namespace

bool RunArchiveSandbox(const std::function<std::string()>& work, std::string& canonical, std::string& reason,
                       int timeoutMs) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    reason = "no pipe for the check";
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    reason = "no process for the check";
    return false;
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
  if (timedOut) {
    reason = "the check took too long";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || answer.empty()) {
    reason = "the file could not be read safely";
    return false;
  }
  if (answer[0] != 'Y') {
    reason = answer.substr(1);
    return false;
  }
  canonical = answer.substr(1);
  return true;
}

}  // namespace kst
