// One unit of UI-thread work per pass: a process event, a window message,
// or the idle work (one idle task and the due timers).
#include "framework/core/process/CIdler.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CProcessEvent.h"
#include "framework/core/process/ReportErrors.h"
#include "platform/WinUser.h"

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
  input.point = message.pt;
  GetCurrentModifiers(input.modifiers);
  input.time = CTimeStamp::FromMessageTime(static_cast<std::uint32_t>(message.time));
  return input;
}

CInputState CProcess::InputNow() const {
  CInputState input;
  GetCursorPos(&input.point);
  GetCurrentModifiers(input.modifiers);
  input.time = CTimeStamp::Now();
  return input;
}

bool CProcess::PumpOnce(std::uint32_t options) {
  CProcessEvent* top = GetTopEvent();
  const bool waiting = PeekMessageW(&fMessage, nullptr, 0, 0, PM_NOREMOVE) != 0;

  if (options & kNoMouseTracking) EndHover();
  else TrackMouse(waiting ? InputFromMessage(fMessage) : InputNow());

  if (top && EventGoesFirst(*top, waiting, fMessage)) {
    RunNextEvent();
    return true;
  }

  BOOL taken = 0;
  if (options & kNeverBlock) taken = PeekMessageW(&fMessage, nullptr, 0, 0, PM_REMOVE);
  else if (!(options & kNoIdle) && AnyIdlerRunning()) taken = PeekMessageW(&fMessage, nullptr, 0, 0, PM_REMOVE);
  else taken = GetMessageW(&fMessage, nullptr, 0, 0);

  // The quit message is never acted upon: quitting is a request to the run
  // loops. A failed wait (-1) counts as a taken message.
  if (taken != 0 && fMessage.message != WM_QUIT) {
    if (!(options & kNoMouseTracking)) TrackMouse(InputFromMessage(fMessage));
    if (!PreTranslateMessage(fMessage)) return true;
    if (HWND mdi = GetMDIClient(); mdi && TranslateMDISysAccel(mdi, &fMessage)) return true;
    HACCEL accelerator = nullptr;
    HWND window = fMessage.hwnd;
    GetAccelerator(accelerator, window);
    if (accelerator && TranslateAcceleratorW(window, accelerator, &fMessage)) return true;
    if (TranslateKeyCommand(fMessage)) return true;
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
