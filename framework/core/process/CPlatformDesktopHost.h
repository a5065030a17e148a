// The desktop host of a running program: message boxes, beeps and focus go
// to the platform layer's windowing calls. Installed by the framework's
// start-up; the core's recording host stays the default elsewhere.
#pragma once

#include <atomic>

#include "framework/core/messaging/CDesktopHost.h"

namespace Tarvo {

class CPlatformDesktopHost : public CDesktopHost {
 public:
  void EnterModal() override { ++fModalDepth; }
  void LeaveModal() override {
    if (fModalDepth > 0) --fModalDepth;
  }
  int ShowMessageBox(HWND owner, const CString& text, const CString& title, UINT style) override;
  void Beep(UINT type) override;
  void Focus(HWND window) override;
  // The platform windows have no active look of their own to update; the
  // windowing layer's host repaints its frames.
  void ApplicationActivated(bool) override {}

  int GetModalDepth() const { return fModalDepth; }

 private:
  std::atomic<int> fModalDepth{0};
};

CPlatformDesktopHost& GetPlatformDesktopHost();

}  // namespace Tarvo
