#include "framework/core/process/CTimer.h"

#include "framework/core/messaging/CException.h"
#include "framework/core/process/ReportErrors.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

// UI thread only, like the timers themselves.
CLinkList<CTimer> gTimers;
TimerWindowHandleGetter gHandleGetter = nullptr;

// Each running FireDueTimers walk (a callback may pump, so walks nest)
// keeps the timer it visits next and whether the one firing left the list.
// Removal keeps every walk right, so a callback may stop or delete any
// timer, itself included.
struct Walk {
  CTimer* next = nullptr;
  CTimer* firing = nullptr;
  bool firingRemoved = false;
  Walk* outer = nullptr;
};
Walk* gWalks = nullptr;

void Unlist(CTimer* timer) {
  for (Walk* walk = gWalks; walk; walk = walk->outer) {
    if (walk->next == timer) walk->next = timer->GetNext();
    if (walk->firing == timer) walk->firingRemoved = true;
  }
  gTimers.Remove(timer);
}

}  // namespace

void SetTimerWindowHandleGetter(TimerWindowHandleGetter getter) { gHandleGetter = getter; }

CTimer* GetFirstTimer() { return gTimers.GetHead(); }

CTimer::CTimer(CWindow* window) : fLast(CTimeStamp::Now()), fWindow(window) {}

CTimer::CTimer(CTimeStamp interval, CWindow* window) : fInterval(interval), fLast(CTimeStamp::Now()), fWindow(window) {}

CTimer::CTimer(Callback callback, void* userData, CWindow* window)
    : fLast(CTimeStamp::Now()), fCallback(callback), fUserData(userData), fWindow(window) {}

CTimer::CTimer(CTimeStamp interval, Callback callback, void* userData, CWindow* window)
    : fInterval(interval), fLast(CTimeStamp::Now()), fCallback(callback), fUserData(userData), fWindow(window) {}

CTimer::~CTimer() {
  if (IsRunning()) {
    fFlags &= ~kRunning;
    Unlist(this);
    Disarm();
  }
  fCallback = nullptr;
  fUserData = nullptr;
}

void CTimer::Fire(CTimeStamp now, CTimeStamp elapsed) {
  if (fCallback) fCallback(this, now, elapsed, fUserData);
}

HWND CTimer::GetWindowHandle() const { return fWindow && gHandleGetter ? gHandleGetter(fWindow) : nullptr; }

void CTimer::Arm() {
  const std::int32_t ms = fInterval.ToMilliseconds();
  const UINT elapse = ms > 0 ? static_cast<UINT>(ms) : 0;
  if (HWND handle = GetWindowHandle()) {
    fNativeID = SetTimer(handle, reinterpret_cast<UINT_PTR>(this), elapse, FrameworkTimerProc);
    if (fNativeID == 0) OSThrowLast();
    fFlags |= kNative;
  } else {
    fNativeID = SetTimer(nullptr, 0, elapse, nullptr);
    if (fNativeID == 0) OSThrowLast();
  }
}

void CTimer::Disarm() {
  if (fNativeID != 0) {
    KillTimer((fFlags & kNative) ? GetWindowHandle() : nullptr, fNativeID);
    fNativeID = 0;
  }
  fFlags &= ~kNative;
}

void CTimer::Start() {
  if (IsRunning()) return;
  Arm();
  fLast = CTimeStamp::Now();
  gTimers.Append(this);
  fFlags |= kRunning;
  Started();
}

void CTimer::Stop() {
  if (!IsRunning()) return;
  Unlist(this);
  fFlags &= ~kRunning;
  Disarm();
  Stopped();
}

void CTimer::SetInterval(CTimeStamp interval) {
  if (interval == fInterval) return;
  fInterval = interval;
  if (IsRunning()) {
    fLast = CTimeStamp::Now();
    Disarm();
    Arm();
  }
}

void CTimer::Restart() {
  fLast = CTimeStamp::Now();
  if (IsRunning()) {
    Disarm();
    Arm();
  }
}

void CTimer::FireAt(CTimeStamp time) {
  if (!IsRunning()) return;
  const CTimeStamp elapsed = time - fLast;
  fLast = time;
  Fire(time, elapsed);
}

void CTimer::FireNow() {
  if (IsRunning()) FireAt(CTimeStamp::Now());
}

void CTimer::FireIfDue(CTimeStamp now) {
  if (!IsRunning() || IsNative()) return;
  const CTimeStamp elapsed = now - fLast;
  if (fInterval <= elapsed) {
    fLast = now;
    Fire(now, elapsed);
  }
}

void FireDueTimers(CTimeStamp now) {
  Walk walk;
  walk.outer = gWalks;
  gWalks = &walk;
  struct Pop {
    Walk* walk;
    ~Pop() { gWalks = walk->outer; }
  } pop{&walk};

  CTimer* timer = gTimers.GetHead();
  while (timer) {
    walk.next = timer->GetNext();
    walk.firing = timer;
    walk.firingRemoved = false;
    timer->FireIfDue(now);
    // A timer that left the list while firing ends the pass: the rest fire
    // on the next one.
    if (walk.firingRemoved) break;
    timer = walk.next;
  }
}

void GetTimeUntilNextTimer(CTimeStamp now, CTimeStamp& wait) {
  for (CTimer* timer = gTimers.GetHead(); timer; timer = timer->GetNext()) {
    const CTimeStamp remaining = timer->GetLast() + timer->GetInterval() - now;
    if (remaining > CTimeStamp(0.0)) {
      if (wait < CTimeStamp(0.0) || remaining < wait) wait = remaining;
    } else {
      wait = CTimeStamp(0.0);
    }
  }
}

void FrameworkTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  if (id == 0) return;
  auto* timer = reinterpret_cast<CTimer*>(id);
  // The 64-bit clock, not the 32-bit system time the call carries, so that
  // elapsed times stay right across the tick count's wrap.
  RunReportingErrors([timer] { timer->FireAt(CTimeStamp::Now()); });
}

}  // namespace Tarvo
