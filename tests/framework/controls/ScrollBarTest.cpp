// The scroll-bar pane over a native bar in a headless window: its real
// range as the native bar reads it back, and the value messages that
// native scroll codes and a click on the native arrow send up. Then the
// drawn bar of the custom looks: its parts, and held presses repeating
// under the settable clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/controls/CCustomScrollbar.h"
#include "framework/controls/CScrollBar.h"
#include "framework/windows/CScroller.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace Tarvo {
namespace scroll_bar_test {
namespace {

void Pump() {
  MSG msg{};
  for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// A window that records the number messages sent up to it as
// "KIND NEW<PREVIOUS@START".
class RecordingWindow : public CWindow {
 public:
  RecordingWindow() : CWindow(Describe()) {}
  bool HandleValue(const CValueMessage& message) override {
    if (auto* number = dynamic_cast<const CValMsg<CNumber>*>(&message)) {
      const auto n = [](const CNumber& v) { return std::to_string(static_cast<int>(v.GetDouble())); };
      log.push_back(std::to_string(number->GetChangeKind()) + " " + n(number->GetNew()) + "<" +
                    n(number->GetPrevious()) + "@" + n(number->GetStart()));
    }
    return true;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
  std::vector<std::string> log;

 private:
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget | kWin_CanClose | kWin_CanMove;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{100, 100, 500, 400});
    return d;
  }
};

class ScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(100000);
    window_ = std::make_unique<RecordingWindow>();
    window_->BeginExecution();
    Pump();
  }
  void TearDown() override {
    window_->EndExecution();
    window_.reset();
    Pump();
    KestrinHeadlessReset();
  }
  CScrollBar* Bar(const CRectL& frame, std::int32_t orientation, double value, double minimum, double maximum,
                  double page) {
    return new CScrollBar(window_.get(), frame, 0, 0, CObjID("t/bar"), orientation, value, minimum, maximum, page);
  }
  static SCROLLINFO Native(const CScrollBar* bar) {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, -1, -1, 0, -1, -1};
    EXPECT_TRUE(GetScrollInfo(bar->GetControlHandle(), SB_CTL, &info));
    return info;
  }
  // A scroll code as the native bar sends it to the window.
  void Code(const CScrollBar* bar, WORD code, WORD position = 0) {
    SendMessageW(window_->GetHandle(), bar->IsVertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, position),
                 reinterpret_cast<LPARAM>(bar->GetControlHandle()));
  }

  std::unique_ptr<RecordingWindow> window_;
};

TEST_F(ScrollBarTest, RealRangesMapOntoSixteenBitNativePositions) {
  struct Case {
    double minimum, maximum, page, value;
    int nativeMaximum;
    UINT nativePage;
    int nativePosition;
    bool enabled;
  };
  const Case cases[] = {
      {0, 100000, 1000, 50000, 33094, 328, 16384, true},  // scaled: N 32767, P 327.67 rounded
      {0, 10, 0, 10, 10, 0, 10, true},
      {-5, 5, 4, 0, 13, 4, 5, true},
      {7, 7, 0, 7, 0, 0, 0, false},  // an empty range is never live
      {9, 3, 0, 9, 0, 0, 0, false},  // the maximum raised to the minimum
  };
  CScrollBar* bar = Bar(CRectL{10, 10, 26, 210}, kControlOrient_Vertical, 0, 0, 100, 0);
  ASSERT_NE(bar->GetControlHandle(), nullptr);
  EXPECT_TRUE(GetWindowLongW(bar->GetControlHandle(), GWL_STYLE) & SBS_VERT);
  for (const Case& c : cases) {
    bar->SetAllWithPage(c.value, c.minimum, c.maximum, c.page);
    const SCROLLINFO info = Native(bar);
    EXPECT_EQ(info.nMin, 0) << c.maximum;
    EXPECT_EQ(info.nMax, c.nativeMaximum) << c.maximum;
    EXPECT_EQ(info.nPage, c.nativePage) << c.maximum;
    EXPECT_EQ(info.nPos, c.nativePosition) << c.maximum;
    EXPECT_EQ(IsWindowEnabled(bar->GetControlHandle()) != 0, c.enabled) << c.maximum;
  }
  // Without an orientation the frame's shape decides.
  EXPECT_TRUE(Bar(CRectL{40, 10, 60, 210}, 0, 0, 0, 10, 0)->IsVertical());
  CScrollBar* wide = Bar(CRectL{70, 10, 270, 30}, 0, 0, 0, 10, 0);
  EXPECT_FALSE(wide->IsVertical());
  EXPECT_FALSE(GetWindowLongW(wide->GetControlHandle(), GWL_STYLE) & SBS_VERT);
}

TEST_F(ScrollBarTest, ScrollCodesSendBeginChangeAndEndMessages) {
  CScrollBar* bar = Bar(CRectL{10, 10, 26, 210}, kControlOrient_Vertical, 50, 0, 100, 10);
  window_->Take();
  struct Case {
    const char* name;
    double start;
    std::vector<std::pair<WORD, WORD>> codes;
    std::vector<std::string> heard;
    int value;
  };
  const Case cases[] = {
      {"line down",
       50,
       {{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}},
       {"6 50<50@50", "7 51<50@50", "2 51<50@50", "8 51<50@50"},
       51},
      {"page up", 50, {{SB_PAGEUP, 0}}, {"6 50<50@50", "7 40<50@50", "2 40<50@50", "8 40<50@50"}, 40},
      {"at the end", 100, {{SB_LINEDOWN, 0}}, {"6 100<100@100", "8 100<100@100"}, 100},
      {"top", 50, {{SB_TOP, 0}}, {"6 50<50@50", "7 0<50@50", "2 0<50@50", "8 0<50@50"}, 0},
      {"drag and back",
       50,
       {{SB_THUMBTRACK, 60}, {SB_THUMBTRACK, 50}, {SB_THUMBPOSITION, 50}, {SB_ENDSCROLL, 0}},
       {"6 50<50@50", "7 60<50@50", "7 50<60@50", "8 50<50@50"},
       50},
      {"drag",
       50,
       {{SB_THUMBTRACK, 70}, {SB_THUMBPOSITION, 80}},
       {"6 50<50@50", "7 70<50@50", "7 80<70@50", "2 80<50@50", "8 80<70@50"},
       80},
      // Ended without a thumb position: no end messages, and the next
      // code begins afresh.
      {"drag abandoned",
       50,
       {{SB_THUMBTRACK, 20}, {SB_ENDSCROLL, 0}, {SB_LINEUP, 0}},
       {"6 50<50@50", "7 20<50@50", "6 20<20@20", "7 19<20@20", "2 19<20@20", "8 19<20@20"},
       19},
  };
  for (const Case& c : cases) {
    bar->SetValue(c.start);
    window_->Take();
    for (const auto& [code, position] : c.codes) Code(bar, code, position);
    EXPECT_EQ(window_->Take(), c.heard) << c.name;
    EXPECT_EQ(bar->GetValue().GetDouble(), c.value) << c.name;
    // The native thumb follows, except while it is itself being dragged.
    EXPECT_EQ(Native(bar).nPos, c.value) << c.name;
  }
  // A code from a native window that is no framework bar is left alone.
  SendMessageW(window_->GetHandle(), WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  EXPECT_TRUE(window_->Take().empty());
}

TEST_F(ScrollBarTest, ClickOnTheNativeArrowMovesTheValue) {
  CScrollBar* bar = Bar(CRectL{10, 10, 26, 210}, kControlOrient_Vertical, 50, 0, 100, 10);
  window_->Take();
  POINT p{8, 195};
  ClientToScreen(bar->GetControlHandle(), &p);
  KestrinHeadlessMouseMove(p.x, p.y);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
  Pump();
  EXPECT_EQ(window_->Take(), (std::vector<std::string>{"6 50<50@50", "7 51<50@50", "2 51<50@50", "8 51<50@50"}));
  EXPECT_EQ(Native(bar).nPos, 51);
}

// ------------------------------------------------------------ custom looks

TEST(CustomScrollbar, PartsFollowTheLook) {
  struct Case {
    const char* name;
    std::int32_t style, length;
    double page, value;
    CRectL first, thumb, second;
  };
  // Vertical bars 15 (or 9) wide over 0..100.
  const Case cases[] = {
      // A track of 172: a thumb of round(172 x 25 / 125) = 34, its top
      // round(138 x 0.5) = 69 into the track.
      {"tolvek", kScrollbarStyle_Tolvek, 200, 25, 50, {0, 0, 15, 14}, {0, 83, 15, 117}, {0, 186, 15, 200}},
      {"no page: the shortest thumb",
       kScrollbarStyle_Tolvek,
       200,
       0,
       100,
       {0, 0, 15, 14},
       {0, 171, 15, 186},
       {0, 186, 15, 200}},
      {"a huge page: the whole track",
       kScrollbarStyle_Tolvek,
       200,
       1e9,
       30,
       {0, 0, 15, 14},
       {0, 14, 15, 186},
       {0, 186, 15, 200}},
      // A track of 12 still gets a thumb of 15, over the arrows.
      {"short track", kScrollbarStyle_Tolvek, 40, 10, 0, {0, 0, 15, 14}, {0, 14, 15, 29}, {0, 26, 15, 40}},
      {"mini", kScrollbarStyle_TolvekMini, 100, 50, 0, {0, 0, 9, 8}, {0, 8, 9, 36}, {0, 92, 9, 100}},
  };
  for (const Case& c : cases) {
    const std::int32_t width = CCustomScrollbar::GetThicknessForStyle(c.style);
    CCustomScrollbar bar(nullptr, CRectL(0, 0, width, c.length), 0, kBind_Fixed, CObjID(), c.style,
                         kControlOrient_Vertical, c.value, 0, 100, c.page, true);
    EXPECT_EQ(bar.GetPartRect(CScrollBar::kPart_LineUp), c.first) << c.name;
    EXPECT_EQ(bar.GetPartRect(CScrollBar::kPart_Thumb), c.thumb) << c.name;
    EXPECT_EQ(bar.GetPartRect(CScrollBar::kPart_LineDown), c.second) << c.name;
  }
  // A bar that cannot scroll is a bare track.
  CCustomScrollbar flat(nullptr, CRectL(0, 0, 15, 200), 0, kBind_Fixed, CObjID(), kScrollbarStyle_Tolvek,
                        kControlOrient_Vertical, 5, 5, 5, 0, true);
  EXPECT_TRUE(flat.GetPartRect(CScrollBar::kPart_Thumb).IsEmpty());
  EXPECT_TRUE(flat.GetPartRect(CScrollBar::kPart_LineUp).IsEmpty());
  // Offsets and values: 10..20 over the thumb's whole travel.
  CCustomScrollbar bar(nullptr, CRectL(0, 0, 15, 200), 0, kBind_Fixed, CObjID(), kScrollbarStyle_Tolvek,
                       kControlOrient_Vertical, 10, 10, 20, 5, true);
  const std::int32_t travel = bar.GetThumbOffset(20);
  ASSERT_GT(travel, 0);
  EXPECT_EQ(bar.GetThumbOffset(10), 0);
  EXPECT_EQ(bar.ValueFromOffset(travel), CNumber(20));
  EXPECT_EQ(bar.ValueFromOffset(travel + 50), CNumber(20));
  EXPECT_EQ(bar.ValueFromOffset(-5), CNumber(10));
  EXPECT_EQ(bar.ValueFromOffset(travel / 2), CNumber(15));
}

// A custom bar whose tracking loop runs scripted steps while it idles and
// notes (milliseconds since the press, value) after each idle call.
std::vector<std::function<void()>> g_steps;
struct Seen {
  ULONGLONG ms;
  int value;
  CScrollBar::Part pressed;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;
ULONGLONG g_pressedAt = 0;

class ScriptedCustomBar : public CCustomScrollbar {
 public:
  using CCustomScrollbar::CCustomScrollbar;
  bool TrackIdle(CViewTracker* tracker, const CTimeStamp& time) override {
    const bool result = CCustomScrollbar::TrackIdle(tracker, time);
    if (!g_steps.empty()) {
      g_seen.push_back({GetTickCount64() - g_pressedAt, static_cast<int>(GetValue().GetDouble()), GetPressedPart()});
      auto step = g_steps.front();
      g_steps.erase(g_steps.begin());
      step();
    }
    return result;
  }
};

TEST_F(ScrollBarTest, CustomBarArrowRepeatsAtHalvingIntervalsWhileHeld) {
  auto* bar = new ScriptedCustomBar(window_.get(), CRectL{10, 10, 25, 210}, 0, 0, CObjID("t/custom"),
                                    kScrollbarStyle_Tolvek, kControlOrient_Vertical, 50, 0, 100, 25, true);
  ASSERT_EQ(bar->GetControlHandle(), nullptr);  // drawn, never native
  window_->Take();
  POINT arrow{17, 205}, off{17, 60}, thumb{17, 110};
  for (POINT* p : {&arrow, &off, &thumb}) ClientToScreen(window_->GetHandle(), p);
  // The part under the pointer is the hot one.
  KestrinHeadlessMouseMove(thumb.x, thumb.y);
  Pump();
  EXPECT_EQ(bar->GetHotPart(), CScrollBar::kPart_Thumb);
  const auto advance = [](ULONGLONG ms) { return [ms] { KestrinHeadlessAdvanceClock(ms); }; };
  g_seen.clear();
  g_steps = {advance(332),
             advance(2),
             advance(165),
             advance(2),
             [=] { KestrinHeadlessMouseMove(off.x, off.y); },
             advance(300),
             [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); }};
  KestrinHeadlessMouseMove(arrow.x, arrow.y);
  g_pressedAt = GetTickCount64();
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  Pump();
  EXPECT_TRUE(g_steps.empty());
  // One step at the press, again after 0.333 s, then after 0.1665 s; none
  // once the pointer has left the arrow, which then no longer looks held.
  const auto down = CScrollBar::kPart_LineDown, none = CScrollBar::kPart_None;
  EXPECT_EQ(g_seen, (std::vector<Seen>{{0, 51, down},
                                       {332, 51, down},
                                       {334, 52, down},
                                       {499, 52, down},
                                       {501, 53, down},
                                       {501, 53, none},
                                       {801, 53, none}}));
  EXPECT_EQ(bar->GetPressedPart(), none);
  EXPECT_EQ(window_->Take(), (std::vector<std::string>{"6 50<50@50", "7 51<50@50", "7 52<51@50", "7 53<52@50",
                                                       "2 53<50@50", "8 53<50@50"}));
}

TEST_F(ScrollBarTest, FlatLooksFillTheirPartsInSolidColours) {
  new CCustomScrollbar(window_.get(), CRectL{10, 10, 26, 210}, 0, 0, CObjID("t/flat"), kScrollbarStyle_Outline,
                       kControlOrient_Vertical, 0, 0, 100, 25, true);
  window_->UpdateNow();
  Pump();
  HDC dc = GetDC(window_->GetHandle());
  ASSERT_NE(dc, nullptr);
  // Arrows of 18, a track of 164 with a thumb of 33 at its top.
  const struct {
    int y;
    COLORREF colour;
  } points[] = {{12, RGB(0, 0, 255)}, {40, RGB(255, 0, 0)}, {150, RGB(255, 255, 0)}, {205, RGB(0, 0, 255)}};
  for (const auto& p : points) EXPECT_EQ(GetPixel(dc, 18, p.y), p.colour) << p.y;
  ReleaseDC(window_->GetHandle(), dc);
}

TEST_F(ScrollBarTest, ThemedLooksPaintTheirPictures) {
  // The full look 15 wide with arrows of 14, and the small one 9 wide.
  new CCustomScrollbar(window_.get(), CRectL{10, 10, 25, 210}, 0, 0, CObjID("t/themed"), kScrollbarStyle_Tolvek,
                       kControlOrient_Vertical, 0, 0, 100, 25, true);
  new CCustomScrollbar(window_.get(), CRectL{40, 10, 240, 19}, 0, 0, CObjID("t/mini"), kScrollbarStyle_TolvekMini,
                       kControlOrient_Horizontal, 100, 0, 100, 25, true);
  window_->UpdateNow();
  Pump();
  HDC dc = GetDC(window_->GetHandle());
  ASSERT_NE(dc, nullptr);
  const COLORREF glyph = RGB(52, 58, 68), trough = RGB(226, 229, 234), edge = RGB(122, 128, 138);
  EXPECT_EQ(GetPixel(dc, 17, 16), glyph);    // the up arrow's head
  EXPECT_EQ(GetPixel(dc, 17, 150), trough);  // the track below the thumb
  EXPECT_EQ(GetPixel(dc, 10, 40), edge);     // the thumb's frame
  EXPECT_NE(GetPixel(dc, 17, 40), trough);   // the thumb's face
  EXPECT_EQ(GetPixel(dc, 100, 14), trough);  // the small bar's track, its thumb at the far end
  EXPECT_EQ(GetPixel(dc, 43, 14), glyph);    // its left arrow's head
  ReleaseDC(window_->GetHandle(), dc);
}

}  // namespace
}  // namespace scroll_bar_test
}  // namespace Tarvo
