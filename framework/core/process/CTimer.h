// Periodic work on the UI thread. A timer bound to a window is fired by the
// system's timer procedure for that window; a timer without one is fired by
// the pump's idle pass, its thread timer only waking the pump.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CTimeStamp.h"
#include "framework/core/process/CLink.h"
#include "platform/WinTypes.h"

namespace Tarvo {

class CWindow;

class CTimer : public CLink<CTimer> {
 public:
  enum : std::uint32_t { kRunning = 0x1, kNative = 0x2 };
  using Callback = void (*)(CTimer* timer, CTimeStamp now, CTimeStamp elapsed, void* userData);

  explicit CTimer(CWindow* window = nullptr);
  CTimer(CTimeStamp interval, CWindow* window = nullptr);
  CTimer(Callback callback, void* userData, CWindow* window = nullptr);
  CTimer(CTimeStamp interval, Callback callback, void* userData, CWindow* window = nullptr);
  virtual ~CTimer();

  virtual void Started() {}
  virtual void Stopped() {}
  virtual void Fire(CTimeStamp now, CTimeStamp elapsed);

  void Start();
  void Stop();
  void SetRunning(bool run) { run ? Start() : Stop(); }
  bool IsRunning() const { return (fFlags & kRunning) != 0; }
  bool IsNative() const { return (fFlags & kNative) != 0; }

  CTimeStamp GetInterval() const { return fInterval; }
  void SetInterval(CTimeStamp interval);
  void Restart();
  CTimeStamp GetLast() const { return fLast; }

  void SetCallback(Callback callback, void* userData) {
    fCallback = callback;
    fUserData = userData;
  }
  void ClearCallback() { SetCallback(nullptr, nullptr); }
  CWindow* GetWindow() const { return fWindow; }
  void SetWindow(CWindow* window) { fWindow = window; }
  UINT_PTR GetNativeID() const { return fNativeID; }

  void FireAt(CTimeStamp time);
  void FireNow();
  // The pump's test: fires a running timer without a window timer when its
  // interval has passed.
  void FireIfDue(CTimeStamp now);

 private:
  void Arm();
  void Disarm();
  HWND GetWindowHandle() const;

  std::uint32_t fFlags = 0;
  CTimeStamp fInterval{1.0};
  CTimeStamp fLast;
  Callback fCallback = nullptr;
  void* fUserData = nullptr;
  CWindow* fWindow = nullptr;
  UINT_PTR fNativeID = 0;
};

// Fires every due pump-driven timer, from the head of the list.
void FireDueTimers(CTimeStamp now);
// Lowers `wait` to the time until the next running timer is due (0 when
// one is overdue); a caller starts with a negative wait, and a negative
// answer means no timer runs.
void GetTimeUntilNextTimer(CTimeStamp now, CTimeStamp& wait);
// The running timers, oldest start first.
CTimer* GetFirstTimer();

// The windowing layer tells timers how to reach a window's native handle.
using TimerWindowHandleGetter = HWND (*)(const CWindow* window);
void SetTimerWindowHandleGetter(TimerWindowHandleGetter getter);

// The procedure the system calls for window timers.
void FrameworkTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

}  // namespace Tarvo
