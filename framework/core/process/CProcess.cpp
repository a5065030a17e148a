#include "framework/core/process/CProcess.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <vector>

#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CProcessEvent.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

std::atomic<CProcess*> gProcess{nullptr};

CExecutableInfo ProcessInfo() {
  CExecutableInfo info;
  info.active = true;
  info.enabled = true;
  return info;
}

const CObjID& QuitCommand() {
  static const CObjID id(CCommandRange{}, "tarvo/command/quit");
  return id;
}

}  // namespace

CProcess* CProcess::GetProcess() { return gProcess.load(std::memory_order_acquire); }

CProcess::CProcess() : CExecutable(ProcessInfo()), fHeartbeat(CTimeStamp(0.1)), fThread(GetCurrentThreadId()) {
  gProcess.store(this, std::memory_order_release);
  fProcessFlags |= kActiveProcess;
  try {
    fHeartbeat.Start();
  } catch (...) {
    gProcess.store(nullptr, std::memory_order_release);
    throw;
  }
  fMessage = MSG{};
  SetProcessHooks(this);
  SetTarget(true);
}

CProcess::~CProcess() {
  {
    CCriticalSectionLock lock(&fQueueLock);
    for (auto& [priority, line] : fEvents)
      for (CProcessEvent* event : line) delete event;
    fEvents.clear();
    fEventCount = 0;
  }
  fHeartbeat.Stop();
  DeleteMenuBar();
  if (GetProcessHooks() == this) SetProcessHooks(nullptr);
  gProcess.store(nullptr, std::memory_order_release);
}

void CProcess::PostEvent(CProcessEvent* event) {
  if (!event) return;
  const std::int8_t priority = event->GetPriority();
  bool wasEmpty = false;
  {
    CCriticalSectionLock lock(&fQueueLock);
    wasEmpty = fEventCount == 0;
    try {
      fEvents[priority].push_back(event);
    } catch (...) {
      delete event;
      throw;
    }
    ++fEventCount;
  }
  // A UI thread blocked in its message wait learns of work from another
  // thread at once instead of at the next heartbeat.
  if (wasEmpty && GetCurrentThreadId() != fThread) PostThreadMessageW(fThread, WM_NULL, 0, 0);
}

CProcessEvent* CProcess::GetTopEvent() {
  CCriticalSectionLock lock(&fQueueLock);
  return fEventCount == 0 ? nullptr : fEvents.begin()->second.front();
}

std::size_t CProcess::GetEventCount() {
  CCriticalSectionLock lock(&fQueueLock);
  return fEventCount;
}

void CProcess::RunNextEvent() {
  CProcessEvent* event = nullptr;
  {
    CCriticalSectionLock lock(&fQueueLock);
    if (fEventCount == 0) return;
    auto line = fEvents.begin();
    event = line->second.front();
    line->second.pop_front();
    if (line->second.empty()) fEvents.erase(line);
    --fEventCount;
  }
  struct Owner {
    CProcessEvent* event;
    ~Owner() { delete event; }
  } owner{event};
  event->Run();
}

void CProcess::MessengerGone(CMessenger* messenger) {
  std::vector<CProcessEvent*> dropped;
  {
    CCriticalSectionLock lock(&fQueueLock);
    for (auto line = fEvents.begin(); line != fEvents.end();) {
      auto& events = line->second;
      for (auto it = events.begin(); it != events.end();) {
        (*it)->MessengerGone(messenger);
        if ((*it)->IsStillValid()) {
          ++it;
        } else {
          dropped.push_back(*it);
          it = events.erase(it);
          --fEventCount;
        }
      }
      line = events.empty() ? fEvents.erase(line) : std::next(line);
    }
  }
  // Deleted outside the lock: an event's destructor may destroy messengers,
  // which come back here.
  for (CProcessEvent* event : dropped) delete event;
}

const char* CProcess::GetWindowClassName(int kind) {
  switch (kind) {
    case 2: return "Tarvo_ModalClass";
    case 3: return "Tarvo_FloatingClass";
    case 4: return "Tarvo_PopupClass";
    case 5: return "Tarvo_LayeredClass";
    case 6: return "Tarvo_MDIFrameClass";
    case 7: return "Tarvo_MDIChildClass";
    default: return "Tarvo_WindowClass";
  }
}

namespace {
constexpr std::uint32_t Tag(const char (&c)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[3]));
}
}  // namespace

std::uint32_t CProcess::GetWindowTag(int kind) {
  switch (kind) {
    case 1: return Tag("Tmvw");
    case 2: return Tag("Tctl");
    case 3: return Tag("Tpop");
    case 4: return Tag("Tcbx");
    default: return Tag("Twin");
  }
}

void CProcess::GetProgramFile(CString& file) {
  WCHAR buffer[262] = {};
  const DWORD length = GetModuleFileNameW(GetModuleHandleW(nullptr), buffer, 261);
  if (length == 0) OSThrowLast();
  file = CString(std::u16string(buffer, length));
}

void CProcess::GetProgramFolder(CString& folder) {
  CString file;
  GetProgramFile(file);
  const std::string bytes = file.ToUTF8String();
  const std::size_t slash = bytes.rfind('/');
  folder = CString::FromUTF8(slash == std::string::npos ? std::string() : bytes.substr(0, slash + 1));
}

void CProcess::GetCurrentMessageTime(CTimeStamp& time) const {
  time = CTimeStamp::FromMessageTime(static_cast<std::uint32_t>(fMessage.time));
}

void CProcess::GetCurrentModifiers(CKeyModifiers& modifiers) const {
  std::uint32_t bits = 0;
  if (GetKeyState(VK_CONTROL) < 0) bits |= CKeyModifiers::kCtrlKey | CKeyModifiers::kCommand;
  if (GetKeyState(VK_MENU) < 0) bits |= CKeyModifiers::kOption;
  if (GetKeyState(VK_SHIFT) < 0) bits |= CKeyModifiers::kShift;
  if (GetKeyState(VK_SPACE) < 0) bits |= CKeyModifiers::kSpace;
  if (GetKeyState(VK_CAPITAL) & 0x8001) bits |= CKeyModifiers::kCapsLock;
  modifiers = CKeyModifiers(bits);
}

void CProcess::GetDelay(CTimeStamp& delay, bool flag) {
  if (IsProcessActive())
    delay = CTimeStamp(flag ? 0.0 : 1.0);
  else
    delay = CTimeStamp(flag ? 0.5 : 2.0);
}

void CProcess::ShowTipText(const CString& text, CMessenger* view) {
  if (view) GetDesktopHost().ShowTipText(text, view);
}

void CProcess::BringToFront() {
  HWND window = GetOwnerHandle();
  if (!window) return;
  if (IsIconic(window))
    ShowWindow(window, SW_RESTORE);
  else if (GetForegroundWindow() != window)
    SetForegroundWindow(window);
}

void CProcess::RestoreTarget() {
  if (CMessenger* target = CMessenger::GetCurrentTarget()) target->DoBecomeTarget();
}

void CProcess::Deactivate() {
  if (IsProcessActive()) {
    CExecutable::Deactivate();
    fProcessFlags &= ~kActiveProcess;
    GetDesktopHost().ApplicationActivated(false);
  }
  EndHover();
}

void CProcess::Activate(bool flag) {
  if (IsProcessActive()) return;
  fProcessFlags |= kActiveProcess;
  CExecutable::Activate(flag);
  RestoreTarget();
  GetDesktopHost().ApplicationActivated(true);
  UpdateMenus(false, true);
}

void AdjustFontByProcess(int kind, HFONT& font) {
  if (CProcess* process = CProcess::GetProcess()) process->AdjustFont(kind, font);
}

void CProcess::RequestQuit() {
  CExecutable::RequestEndOfEveryRun();
  SetEndRequested(true);
}

bool CProcess::HandleCommand(const CCommandMessage& message) {
  if (message.GetID() == QuitCommand()) {
    RequestQuit();
    return true;
  }
  return CExecutable::HandleCommand(message);
}

bool CProcess::HandleKey(const CKeyboardMessage& message) {
  if (message.IsReturnKey() && GetDesktopHost().ReturnFromFloatingWindow()) return true;
  // A key no window took may still press a floating window's pane.
  if (GetDesktopHost().HandleKeyEquivalentInThread(message)) return true;
  return CExecutable::HandleKey(message);
}

}  // namespace Tarvo
