// The scroll-bar control: its range, page and position as read back, and
// what its parent hears from presses, held arrows and troughs, thumb drags
// and keys, under the settable clock.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace win_user_scroll_bar_test {

namespace {

struct Heard {
  UINT message;
  WORD code;
  WORD position;
  int trackPosition;  // SIF_TRACKPOS while the parent handles the code
  bool operator==(const Heard&) const = default;
};

std::vector<Heard> g_heard;
bool g_follow = false;   // the parent moves the bar as a scrolling view would
bool g_destroy = false;  // the parent destroys the bar on the first code

LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_VSCROLL && message != WM_HSCROLL) return DefWindowProcW(window, message, wParam, lParam);
  auto bar = reinterpret_cast<HWND>(lParam);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(bar, SB_CTL, &info);
  g_heard.push_back({message, LOWORD(wParam), HIWORD(wParam), info.nTrackPos});
  if (g_destroy) {
    DestroyWindow(bar);
    return 0;
  }
  if (!g_follow) return 0;
  const int page = static_cast<int>(info.nPage);
  int position = info.nPos;
  switch (LOWORD(wParam)) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= page; break;
    case SB_PAGEDOWN: position += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    default: return 0;
  }
  SetScrollPos(bar, SB_CTL, position, TRUE);
  return 0;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class WinUserScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(100000);
    g_heard.clear();
    g_follow = false;
    g_destroy = false;
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"KestrinScrollBarTestParent";
    RegisterClassW(&wc);  // stays registered across tests
    parent_ = CreateWindowExW(0, wc.lpszClassName, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 400, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
    SetActiveWindow(parent_);
    // A vertical bar 16 x 216: arrows of 16, a trough of 184.
    bar_ = CreateWindowExW(0, u"SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 16, 216, parent_,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(bar_, nullptr);
    Configure(0, 99, 10, 0, 0);
    Pump();
  }
  void TearDown() override {
    if (IsWindow(parent_)) DestroyWindow(parent_);
    Pump();
    KestrinHeadlessReset();
  }

  void Configure(int minimum, int maximum, UINT page, int position, UINT extra) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS | extra, minimum, maximum, page, position, 0};
    SetScrollInfo(bar_, SB_CTL, &info, TRUE);
  }
  SCROLLINFO Read() {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, -1, -1, 0, -1, -1};
    EXPECT_TRUE(GetScrollInfo(bar_, SB_CTL, &info));
    return info;
  }
  // Pointer and left button at a point of the bar's client area.
  void MouseAt(int x, int y) {
    POINT p{x, y};
    ClientToScreen(bar_, &p);
    KestrinHeadlessMouseMove(p.x, p.y);
    Pump();
  }
  void Button(bool down) {
    KestrinHeadlessMouseButton(VK_LBUTTON, down);
    Pump();
  }
  void Advance(ULONGLONG ms) {
    KestrinHeadlessAdvanceClock(ms);
    Pump();
  }
  std::vector<WORD> Codes() const {
    std::vector<WORD> codes;
    for (const Heard& h : g_heard) codes.push_back(h.code);
    return codes;
  }

  HWND parent_ = nullptr;
  HWND bar_ = nullptr;
};

TEST_F(WinUserScrollBarTest, InfoReadsBackNormalised) {
  struct Case {
    int minimum, maximum;
    UINT page;
    int position;
    int wantMaximum;
    UINT wantPage;
    int wantPosition;
  };
  const Case cases[] = {
      {0, 33094, 328, 16384, 33094, 328, 16384},  // a scaled real range
      {0, 10, 0, 10, 10, 0, 10},
      {0, 99, 10, 95, 99, 10, 90},    // the page's far end stops at nMax
      {0, 99, 500, 40, 99, 100, 0},   // a page longer than the range
      {5, 2, 0, 9, 5, 0, 5},          // the maximum raised to the minimum
      {-50, 50, 0, -80, 50, 0, -50},  // below the minimum
  };
  for (const Case& c : cases) {
    Configure(c.minimum, c.maximum, c.page, c.position, 0);
    const SCROLLINFO info = Read();
    EXPECT_EQ(info.nMin, c.minimum) << c.maximum;
    EXPECT_EQ(info.nMax, c.wantMaximum) << c.maximum;
    EXPECT_EQ(info.nPage, c.wantPage) << c.maximum;
    EXPECT_EQ(info.nPos, c.wantPosition) << c.maximum;
    EXPECT_EQ(info.nTrackPos, c.wantPosition) << c.maximum;
    EXPECT_EQ(GetScrollPos(bar_, SB_CTL), c.wantPosition);
  }
  // SetScrollPos answers the previous position and clamps the new one.
  Configure(0, 99, 10, 20, 0);
  EXPECT_EQ(SetScrollPos(bar_, SB_CTL, 500, TRUE), 20);
  EXPECT_EQ(GetScrollPos(bar_, SB_CTL), 90);
  // Only the fields asked for are written.
  SCROLLINFO pos{sizeof(SCROLLINFO), SIF_POS, 7, 7, 7, 7, 7};
  ASSERT_TRUE(GetScrollInfo(bar_, SB_CTL, &pos));
  EXPECT_EQ(pos.nPos, 90);
  EXPECT_EQ(pos.nMin, 7);
  EXPECT_EQ(pos.nTrackPos, 7);
}

TEST_F(WinUserScrollBarTest, BadRequestsFailWithTheirReason) {
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  struct Case {
    HWND window;
    int bar;
    UINT size;
    DWORD error;
  };
  const Case cases[] = {
      {bar_, SB_VERT, sizeof(SCROLLINFO), ERROR_NOT_SUPPORTED},
      {bar_, SB_HORZ, sizeof(SCROLLINFO), ERROR_NOT_SUPPORTED},
      {bar_, SB_CTL, 44, ERROR_INVALID_PARAMETER},
      {parent_, SB_CTL, sizeof(SCROLLINFO), ERROR_INVALID_WINDOW_HANDLE},  // not a scroll bar
      {nullptr, SB_CTL, sizeof(SCROLLINFO), ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    info.cbSize = c.size;
    SetLastError(0);
    EXPECT_FALSE(GetScrollInfo(c.window, c.bar, &info));
    EXPECT_EQ(GetLastError(), c.error);
    SetLastError(0);
    EXPECT_EQ(SetScrollInfo(c.window, c.bar, &info, TRUE), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  EXPECT_FALSE(GetScrollInfo(bar_, SB_CTL, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  info = SCROLLINFO{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(bar_, SB_CTL, &info));  // nothing asked for
}

TEST_F(WinUserScrollBarTest, HeldArrowRepeatsWhileThePointerStaysOnIt) {
  MouseAt(8, 208);  // the second arrow
  Button(true);
  EXPECT_EQ(Codes(), (std::vector<WORD>{SB_LINEDOWN}));
  Advance(249);
  EXPECT_EQ(g_heard.size(), 1u);
  Advance(1);
  EXPECT_EQ(g_heard.size(), 2u);
  Advance(50);
  Advance(50);
  EXPECT_EQ(g_heard.size(), 4u);
  MouseAt(8, 100);  // off the arrow: the repeats pause
  Advance(50);
  Advance(50);
  EXPECT_EQ(g_heard.size(), 4u);
  MouseAt(8, 210);
  Advance(50);
  EXPECT_EQ(g_heard.size(), 5u);
  Button(false);
  EXPECT_EQ(Codes(),
            (std::vector<WORD>{SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(GetCapture(), nullptr);
  for (const Heard& h : g_heard) EXPECT_EQ(h.message, static_cast<UINT>(WM_VSCROLL));
  Advance(500);  // no timer is left behind
  EXPECT_EQ(g_heard.size(), 6u);
}

TEST_F(WinUserScrollBarTest, HeldTroughPagesUntilTheThumbReachesThePointer) {
  g_follow = true;
  // Range 0..99, page 10: the thumb is 18 long and travels 166 pixels.
  MouseAt(8, 150);
  Button(true);
  for (int i = 0; i < 20; ++i) Advance(250);
  Button(false);
  const std::vector<WORD> codes = Codes();
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(codes.back(), SB_ENDSCROLL);
  for (size_t i = 0; i + 1 < codes.size(); ++i) EXPECT_EQ(codes[i], SB_PAGEDOWN) << i;
  // The thumb now covers the pointer: (150 - 16 - 18) / 166 of the reach.
  const int position = GetScrollPos(bar_, SB_CTL);
  EXPECT_GE(position, 60);
  EXPECT_LE(position, 80);
}

TEST_F(WinUserScrollBarTest, ThumbDragTracksInSixteenBitsAndPositionsBeforeEnding) {
  // 0..100000 with a page of 1000: positions beyond 16 bits.
  Configure(0, 100000, 1000, 0, 0);
  MouseAt(8, 20);  // on the thumb at the top
  Button(true);
  EXPECT_TRUE(g_heard.empty());  // a press on the thumb says nothing yet
  MouseAt(8, 120);
  MouseAt(8, 400);  // past the end: the last position
  Button(false);
  const int reach = 100000 - 999;
  ASSERT_EQ(g_heard.size(), 4u);
  EXPECT_EQ(g_heard[0].code, SB_THUMBTRACK);
  EXPECT_EQ(g_heard[0].position, static_cast<WORD>(g_heard[0].trackPosition));
  EXPECT_GT(g_heard[0].trackPosition, 0);
  EXPECT_EQ(g_heard[1], (Heard{WM_VSCROLL, SB_THUMBTRACK, static_cast<WORD>(reach), reach}));
  EXPECT_EQ(g_heard[2], (Heard{WM_VSCROLL, SB_THUMBPOSITION, static_cast<WORD>(reach), reach}));
  EXPECT_EQ(g_heard[3].code, SB_ENDSCROLL);
  // The bar itself never moved: the parent did not answer.
  EXPECT_EQ(Read().nPos, 0);
  EXPECT_EQ(Read().nTrackPos, 0);
}

TEST_F(WinUserScrollBarTest, LostCaptureOrDisablingClosesTheInteraction) {
  for (bool disable : {false, true}) {
    g_heard.clear();
    EnableWindow(bar_, TRUE);
    MouseAt(8, 20);
    Button(true);
    MouseAt(8, 60);
    if (disable)
      EnableWindow(bar_, FALSE);
    else
      ReleaseCapture();
    Pump();
    ASSERT_EQ(g_heard.size(), 3u) << disable;
    EXPECT_EQ(Codes(), (std::vector<WORD>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL})) << disable;
    EXPECT_EQ(g_heard[1].position, g_heard[0].position);
    Button(false);
    Advance(500);
    EXPECT_EQ(g_heard.size(), 3u) << disable;
  }
  // A disabled bar, or one greyed by an empty range, takes no presses.
  g_heard.clear();
  MouseAt(8, 208);
  Button(true);
  Button(false);
  EnableWindow(bar_, TRUE);
  Configure(0, 0, 0, 0, SIF_DISABLENOSCROLL);
  Button(true);
  Button(false);
  SetFocus(bar_);
  KestrinHeadlessKey(VK_DOWN, TRUE);
  Pump();
  EXPECT_TRUE(g_heard.empty());
}

TEST_F(WinUserScrollBarTest, KeysScrollAndEndOnRelease) {
  SetFocus(bar_);
  const std::pair<UINT, WORD> keys[] = {{VK_DOWN, SB_LINEDOWN}, {VK_UP, SB_LINEUP}, {VK_NEXT, SB_PAGEDOWN},
                                        {VK_PRIOR, SB_PAGEUP},  {VK_HOME, SB_TOP},  {VK_END, SB_BOTTOM}};
  for (const auto& [key, code] : keys) {
    g_heard.clear();
    KestrinHeadlessKey(key, TRUE);
    KestrinHeadlessKey(key, FALSE);
    Pump();
    EXPECT_EQ(Codes(), (std::vector<WORD>{code, SB_ENDSCROLL})) << key;
  }
}

TEST_F(WinUserScrollBarTest, AParentMayDestroyTheBarWhileItIsHeard) {
  g_destroy = true;
  MouseAt(8, 208);
  Button(true);
  EXPECT_FALSE(IsWindow(bar_));
  EXPECT_EQ(GetCapture(), nullptr);
  Advance(500);
  Button(false);
  EXPECT_EQ(g_heard.size(), 1u);
}

}  // namespace

}  // namespace win_user_scroll_bar_test
