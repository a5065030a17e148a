// A drop-down list on a display: the pointer of another program opens it
// in a framed window (kept as a PNG to look at) and picks an entry, which
// the parent hears.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"
#include "tests/support/RunProgram.h"
#include "tests/x11/X11Programs.h"

namespace x11_combo_box_test {

namespace {

using x11_test::ClickAt;
using x11_test::PumpFor;
using x11_test::PumpUntil;
using x11_test::Xdotool;

// Notification codes in arrival order, filled by ComboFrameProc; their order and the last entry
// are checked at the end of the test.
std::vector<WORD> g_comboCodes;

LRESULT ComboFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A control's WM_COMMAND carries its window in lParam and the code in the high word of wParam;
  // menus and accelerators send a zero lParam and are left out.
  if (message == WM_COMMAND && lParam) g_comboCodes.push_back(HIWORD(wParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(X11ComboBox, AnotherProgramsPointerDropsTheListAndPicks) {
  ASSERT_FALSE(KestrinIsHeadless());
  WNDCLASSW wc{};
  wc.lpfnWndProc = ComboFrameProc;
  wc.lpszClassName = u"KestrinX11ComboTestFrame";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  RegisterClassW(&wc);
  HWND frame = CreateWindowExW(0, wc.lpszClassName, u"kestrin combo test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 160, 160,
                               320, 220, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  HWND combo = CreateWindowExW(0, u"COMBOBOX", nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 20, 20,
                               200, 160, frame, nullptr, nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
  for (const char16_t* s : {u"Wide angle", u"Standard", u"Telephoto"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  ASSERT_TRUE(x11_test::ActivateByTitle("kestrin combo test", frame));
  // Codes sent while the window was built and activated would blur the order checked below.
  g_comboCodes.clear();

  RECT field{};
  GetWindowRect(combo, &field);
  ASSERT_TRUE(ClickAt(field.left + 30, field.top + 8));
  ASSERT_TRUE(PumpUntil([&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
  SendMessageW(combo, CB_SETCURSEL, 1, 0);  // a highlighted row in the picture
  // Time for the open list to paint before the screen is read.
  PumpFor(400);

  RECT r{};
  GetWindowRect(frame, &r);
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const std::filesystem::path shot =
      std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / "combo_box_open.png";
  EXPECT_TRUE(
      x11_test::WriteScreenPng(display, r.left - 12, r.top - 40, r.right - r.left + 24, r.bottom - r.top + 52, shot));
  XCloseDisplay(display);

  // The open list is a window of its own that holds the mouse capture, which is how the test gets
  // its handle; this has to happen before the pick closes the list.
  HWND list = GetCapture();
  ASSERT_NE(list, nullptr);
  RECT open{};
  GetWindowRect(list, &open);
  // Two pixels go to the top and bottom border and three rows share the rest. For a window 50
  // pixels high a row is 16, and the click lands at 1 + 32 + 8 = 41, the middle of the third row.
  const int row = (open.bottom - open.top - 2) / 3;
  ASSERT_TRUE(ClickAt(open.left + 20, open.top + 1 + 2 * row + row / 2));
  ASSERT_TRUE(PumpUntil([&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; }));
  // Index 2 differs from both selections set by message, 0 and 1, so the click must have produced
  // it.
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  // Focus first, then the list's own notifications in their order.
  const auto at = [](WORD code) { return std::find(g_comboCodes.begin(), g_comboCodes.end(), code); };
  ASSERT_NE(at(CBN_DROPDOWN), g_comboCodes.end());
  EXPECT_LT(at(CBN_DROPDOWN), at(CBN_SELENDOK));
  ASSERT_FALSE(g_comboCodes.empty());
  EXPECT_EQ(g_comboCodes.back(), CBN_CLOSEUP);
  DestroyWindow(frame);
  PumpFor(50);
}

}  // namespace

}  // namespace x11_combo_box_test
