// The desktop host of the windowing layer. It sits over the host that is
// installed when a window is made (the platform's in a running program,
// the recording one in tests), passes beeps and focus on to it, counts
// every native alert among the desktop's modal windows, tells the desktop
// of the application's activation, and answers the window questions of the
// application object. On a screen, where the platform has no message box
// of its own, a message box is the framework's message alert.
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
  bool HandleKeyEquivalentInThread(const CKeyboardMessage& message) override;
  void ShowTipText(const CString& text, CMessenger* view) override;

  // Whether message boxes are the framework's alert windows (by default
  // when a screen is in use and a process runs loops) or the host's below.
  void SetUsesAlertWindows(bool on) { fAlertWindows = on ? 1 : 0; }
  bool UsesAlertWindows() const;

  // The host underneath (never this one).
  CDesktopHost& GetInner() const;
  void SetInner(CDesktopHost* inner) { fInner = inner; }

 private:
  CDesktopHost* fInner = nullptr;
  int fAlertWindows = -1;
};

// A message box of MessageBoxW's style shown as the framework's message
// alert: its buttons, icon and default button follow the style, a blank
// line splits the text into message and explanation, and the answer is the
// pressed button's code (0 for a style it has no buttons for, or when no
// button ended it and the box has no Cancel).
int ShowAlertWindowBox(HWND owner, const CString& text, const CString& title, UINT style);

CWindowDesktopHost& GetWindowDesktopHost();
// Puts the windowing layer's host over the installed one, unless it is the
// installed one already. Every new window does it.
void InstallWindowDesktopHost();

}  // namespace Tarvo
