// What the X tests ask of other programs: xdotool's pointer and window
// activation, and a shot of a framed window as the screen shows it.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/WinUser.h"
#include "platform/x11/X11Backend.h"
#include "tests/support/RunProgram.h"
#include "tests/support/Xdotool.h"
#include "tests/x11/X11Png.h"
#include "tests/x11/X11Pump.h"
#include "tests/x11/X11Settle.h"

namespace x11_test {

using kestrin_test::Xdotool;

// A click of another program at a point of the screen.
inline bool ClickAt(int x, int y) {
  return Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}) && Xdotool({"click", "1"});
}

// The window of that title brought to the front by the window manager, as a
// user's click would; its X id, or empty. The name is on the server as soon
// as the window is made, before the manager has taken the window on, and a
// manager drops a request for a window it does not manage yet: so the
// request is asked again until the window is in front.
inline std::string ActivateNamed(const char* title) {
  const std::string found = kestrin_test::XdotoolOutput({"search", "--sync", "--name", title});
  const std::string id = found.substr(0, found.find('\n'));
  if (id.empty()) return {};
  for (int attempt = 0; attempt < 4; ++attempt)
    if (Xdotool({"windowactivate", "--sync", id}, 8)) return id;
  return {};
}

// The same, and the window's messages pumped until it is in front.
inline bool ActivateByTitle(const char* title, HWND window) {
  if (ActivateNamed(title).empty()) return false;
  if (!PumpUntil([&] { return GetForegroundWindow() == window; })) return false;
  PumpFor(200);
  return true;
}

// Pumps until the server gives the keyboard to `window`: keys a test types
// go to whatever window has it, and the manager's or the program's own
// focus request can land well after the window is shown on a loaded machine.
inline bool PumpUntilKeyboardIn(HWND window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const ::Window xid = kestrin::x11::X11WindowOf(window);
  const bool focused = xid != 0 && PumpUntil([&] {
                         ::Window focus = 0;
                         int revert = 0;
                         XGetInputFocus(display, &focus, &revert);
                         return focus == xid;
                       });
  XCloseDisplay(display);
  return focused;
}

// The window with the manager's frame and title bar around it, kept under
// the build's artifacts/x11 for a person to look at.
inline bool WriteFramedWindowPng(HWND window, const std::string& name) {
  RECT r{};
  GetWindowRect(window, &r);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const bool written = WriteScreenPng(display, r.left - 12, r.top - 40, r.right - r.left + 24, r.bottom - r.top + 52,
                                      std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / name);
  XCloseDisplay(display);
  return written;
}

// The shown menu pop-ups of a thread, on the screen.
inline std::vector<RECT> PopupRects(DWORD thread) {
  std::vector<RECT> rects;
  EnumThreadWindows(
      thread,
      [](HWND window, LPARAM data) -> BOOL {
        char16_t name[64] = {};
        GetClassNameW(window, name, 64);
        RECT r{};
        if (std::u16string(name) == u"KestrinMenuPopup" && IsWindowVisible(window) && GetWindowRect(window, &r))
          reinterpret_cast<std::vector<RECT>*>(data)->push_back(r);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&rects));
  return rects;
}

// Waits (on a helper thread) until `shown` pop-ups of a thread stand on the
// screen, drawn.
inline bool WaitForShownPopups(DWORD thread, std::size_t shown) {
  return WaitFor([&] { return PopupRects(thread).size() >= shown; }, 10) && WaitForSettledDisplay(200, 10);
}

}  // namespace x11_test
