// One unit of UI-thread work per pass: a process event, a window message,
// or the idle work (one idle task and the due timers).
#include "framework/core/process/CIdler.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CProcessEvent.h"
#include "framework/core/process/CPumpTracker.h"
#include "framework/core/process/ReportErrors.h"
#include "platform/WinUser.h"

#include <utility>

namespace Tarvo {

bool CProcess::HasPendingWork() {
  if (GetTopEvent()) return true;
  MSG message{};
  return PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) != 0;
}

bool CProcess::EventGoesFirst(const CProcessEvent& top, bool waiting, const MSG& message) {
  if (!waiting || top.GetPriority() > 0) return true;
  if (top.GetPriority() < 0) return false;
  // A tie goes to the event; only a strictly older message goes first.
  const CTimeStamp messageTime = CTimeStamp::FromMessageTime(static_cast<std::uint32_t>(message.time));
  return !(messageTime < top.GetTime());
}

CInputState CProcess::InputFromMessage(const MSG& message) const {
  CInputState input;
  input.position = CPointL{message.pt.x, message.pt.y};
  GetCurrentModifiers(input.modifiers);
  input.time = CTimeStamp::FromMessageTime(static_cast<std::uint32_t>(message.time));
  return input;
}

CInputState CProcess::InputNow() const {
  CInputState input;
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  input.position = CPointL{cursor.x, cursor.y};
  GetCurrentModifiers(input.modifiers);
  input.time = CTimeStamp::Now();
  return input;
}

namespace {
CProcess::MessageFilter gMessageFilter = nullptr;
CProcess::MessageObserver gMessageObserver = nullptr;
}  // namespace

void CProcess::SetMessageFilter(MessageFilter filter) { gMessageFilter = filter; }
void CProcess::SetMessageObserver(MessageObserver observer) { gMessageObserver = observer; }

namespace {
const CProcess::MenuBarHooks* gMenuBarHooks = nullptr;
}  // namespace

void CProcess::SetMenuBarHooks(const MenuBarHooks* hooks) { gMenuBarHooks = hooks; }

CMenuBar* CProcess::GetMenuBar() {
  if (!fMenuBarMade) {
    fMenuBarMade = true;
    fMenuBar = CreateMenuBar();
  }
  return fMenuBar;
}

bool CProcess::FilterKeyCommand(MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  CMenuBar* bar = GetMenuBar();
  if (!bar || !gMenuBarHooks) return false;
  // Bit 30: the key was already down, so this is the system's repeat.
  const bool repeat = (message.lParam & (LPARAM(1) << 30)) != 0;
  return gMenuBarHooks->keyCommand(*bar, message, repeat);
}

void CProcess::DeleteMenuBar() {
  CMenuBar* bar = std::exchange(fMenuBar, nullptr);
  if (bar && gMenuBarHooks) gMenuBarHooks->destroy(bar);
}

bool CProcess::PumpOnce(std::uint32_t options) {
  CProcessEvent* top = GetTopEvent();
  const bool waiting = PeekMessageW(&fMessage, nullptr, 0, 0, PM_NOREMOVE) != 0;

  if (options & kNoMouseTracking)
    EndHover();
  else
    TrackMouse(waiting ? InputFromMessage(fMessage) : InputNow());

  if (top && EventGoesFirst(*top, waiting, fMessage)) {
    RunNextEvent();
    return true;
  }

  BOOL taken = 0;
  if (options & kNeverBlock)
    taken = PeekMessageW(&fMessage, nullptr, 0, 0, PM_REMOVE);
  else if (!(options & kNoIdle) && AnyIdlerRunning())
    taken = PeekMessageW(&fMessage, nullptr, 0, 0, PM_REMOVE);
  else
    taken = GetMessageW(&fMessage, nullptr, 0, 0);

  // The quit message is never acted upon: quitting is a request to the run
  // loops. A failed wait (-1) counts as a taken message.
  if (taken != 0 && fMessage.message != WM_QUIT) {
    if (!(options & kNoMouseTracking)) TrackMouse(InputFromMessage(fMessage));
    if (gMessageObserver) gMessageObserver(fMessage);
    if (gMessageFilter && !gMessageFilter(fMessage)) return true;
    if (!PreTranslateMessage(fMessage)) return true;
    if (HWND mdi = GetMDIClient(); mdi && TranslateMDISysAccel(mdi, &fMessage)) return true;
    HACCEL accelerator = nullptr;
    HWND window = fMessage.hwnd;
    GetAccelerator(accelerator, window);
    if (accelerator && TranslateAcceleratorW(window, accelerator, &fMessage)) return true;
    if (FilterKeyCommand(fMessage)) return true;
    TranslateMessage(&fMessage);
    const bool idle = fMessage.message == WM_TIMER || fMessage.message == WM_PAINT;
    DispatchMessageW(&fMessage);
    if (!idle) return true;
  }

  if (!(options & kNoIdle)) RunIdler();
  FireDueTimers(CTimeStamp::Now());
  return false;
}

bool CProcess::Pump(std::uint32_t options) {
  // An error answers true: the idle step, the only one answering false,
  // had not completed.
  bool result = true;
  RunReportingErrors([&] { result = PumpOnce(options); });
  return result;
}

}  // namespace Tarvo

namespace Tarvo {

namespace {

struct TrackedButton {
  int virtualKey;
  UINT upMessage;
};

TrackedButton ButtonOf(const CPumpTracker& tracker) {
  static const CObjID primary("Tarvo/MouseButton/Primary");
  static const CObjID context("Tarvo/MouseButton/Context");
  const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  const CObjID button = tracker.GetButton();
  if (button == primary) return {swapped ? VK_RBUTTON : VK_LBUTTON, WM_LBUTTONUP};
  if (button == context) return {swapped ? VK_LBUTTON : VK_RBUTTON, WM_RBUTTONUP};
  return {VK_MBUTTON, WM_MBUTTONUP};
}

CKeyModifiers AsyncModifiers() {
  std::uint32_t bits = 0;
  if (GetAsyncKeyState(VK_CONTROL) < 0) bits |= CKeyModifiers::kCtrlKey | CKeyModifiers::kCommand;
  if (GetAsyncKeyState(VK_MENU) < 0) bits |= CKeyModifiers::kOption;
  if (GetAsyncKeyState(VK_SHIFT) < 0) bits |= CKeyModifiers::kShift;
  if (GetAsyncKeyState(VK_SPACE) < 0) bits |= CKeyModifiers::kSpace;
  // Caps lock is always read from the message state, held or toggled.
  if (GetKeyState(VK_CAPITAL) & 0x8001) bits |= CKeyModifiers::kCapsLock;
  return CKeyModifiers(bits);
}

}  // namespace

bool CProcess::TrackPump(CPumpTracker& tracker) {
  const TrackedButton button = ButtonOf(tracker);
  if (GetAsyncKeyState(button.virtualKey) >= 0) {
    tracker.StopTracking();
    return true;
  }

  struct Range {
    UINT first, last;
  };
  const Range mouse{WM_MOUSEMOVE, 0x20D}, keyboard{WM_KEYDOWN, 0x109}, paint{WM_PAINT, WM_PAINT},
      timer{WM_TIMER, WM_TIMER};
  const Range* chosen = nullptr;
  MSG peeked{};
  if (PeekMessageW(&peeked, nullptr, mouse.first, mouse.last, PM_NOREMOVE)) {
    // The release ends tracking before its message is taken, so the view
    // under the pointer still receives it.
    if (peeked.message == button.upMessage) {
      tracker.StopTracking();
      return true;
    }
    chosen = &mouse;
  }
  const CTimeStamp mouseTime =
      chosen ? CTimeStamp::FromMessageTime(static_cast<std::uint32_t>(peeked.time)) : CTimeStamp();
  MSG key{};
  if (PeekMessageW(&key, nullptr, keyboard.first, keyboard.last, PM_NOREMOVE) &&
      (!chosen || CTimeStamp::FromMessageTime(static_cast<std::uint32_t>(key.time)) < mouseTime))
    chosen = &keyboard;
  MSG other{};
  if (!chosen && PeekMessageW(&other, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) chosen = &paint;
  if (!chosen && PeekMessageW(&other, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE)) chosen = &timer;

  CInputState input;
  input.time = CTimeStamp::Now();
  input.modifiers = AsyncModifiers();
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  input.position = CPointL{cursor.x, cursor.y};

  bool moved = false;
  bool idle = true;
  if (chosen && PeekMessageW(&fMessage, nullptr, chosen->first, chosen->last, PM_REMOVE)) {
    moved = tracker.TrackStep(input);
    TranslateMessage(&fMessage);
    idle = fMessage.message == WM_TIMER || fMessage.message == WM_PAINT;
    DispatchMessageW(&fMessage);
  } else {
    moved = tracker.TrackStep(input);
  }
  if (!idle) return true;
  if (!moved && (tracker.GetTrackOptions() & CPumpTracker::kIdleSteps) && tracker.IsTracking())
    tracker.TrackIdle(input.time);
  RunIdler();
  FireDueTimers(CTimeStamp::Now());
  return false;
}

}  // namespace Tarvo
