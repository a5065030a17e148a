#include "framework/core/process/DebugLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "framework/core/messaging/CException.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/StartUp.h"

namespace Tarvo {
namespace {

// Cleared by the first entry of a run, which starts the file afresh.
std::atomic<bool> gFirstEntry{true};

// A thrown CDebugError keeps pointers to its texts, which must outlive the
// event that carried them; the few texts that throw are kept for the run.
const char* KeptText(const std::string& text) {
  static std::mutex lock;
  static std::set<std::string> texts;
  std::lock_guard<std::mutex> guard(lock);
  return texts.insert(text).first->c_str();
}

bool MakeFolders(const std::string& folder) {
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

void WriteEntry(const char* message, const char* file, std::int32_t line) {
  const std::string path = GetDebugLogPath();
  if (path.empty()) return;
  const std::string folder = path.substr(0, path.rfind('/'));
  if (!MakeFolders(folder)) return;
  // Never through a link, never into a pipe or device; the first entry of a
  // run truncates instead of deleting and recreating.
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  if (gFirstEntry.exchange(false)) flags |= O_TRUNC;
  const int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) return;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if ((info.st_mode & 0777) != 0600) fchmod(fd, 0600);  // a file from an older, laxer run
    char* text = nullptr;
    const int length = asprintf(&text, "%s,%s,%d\n", message ? message : "", file ? file : "", line);
    if (length > 0) {
      std::size_t done = 0;
      while (done < static_cast<std::size_t>(length)) {
        const ssize_t n = write(fd, text + done, static_cast<std::size_t>(length) - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    }
    std::free(text);
  }
  close(fd);
}

}  // namespace

std::string GetDebugLogPath() {
  std::string state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
    state = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    state = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  return state + "/Kestrin/DebugLog.txt";
}

CDebugEvent::CDebugEvent(const char* message, const char* file, std::int32_t line, bool throwIt)
    : CProcessEvent(kPriority), fMessage(message ? message : ""), fFile(file ? file : ""), fLine(line),
      fThrowIt(throwIt) {}

void CDebugEvent::Run() {
  if (fThrowIt) {
    DebugLog(KeptText(fMessage), KeptText(fFile), fLine, true);
  } else {
    DebugLog(fMessage.c_str(), fFile.c_str(), fLine, false);
  }
}

void DebugLog(const char* message, const char* file, std::int32_t line, bool throwIt) {
  if (!IsMainThread()) {
    PostDebugEvent(message, file, line, throwIt);
    return;
  }
  WriteEntry(message, file, line);
  if (throwIt) throw CDebugError(message, file, line);
}

CDebugEvent* PostDebugEvent(const char* message, const char* file, std::int32_t line, bool throwIt) {
  CProcess* process = CProcess::GetProcess();
  if (!process) return nullptr;
  auto* event = new CDebugEvent(message, file, line, throwIt);
  process->PostEvent(event);
  return event;
}

}  // namespace Tarvo
