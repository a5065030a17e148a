// What the core needs of the windowing layer: the desktop's modal state
// around alerts, the native message box, the warning beep, keyboard focus
// and the few window operations of the application object. The windowing
// layer installs its own host; the default one is headless and records what
// it was asked, so that tests can read it.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/core/text/CString.h"
#include "platform/WinTypes.h"

namespace Tarvo {

class CExecutable;
class CKeyboardMessage;
class CMessenger;

class CDesktopHost {
 public:
  virtual ~CDesktopHost() = default;
  // A nesting counter; entering from 0 and leaving to 0 tell the windows.
  virtual void EnterModal() = 0;
  virtual void LeaveModal() = 0;
  // Shows a message box with MessageBoxW's style bits and answers the
  // pressed button's code (IDOK = 1 ... IDNO = 7), 0 on failure.
  virtual int ShowMessageBox(HWND owner, const CString& text, const CString& title, UINT style) = 0;
  // MessageBeep.
  virtual void Beep(UINT type) = 0;
  // Gives the keyboard focus to a native window unless it has it already.
  virtual void Focus(HWND window) = 0;
  // The application became active or inactive; the windows repaint their
  // active look from it.
  virtual void ApplicationActivated(bool active) = 0;

  // Window operations; without a windowing layer there are no windows.
  // The native window of a framework window or of a document's window.
  virtual HWND GetWindowOf(CExecutable*) { return nullptr; }
  // Brings the framework window of a native window to the front.
  virtual void BringWindowToFront(HWND) {}
  // Return that nobody took while the target lies in a floating window:
  // the floating window gives up the target and its owner comes to the
  // front. False when the target lies in no floating window.
  virtual bool ReturnFromFloatingWindow() { return false; }
  // Offers a key no window took to the key equivalents of the thread's
  // floating windows; true when one of them acted.
  virtual bool HandleKeyEquivalentInThread(const CKeyboardMessage&) { return false; }
  // Hands a tip text to the window that shows a view.
  virtual void ShowTipText(const CString&, CMessenger*) {}
};

// The installed host; the headless one unless another was installed.
CDesktopHost& GetDesktopHost();
// Installs a host (null restores the headless one).
void SetDesktopHost(CDesktopHost* host);

// The headless host: answers a scripted button and keeps a record.
class CHeadlessDesktopHost : public CDesktopHost {
 public:
  struct Box {
    HWND owner;
    CString text;
    CString title;
    UINT style;
    std::int32_t modalDepth;  // the modal nesting while the box was up
  };

  void EnterModal() override;
  void LeaveModal() override;
  int ShowMessageBox(HWND owner, const CString& text, const CString& title, UINT style) override;
  void Beep(UINT type) override;
  void Focus(HWND window) override;
  void ApplicationActivated(bool active) override;

  // The code the next boxes answer (IDOK unless set).
  void SetAnswer(int code);
  std::vector<Box> GetBoxes() const;
  std::vector<UINT> GetBeeps() const;
  std::int32_t GetModalDepth() const;
  HWND GetFocus() const;
  // Every activation notice in order, true for active.
  std::vector<bool> GetActivations() const;
  void Reset();

 private:
  mutable std::mutex fMutex;
  std::vector<Box> fBoxes;
  std::vector<UINT> fBeeps;
  std::int32_t fModalDepth = 0;
  int fAnswer = 1;
  HWND fFocus = nullptr;
  std::vector<bool> fActivations;
};

// The headless host the core starts with.
CHeadlessDesktopHost& GetHeadlessDesktopHost();

}  // namespace Tarvo
