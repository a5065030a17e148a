// Scroll bars on a display: another program's pointer holds an arrow
// (which repeats) and drags a thumb, the parent moving the bars as a
// scrolling view would; the framed window is kept as a PNG to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"
#include "tests/x11/X11Programs.h"

namespace x11_scroll_bar_test {

namespace {

using x11_test::PumpFor;
using x11_test::PumpUntil;
using x11_test::Xdotool;

// Drives two scroll bar controls with xdotool's pointer and checks the messages they send. The
// parent's procedure logs every scroll message here, in order of arrival, and then moves the bar.
// The test pumps messages while the button is held, waits for SB_ENDSCROLL as the last entry, and
// compares the log with the bar's position. The log is cleared before each gesture, so counts and
// indexes refer to that gesture alone.
std::vector<std::pair<UINT, WORD>> g_scrolls;

// Does the parent's half of scrolling: a bar control reports what the user did, and its position
// changes when the parent sets it. For a control, lParam holds the bar's handle, so one procedure
// serves both bars.
LRESULT ScrollFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_VSCROLL && message != WM_HSCROLL) return DefWindowProcW(window, message, wParam, lParam);
  // Logged before the switch, so that codes which move nothing, such as SB_ENDSCROLL, are seen by
  // the test too.
  g_scrolls.emplace_back(message, LOWORD(wParam));
  auto bar = reinterpret_cast<HWND>(lParam);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(bar, SB_CTL, &info);
  int position = info.nPos;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= static_cast<int>(info.nPage); break;
    case SB_PAGEDOWN: position += static_cast<int>(info.nPage); break;
    case SB_THUMBTRACK:
    // nTrackPos is the full 32-bit drag position, filled in because SIF_ALL includes SIF_TRACKPOS.
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    default: return 0;
  }
  SetScrollPos(bar, SB_CTL, position, TRUE);
  return 0;
}

std::string At(int v) { return std::to_string(v); }

TEST(X11ScrollBar, AnotherProgramsPointerHoldsAnArrowAndDragsAThumb) {
  ASSERT_FALSE(KestrinIsHeadless());
  WNDCLASSW wc{};
  wc.lpfnWndProc = ScrollFrameProc;
  wc.lpszClassName = u"KestrinX11ScrollTestFrame";
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  RegisterClassW(&wc);
  HWND frame = CreateWindowExW(0, wc.lpszClassName, u"kestrin scroll bar test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 180,
                               180, 300, 240, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  RECT client{};
  GetClientRect(frame, &client);
  HWND vertical = CreateWindowExW(0, u"SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT, client.right - 16, 0, 16,
                                  client.bottom - 16, frame, nullptr, nullptr, nullptr);
  HWND horizontal = CreateWindowExW(0, u"SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, client.bottom - 16,
                                    client.right - 16, 16, frame, nullptr, nullptr, nullptr);
  ASSERT_NE(vertical, nullptr);
  ASSERT_NE(horizontal, nullptr);
  // Range 0 to 99 with a page of 20, starting at 0: the last position a bar can reach is 99 - 20 +
  // 1 = 80.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 20, 0, 0};
  SetScrollInfo(vertical, SB_CTL, &info, TRUE);
  SetScrollInfo(horizontal, SB_CTL, &info, TRUE);
  ASSERT_TRUE(x11_test::ActivateByTitle("kestrin scroll bar test", frame));
  g_scrolls.clear();

  // Held on the vertical bar's second arrow for well over the first delay.
  RECT v{};
  GetWindowRect(vertical, &v);
  // Eight pixels in from the edges is the middle of the arrow at the end of a bar 16 wide.
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", At(v.left + 8), At(v.bottom - 8)}));
  ASSERT_TRUE(Xdotool({"mousedown", "1"}));
  // The repeats reach the frame while this thread pumps; a plain sleep would leave them unhandled.
  PumpFor(700);
  ASSERT_TRUE(Xdotool({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !g_scrolls.empty() && g_scrolls.back().second == SB_ENDSCROLL; }));
  const auto lines =
      std::count(g_scrolls.begin(), g_scrolls.end(), std::make_pair(UINT{WM_VSCROLL}, WORD{SB_LINEDOWN}));
  EXPECT_GE(lines, 3);
  // Every SB_LINEDOWN adds 1 from position 0, so three of them must leave the bar at 3.
  EXPECT_EQ(GetScrollPos(vertical, SB_CTL), lines);

  // The horizontal thumb dragged a third of the way along.
  g_scrolls.clear();
  RECT h{};
  GetWindowRect(horizontal, &h);
  // At position 0 the thumb lies right after the first arrow, so 20 pixels in is past the arrow
  // and on the thumb.
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", At(h.left + 20), At(h.top + 8)}));
  ASSERT_TRUE(Xdotool({"mousedown", "1"}));
  // Lets the bar take the press as a grab of the thumb before the pointer moves on.
  PumpFor(100);
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", At(h.left + 20 + (h.right - h.left) / 3), At(h.top + 8)}));
  PumpFor(100);
  ASSERT_TRUE(Xdotool({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !g_scrolls.empty() && g_scrolls.back().second == SB_ENDSCROLL; }));
  // Also guards the index below: size() - 2 is unsigned and would wrap on a log of fewer than two
  // entries.
  ASSERT_GE(g_scrolls.size(), 3u);
  EXPECT_EQ(g_scrolls[g_scrolls.size() - 2], std::make_pair(UINT{WM_HSCROLL}, WORD{SB_THUMBPOSITION}));
  // Loose bounds, as the exact position depends on the track's length in pixels; below 80 means
  // the thumb stopped short of the end.
  EXPECT_GT(GetScrollPos(horizontal, SB_CTL), 20);
  EXPECT_LT(GetScrollPos(horizontal, SB_CTL), 80);

  PumpFor(300);
  EXPECT_TRUE(x11_test::WriteFramedWindowPng(frame, "scroll_bars.png"));
  DestroyWindow(frame);
  PumpFor(50);
}

}  // namespace

}  // namespace x11_scroll_bar_test
