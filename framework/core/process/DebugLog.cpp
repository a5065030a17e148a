#include "framework/core/process/DebugLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>

#include "framework/core/messaging/CException.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/StartUp.h"
#include "platform/NativeFile.h"
#include "platform/WinShell.h"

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

void WriteEntry(const char* message, const char* file, std::int32_t line) {
  const std::string path = GetDebugLogPath();
  if (path.empty()) return;
  char* text = nullptr;
  const int length = asprintf(&text, "%s,%s,%d\n", message ? message : "", file ? file : "", line);
  if (length <= 0) return;
  // The first entry of a run starts the file afresh. A log that cannot be
  // written is passed over: logging never fails the program.
  KestrinAppendToPrivateFile(path, std::string_view(text, static_cast<std::size_t>(length)),
                             gFirstEntry.exchange(false));
  std::free(text);
}

}  // namespace

std::string GetDebugLogPath() {
  const std::string state = KestrinUserStateFolder();
  if (state.empty()) return {};
  return state + "/Kestrin/DebugLog.txt";
}

CDebugEvent::CDebugEvent(const char* message, const char* file, std::int32_t line, bool throwIt)
    : CProcessEvent(kPriority),
      fMessage(message ? message : ""),
      fFile(file ? file : ""),
      fLine(line),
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
