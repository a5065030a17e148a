#include "framework/core/process/CPlatformDesktopHost.h"

#include <string>

#include "platform/WinUser.h"

namespace Tarvo {

int CPlatformDesktopHost::ShowMessageBox(HWND owner, const CString& text, const CString& title, UINT style) {
  const std::u16string wideText = text.ToU16String();
  const std::u16string wideTitle = title.ToU16String();
  return MessageBoxW(owner, wideText.c_str(), wideTitle.c_str(), style);
}

void CPlatformDesktopHost::Beep(UINT type) { MessageBeep(type); }

void CPlatformDesktopHost::Focus(HWND window) {
  if (window && GetFocus() != window) SetFocus(window);
}

CPlatformDesktopHost& GetPlatformDesktopHost() {
  // Never destroyed: alerts may come up while statics are torn down.
  static CPlatformDesktopHost* host = new CPlatformDesktopHost;
  return *host;
}

}  // namespace Tarvo
