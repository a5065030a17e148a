// The layer's native controls on a display: a framed window of buttons, a
// check box and an edit field as the screen shows it (kept as a PNG to
// look at), the edit field's text shared with other programs through the
// CLIPBOARD selection, and a dead-key sequence arriving composed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"
#include "platform/detail/Utf.h"
#include "tests/support/RunProgram.h"
#include "tests/x11/X11Programs.h"
#include "tests/support/TempFolder.h"
#include "tests/x11/X11Png.h"
#include "tests/x11/X11Pump.h"

namespace x11_controls_test {

namespace {

using x11_test::PumpFor;
using x11_test::PumpUntil;

bool RunTool(const std::vector<std::string>& argv) { return kestrin_test::RunProgram(argv) == 0; }

std::u16string TextOf(HWND control) {
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

constexpr const char16_t* kFrameClass = u"KestrinX11ControlsTestFrame";

LRESULT FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

struct ControlsWindow {
  HWND frame = nullptr;
  HWND edit = nullptr;
  ControlsWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = kFrameClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    RegisterClassW(&wc);
    frame = CreateWindowExW(0, kFrameClass, u"kestrin controls test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 150, 150, 360,
                            220, nullptr, nullptr, nullptr, nullptr);
    auto make = [&](const char16_t* cls, DWORD style, const char16_t* text, RECT r, DWORD exStyle = 0) {
      HWND h = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, frame, nullptr, nullptr, nullptr);
      SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
      return h;
    };
    make(u"STATIC", SS_LEFT, u"&Name:", RECT{12, 16, 70, 32});
    edit = make(u"EDIT", ES_AUTOHSCROLL, u"Kestrin", RECT{72, 12, 330, 34}, WS_EX_CLIENTEDGE);
    HWND box = make(u"BUTTON", BS_AUTOCHECKBOX, u"&Remember the lens", RECT{12, 48, 200, 66});
    SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    HWND mixed = make(u"BUTTON", BS_AUTO3STATE, u"Mixed state", RECT{12, 72, 200, 90});
    SendMessageW(mixed, BM_SETCHECK, BST_INDETERMINATE, 0);
    make(u"BUTTON", BS_DEFPUSHBUTTON, u"OK", RECT{150, 140, 235, 166});
    make(u"BUTTON", BS_PUSHBUTTON, u"&Cancel", RECT{245, 140, 330, 166});
  }
  ~ControlsWindow() {
    if (frame) DestroyWindow(frame);
    PumpFor(50);
  }
  bool Activate() {
    if (x11_test::ActivateNamed("kestrin controls test").empty()) return false;
    if (!PumpUntil([&] { return GetForegroundWindow() == frame; })) return false;
    SetFocus(edit);
    return GetFocus() == edit;
  }
};

// The server's layout is the test's to change; the US one comes back.
struct LayoutGuard {
  ~LayoutGuard() { RunTool({"setxkbmap", "us"}); }
};

TEST(X11Controls, AFramedWindowOfControlsShowsAndSharesItsText) {
  ASSERT_FALSE(KestrinIsHeadless());
  ControlsWindow w;
  ASSERT_NE(w.frame, nullptr);
  ASSERT_TRUE(w.Activate());
  SendMessageW(w.edit, EM_SETSEL, 7, 7);
  PumpFor(400);

  // The frame the window manager draws, with a margin.
  RECT r{};
  GetWindowRect(w.frame, &r);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const std::filesystem::path shot =
      std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / "native_controls.png";
  EXPECT_TRUE(
      x11_test::WriteScreenPng(display, r.left - 12, r.top - 40, r.right - r.left + 24, r.bottom - r.top + 52, shot));
  XCloseDisplay(display);

  // Copied in the program, read by another one.
  SendMessageW(w.edit, EM_SETSEL, 0, -1);
  SendMessageW(w.edit, WM_COPY, 0, 0);
  int status = -1;
  const std::string copied =
      kestrin_test::ProgramOutputWhile({"xclip", "-o", "-selection", "clipboard"}, x11_test::PumpMessages, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(copied, "Kestrin");

  // Put there by another program, pasted in the program (one line kept).
  const kestrin_test::TempFolder scratch("kestrin-x11-controls");
  const std::string input = scratch / "clip.txt";
  std::ofstream(input) << "Lens \xC3\xA9t\xC3\xA9\nsecond line";
  ASSERT_EQ(kestrin_test::RunProgram({"xclip", "-i", "-selection", "clipboard", input}), 0);
  PumpFor(100);
  SendMessageW(w.edit, EM_SETSEL, 0, -1);
  SendMessageW(w.edit, WM_PASTE, 0, 0);
  EXPECT_EQ(kestrin::platform::Utf16ToUtf8(TextOf(w.edit)), "Lens \xC3\xA9t\xC3\xA9");

  // A dead acute then "e" on a layout with dead keys: one composed "é".
  LayoutGuard guard;
  ASSERT_TRUE(RunTool({"setxkbmap", "us", "-variant", "intl"}));
  PumpFor(200);
  SetWindowTextW(w.edit, u"");
  ASSERT_TRUE(RunTool({"xdotool", "key", "--delay", "60", "dead_acute", "e"}));
  PumpUntil([&] { return !TextOf(w.edit).empty(); });
  PumpFor(150);
  EXPECT_EQ(kestrin::platform::Utf16ToUtf8(TextOf(w.edit)), "\xC3\xA9");
}

}  // namespace

}  // namespace x11_controls_test
