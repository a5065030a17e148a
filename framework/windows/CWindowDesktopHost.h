// The desktop host of the windowing layer. It sits over the host that is
// installed when a window is made (the platform's in a running program,
// the recording one in tests), passes message boxes, beeps and focus on to
// it, counts every native alert among the desktop's modal windows, tells
// the desktop of the application's activation, and answers the window
// questions of the application object.
#pragma once

#include "framework/core/messaging/CDesktopHost.h"

namespace Tarvo {

class CWindowDesktopHost : public CDesktopHost {
 public:
  void EnterModal() override;
  void LeaveModal() override;
  int ShowMessageBox(HWND owner, const CString& text, const CString& title, UINT style) override;
  void Beep(UINT type) override;
  void Focus(HWND window) override;
  void ApplicationActivated(bool active) override;
  HWND GetWindowOf(CExecutable* executable) override;
  void BringWindowToFront(HWND window) override;
  bool ReturnFromFloatingWindow() override;

  // The host underneath (never this one).
  CDesktopHost& GetInner() const;
  void SetInner(CDesktopHost* inner) { fInner = inner; }

 private:
  CDesktopHost* fInner = nullptr;
};

CWindowDesktopHost& GetWindowDesktopHost();
// Puts the windowing layer's host over the installed one, unless it is the
// installed one already. Every new window does it.
void InstallWindowDesktopHost();

}  // namespace Tarvo
