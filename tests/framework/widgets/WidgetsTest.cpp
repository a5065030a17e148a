// The drawn scroll bars of the custom looks inside a scroller, and the live
// resizer driven by a size box: a drag of the grip (injected input) grows
// the window, and the scroller's bars follow the larger pane. The system
// progress bar drawn in the classic look.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/controls/CCustomScrollbar.h"
#include "framework/controls/CWidgetMaker.h"
#include "framework/widgets/CSystemProgress.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/widgets/CLiveResizer.h"
#include "framework/windows/CScrollPane.h"
#include "framework/windows/CScroller.h"
#include "framework/windows/CSizeBox.h"
#include "framework/windows/CWindow.h"
#include "framework/draw/CDrawTools.h"
#include "platform/WinUser.h"
#include "platform/WinUserControls.h"

namespace Tarvo {
namespace {

class PlainWindow : public CWindow {
 public:
  PlainWindow(int w, int h) : CWindow(Describe(w, h)) {}

 private:
  static CWindowDescription Describe(int w, int h) {
    CWindowDescription d;
    d.kind = kWin_PlainToolPopup;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{100, 100, 100 + w, 100 + h});
    return d;
  }
};

class WidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(10000);
    InstallWidgets();
  }
  void TearDown() override {
    CCustomScrollbarMaker::Install(nullptr);
    CLiveResizerMaker::Install(nullptr);
    CWidgetMaker::Install(nullptr);
    KestrinHeadlessReset();
  }
  static void Pump() {
    MSG msg{};
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
};

TEST_F(WidgetsTest, ScrollersMakeBarsOfTheirStyle) {
  struct Case {
    std::int32_t style, thickness, arrow;
    bool custom;
  } cases[] = {{kScrollbarStyle_Default, 16, 16, false},
               {kScrollbarStyle_Outline, 16, 18, true},
               {kScrollbarStyle_Tolvek, 15, 14, true},
               {kScrollbarStyle_TolvekMini, 9, 8, true}};
  for (const Case& c : cases) {
    CScroller s(nullptr, CRectL(0, 0, 200, 150), 0, kBind_Fixed, CObjID(), CRectL(0), kScroller_AllControls,
                kFrameEmpty, c.style);
    auto* bar = dynamic_cast<CScrollBar*>(s.GetVerticalBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(dynamic_cast<CCustomScrollbar*>(bar) != nullptr, c.custom) << c.style;
    EXPECT_EQ(bar->GetFrameWidth(), c.thickness) << c.style;
    // A custom bar shows its arrows only over a range it can scroll.
    bar->SetAllWithPage(0, 0, 100, 10);
    EXPECT_EQ(bar->GetPartRect(CScrollBar::kPart_LineUp).bottom, c.arrow) << c.style;
  }
}

TEST_F(WidgetsTest, ThumbDragsGiveWholeValues) {
  CCustomScrollbar bar(nullptr, CRectL(0, 0, 200, 16), 0, kBind_Fixed, CObjID(), kScrollbarStyle_Outline,
                       kControlOrient_Horizontal, 0, 0, 10, 5, true);
  bar.DragThumb(7);  // 7 px of a 200 - 36 - 55 = 109 px travel: 0.64
  EXPECT_EQ(bar.GetValue(), CNumber(1));
  CCustomScrollbar exact(nullptr, CRectL(0, 0, 200, 16), 0, kBind_Fixed, CObjID(), kScrollbarStyle_Outline,
                         kControlOrient_Horizontal, 0, 0, 10, 5, false);
  exact.DragThumb(7);
  EXPECT_NE(exact.GetValue(), CNumber(1));
  EXPECT_GT(exact.GetValue(), CNumber(0));
}

TEST_F(WidgetsTest, LayoutSizesByStyleAndOrientation) {
  CLayoutContext context;
  // Builders register themselves for good: a local one would leave the
  // registry pointing at a dead object.
  static CPaneBuilder<CCustomScrollbar> builder("CCustomScrollbar");
  struct Case {
    std::int32_t style, orientation, width, height;
  } cases[] = {{0, 0, 16, 16}, {0, kControlOrient_Vertical, 16, 64}, {3, kControlOrient_Horizontal, 64, 9}};
  for (const Case& c : cases) {
    CLayoutItem item("CCustomScrollbar");
    item.Set("scrollbar_style", c.style).Set("slider_orientation", c.orientation);
    context.SetItem(item);
    builder.AdjustSize(nullptr, context);
    EXPECT_EQ(item.width, c.width);
    EXPECT_EQ(item.height, c.height);
  }
}

TEST_F(WidgetsTest, SizeBoxResizesTheWindowLive) {
  // The window's view takes its size when the window opens; the sizeable
  // scroller goes in after that.
  PlainWindow window(240, 180);
  window.BeginExecution();
  Pump();
  auto* scroller = new CScroller(&window, CRectL(0, 0, 240, 180), 0, kBind_Sizeable, CObjID(), CRectL(0),
                                 kScroller_AllControls, kFrameEmpty, kScrollbarStyle_Outline);
  CRectL r;
  scroller->GetInteriorRect(r, kInterior_ScrollerPane);
  auto* pane = new CScrollPane(scroller, r, 0, kBind_Sizeable | kBind_Scrollable, 400, 300, CObjID("content"));
  ASSERT_TRUE(scroller->GetSizeBox()->IsGripActive());
  EXPECT_EQ(scroller->GetVerticalBar()->GetMaximum(), CNumber(136));
  // Press on the grip at client (232, 172), move 60 right and 40 down, and
  // release: the loop sees the button held until the release is injected.
  std::vector<std::function<void()>> steps = {[] { KestrinHeadlessMouseMove(100 + 292, 100 + 212); },
                                              [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); }};
  class Stepper : public CLiveResizerMaker {
   public:
    explicit Stepper(std::vector<std::function<void()>>& steps) : fSteps(steps) {}
    CTracker* MakeResizer(CWindow& w) override {
      struct Scripted : CLiveResizer {
        Scripted(CWindow& w, std::vector<std::function<void()>>& s) : CLiveResizer(w), steps(s) { SetWantsIdle(true); }
        bool OnIdle(const CTimeStamp&) override {
          if (!steps.empty()) {
            auto step = steps.front();
            steps.erase(steps.begin());
            step();
          }
          return true;
        }
        std::vector<std::function<void()>>& steps;
      };
      return new Scripted(w, fSteps);
    }
    std::vector<std::function<void()>>& fSteps;
  } stepper(steps);
  CLiveResizerMaker::Install(&stepper);
  KestrinHeadlessAdvanceClock(1000);
  KestrinHeadlessMouseMove(100 + 232, 100 + 172);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  Pump();
  EXPECT_TRUE(steps.empty());
  RECT wr{};
  GetWindowRect(window.GetHandle(), &wr);
  EXPECT_EQ(wr.right - wr.left, 300);
  EXPECT_EQ(wr.bottom - wr.top, 220);
  EXPECT_EQ(pane->GetFrameSize(), (CPointL{284, 204}));
  EXPECT_EQ(scroller->GetVerticalBar()->GetMaximum(), CNumber(96));
  EXPECT_EQ(scroller->GetHorizontalBar()->GetMaximum(), CNumber(116));
  window.EndExecution();
}

TEST_F(WidgetsTest, ResizerKeepsTheMinimum) {
  PlainWindow window(240, 180);
  window.BeginExecution();
  Pump();
  CLiveResizer resizer(window);
  ASSERT_TRUE(resizer.OnBegin());
  EXPECT_EQ(resizer.SizeFor(10, -5), (CPointL{250, 175}));
  EXPECT_EQ(resizer.SizeFor(-1000, -1000), window.GetMinSize());
  EXPECT_EQ(resizer.SizeFor(2147483647, 0).x, 32767);
  window.EndExecution();
}

TEST_F(WidgetsTest, TheSystemProgressIsDrawnInTheClassicLook) {
  PlainWindow window(300, 100);
  window.BeginExecution();
  CProgressBar* bar =
      CWidgetMaker::GetInstalled()->MakeSystemProgress(&window, CRectL{10, 10, 110, 24}, 0, 0, CObjID());
  ASSERT_NE(dynamic_cast<CSystemProgress*>(bar), nullptr);
  EXPECT_EQ(bar->GetMinSize(), (CPointL{16, 14}));
  EXPECT_EQ(bar->GetDefaultSize(), (CPointL{100, 14}));
  CDrawTools* tools = GetDrawTools(true);
  // Without the system-colour tag of the drawing tools' colours.
  const auto rgb = [](const CColor* c) { return c->ToColorRef() & 0xFFFFFFu; };
  const COLORREF selection = rgb(tools->GetSelectionColor());
  const COLORREF face = rgb(tools->GetFaceColor());
  const auto count = [&](COLORREF colour) {
    window.UpdateNow();
    HDC dc = GetDC(window.GetHandle());
    int n = 0;
    for (int x = 10; x < 110; ++x) n += GetPixel(dc, x, 17) == colour ? 1 : 0;
    ReleaseDC(window.GetHandle(), dc);
    return n;
  };
  // Inside the 2-pixel frame the bar is 96 wide: half of it is 48.
  bar->SetValue(0.5, true);
  EXPECT_EQ(count(selection), 48);
  bar->SetValue(0.0, true);
  EXPECT_EQ(count(selection), 0);
  bar->SetValue(1.0, true);
  EXPECT_EQ(count(selection), 96);
  // The sunken frame: shadow at the top left, highlight at the bottom right,
  // face inside it.
  HDC dc = GetDC(window.GetHandle());
  EXPECT_EQ(GetPixel(dc, 10, 17), rgb(tools->GetShadowColor()));
  EXPECT_EQ(GetPixel(dc, 109, 17), rgb(tools->GetHiliteColor()));
  EXPECT_EQ(GetPixel(dc, 11, 17), face);
  ReleaseDC(window.GetHandle(), dc);
  window.EndExecution();
}

TEST_F(WidgetsTest, TheSystemProgressStripesMoveDownARowPerStep) {
  const std::uint8_t phase0[8] = {0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C, 0x78};
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(CSystemProgress::StripeRowOf(row, 0), phase0[row]) << row;
    EXPECT_EQ(CSystemProgress::StripeRowOf((row + 1) % 8, 1), phase0[row]) << row;
    EXPECT_EQ(CSystemProgress::StripeRowOf(row, 8), phase0[row]) << row;
  }
  EXPECT_EQ(CSystemProgress::DoneWidth(96, 0.5), 48);
  EXPECT_EQ(CSystemProgress::DoneWidth(3, 0.5), 2);  // halves away from zero
  CLayoutContext context;
  static CPaneBuilder<CSystemProgress> builder;
  CLayoutItem item("CSystemProgress");
  context.SetItem(item);
  builder.AdjustSize(nullptr, context);
  EXPECT_EQ(item.width, 100);
  EXPECT_EQ(item.height, 14);
}

}  // namespace
}  // namespace Tarvo
