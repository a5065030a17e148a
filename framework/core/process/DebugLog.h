// The debug log: one line per entry in the user's state folder, written by
// the UI thread only; other threads post their entries to it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/process/CProcessEvent.h"

namespace Tarvo {

class CDebugEvent : public CProcessEvent {
 public:
  enum : std::int8_t { kPriority = 50 };

  // The texts are copied: a worker's buffers may be gone when the event runs.
  CDebugEvent(const char* message, const char* file, std::int32_t line, bool throwIt);
  CDebugEvent(const CDebugEvent&) = default;
  CDebugEvent& operator=(const CDebugEvent&) = default;

  void Run() override;

  const std::string& GetText() const { return fMessage; }
  const std::string& GetFile() const { return fFile; }
  std::int32_t GetLine() const { return fLine; }
  bool GetThrowIt() const { return fThrowIt; }

 private:
  std::string fMessage;
  std::string fFile;
  std::int32_t fLine = 0;
  bool fThrowIt = false;
};

// Writes one entry "message,file,line" (or posts it when called off the UI
// thread); with throwIt, throws CDebugError after writing.
void DebugLog(const char* message, const char* file, std::int32_t line, bool throwIt);
// Posts an entry to the process's event queue; null (nothing posted) when
// there is no process object.
CDebugEvent* PostDebugEvent(const char* message, const char* file, std::int32_t line, bool throwIt);
// $XDG_STATE_HOME/Kestrin/DebugLog.txt, or under ~/.local/state.
std::string GetDebugLogPath();

}  // namespace Tarvo
