// The progress-bar control: its range and position as read back (clamped),
// the share of its interior painted in the highlight colour, and the
// marquee block stepping on its timer under the settable clock.
#include <gtest/gtest.h>

#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace win_user_progress_test {

namespace {

void Pump() {
  MSG msg;
  for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&msg);
}

class WinUserProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(50000);
    frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 300, 60, nullptr,
                            nullptr, nullptr, nullptr);
    // 202 wide: an interior of 200 inside the one-pixel edge.
    bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 202, 16, frame, nullptr, nullptr,
                          nullptr);
    ASSERT_NE(bar, nullptr);
    Pump();
  }
  void TearDown() override {
    DestroyWindow(frame);
    KestrinHeadlessReset();
  }
  // Highlighted pixels of the bar's middle row.
  int Highlighted() {
    UpdateWindow(bar);
    Pump();
    HDC dc = GetDC(bar);
    int n = 0;
    for (int x = 0; x < 202; ++x) n += GetPixel(dc, x, 8) == GetSysColor(COLOR_HIGHLIGHT) ? 1 : 0;
    ReleaseDC(bar, dc);
    return n;
  }
  HWND frame = nullptr;
  HWND bar = nullptr;
};

TEST_F(WinUserProgressTest, PositionsFillTheirShareWithinTheRange) {
  PBRANGE range{};
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range)), 100);
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(Highlighted(), 0);
  EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 50, 0), 0);
  EXPECT_EQ(Highlighted(), 100);
  SendMessageW(bar, PBM_SETRANGE32, 0, 10000);
  SendMessageW(bar, PBM_SETPOS, 2500, 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 2500);
  EXPECT_EQ(Highlighted(), 50);
  // Out of range: clamped.
  SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(-5), 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
  SendMessageW(bar, PBM_DELTAPOS, 20000, 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 10000);
  EXPECT_EQ(Highlighted(), 200);
  // A narrowed range keeps the position inside it.
  SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(10, 20));
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 20);
  EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 10);
}

TEST_F(WinUserProgressTest, TheMarqueeBlockRunsOnItsTimer) {
  SetWindowLongW(bar, GWL_STYLE, GetWindowLongW(bar, GWL_STYLE) | PBS_MARQUEE);
  SendMessageW(bar, PBM_SETMARQUEE, TRUE, 30);
  EXPECT_EQ(Highlighted(), 50);  // a quarter of the interior
  HDC dc = GetDC(bar);
  EXPECT_EQ(GetPixel(dc, 1, 8), GetSysColor(COLOR_HIGHLIGHT));
  ReleaseDC(bar, dc);
  KestrinHeadlessAdvanceClock(30);
  Pump();
  UpdateWindow(bar);
  dc = GetDC(bar);
  EXPECT_NE(GetPixel(dc, 1, 8), GetSysColor(COLOR_HIGHLIGHT));  // moved on by four pixels
  EXPECT_EQ(GetPixel(dc, 5, 8), GetSysColor(COLOR_HIGHLIGHT));
  ReleaseDC(bar, dc);
  SendMessageW(bar, PBM_SETMARQUEE, FALSE, 0);
  EXPECT_EQ(Highlighted(), 0);
}

}  // namespace

}  // namespace win_user_progress_test
