// A tooltip on a display: another program's pointer rests over a tool of a
// framed window; the tip, asked for its text, shows under the pointer as
// an override-redirect window that xwininfo finds (kept as a PNG to look
// at), and the window keeps the focus.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/WinCommDlg.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"
#include "tests/support/RunProgram.h"
#include "tests/x11/X11Programs.h"

namespace x11_tooltip_test {

namespace {

using x11_test::PumpFor;
using x11_test::PumpUntil;
using x11_test::Xdotool;

// Checks a tooltip from the frame's relayed mouse moves to the window the X server shows. The
// frame procedure passes each move to the tip held in g_tip, and answers the tip's request for
// text with g_tipText. The test builds frame, tip and tool in that order, rests the pointer on the
// tool, then compares what xwininfo reports with the pointer's position. Lastly it relays a button
// press and expects the tip to hide.
HWND g_tip = nullptr;
// Static storage keeps the text valid after the notification that hands out its address has
// returned. The same words are the window name given to xwininfo below, so change both together.
char16_t g_tipText[] = u"Select zoom level";

LRESULT TipFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The tool is registered without TTF_SUBCLASS, so the tip learns of mouse moves through this
  // relay. The null check covers moves that reach the frame before the tip is created or after it
  // is gone.
  if (message == WM_MOUSEMOVE && g_tip) {
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendMessageW(g_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }
  // The message is tested first because lParam points to an NMHDR for WM_NOTIFY but not for other
  // messages.
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TTN_GETDISPINFOW) {
    reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = g_tipText;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A number after "label:" in xwininfo's report, or -1.
int Field(const std::string& info, const std::string& label) {
  const auto at = info.find(label);
  // Reading starts just past the label and atoi skips the blanks there: "Width:  300" with the
  // label "Width:" gives 300.
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
}

TEST(X11Tooltip, TipShowsUnderTheRestingPointerWithoutTakingTheFocus) {
  ASSERT_FALSE(KestrinIsHeadless());
  WNDCLASSW wc{};
  wc.lpfnWndProc = TipFrameProc;
  wc.lpszClassName = u"KestrinX11TooltipTestFrame";
  // A class background may be a system colour index plus one; the added one keeps index 0 distinct
  // from a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  RegisterClassW(&wc);
  HWND frame = CreateWindowExW(0, wc.lpszClassName, u"kestrin tooltip test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 180,
                               360, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  g_tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(g_tip, nullptr);
  SendMessageW(g_tip, TTM_SETMAXTIPWIDTH, 0, 300);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_TRANSPARENT;
  tool.hwnd = frame;
  tool.uId = 1;
  // The rectangle is in the frame's client coordinates and holds the resting point 60,50 used
  // below.
  tool.rect = RECT{20, 20, 200, 100};
  // Makes the tip ask tool.hwnd for its text with TTN_GETDISPINFOW, which is how TipFrameProc
  // comes to supply it.
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  ASSERT_TRUE(SendMessageW(g_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)));
  ASSERT_TRUE(x11_test::ActivateByTitle("kestrin tooltip test", frame));

  POINT pointer{60, 50};
  ClientToScreen(frame, &pointer);
  // Stops at client point 56,46 before going on to 60,50. Both lie in the tool's rectangle, so
  // there is motion over the tool even if the pointer already stood at the final point.
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(pointer.x - 4), std::to_string(pointer.y - 4)}));
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(pointer.x), std::to_string(pointer.y)}));
  ASSERT_TRUE(PumpUntil([] { return IsWindowVisible(g_tip) != FALSE; }));
  PumpFor(300);
  EXPECT_EQ(GetForegroundWindow(), frame);

  const std::string info = kestrin_test::ProgramOutput({"xwininfo", "-name", "Select zoom level"});
  EXPECT_NE(info.find("Override Redirect State: yes"), std::string::npos) << info;
  EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;
  const int x = Field(info, "Absolute upper-left X:");
  const int y = Field(info, "Absolute upper-left Y:");
  // The tip's left edge may be 4 pixels off to either side, and its top must be 1 to 24 pixels
  // below the pointer: for a pointer at y 230, that is 231 to 254.
  EXPECT_LE(std::abs(x - pointer.x), 4) << info;
  EXPECT_GT(y, pointer.y);
  EXPECT_LE(y - pointer.y, 24) << info;

  // The frame and the tip in one picture.
  RECT r{}, t{};
  GetWindowRect(frame, &r);
  GetWindowRect(g_tip, &t);
  // Takes the area around both windows, with 12 pixels to spare at the sides and bottom and 40 at
  // the top. A frame at 200,180 of 360 by 200 with the tip inside it gives 188,140 to 572,392, a
  // picture of 384 by 252.
  const int left = std::min(r.left, t.left) - 12, top = std::min(r.top, t.top) - 40;
  const int right = std::max(r.right, t.right) + 12, bottom = std::max(r.bottom, t.bottom) + 12;
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(
      x11_test::WriteScreenPng(display, left, top, right - left, bottom - top,
                               std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "x11" / "tooltip_shown.png"));
  XCloseDisplay(display);

  // A button pops it.
  MSG press{};
  press.hwnd = frame;
  press.message = WM_LBUTTONDOWN;
  // SendMessageW returns after the tip has handled the press, so its visibility can be checked at
  // once without pumping.
  SendMessageW(g_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&press));
  EXPECT_FALSE(IsWindowVisible(g_tip));
  DestroyWindow(g_tip);
  // Cleared before the frame is destroyed, so TipFrameProc cannot relay a late move to the
  // destroyed tip.
  g_tip = nullptr;
  DestroyWindow(frame);
  PumpFor(50);
}

}  // namespace

}  // namespace x11_tooltip_test
