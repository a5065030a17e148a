// The drawn scroll bars of the custom looks inside a scroller, and the live
// resizer driven by a size box: a drag of the grip (injected input) grows
// the window, and the scroller's bars follow the larger pane. The native
// progress bar taking the progress bar's value.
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
  CPaneBuilder<CCustomScrollbar> builder("CCustomScrollbar");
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

TEST_F(WidgetsTest, TheSystemProgressHandsItsValueToTheNativeBar) {
  PlainWindow window(300, 100);
  window.BeginExecution();
  CProgressBar* bar =
      CWidgetMaker::GetInstalled()->MakeSystemProgress(&window, CRectL{10, 10, 210, 25}, 0, 0, CObjID());
  auto* native = dynamic_cast<CSystemProgress*>(bar);
  ASSERT_NE(native, nullptr);
  const HWND handle = native->GetControlHandle();
  ASSERT_NE(handle, nullptr);
  const auto position = [&] { return SendMessageW(handle, PBM_GETPOS, 0, 0); };
  const auto marquee = [&] { return (GetWindowLongW(handle, GWL_STYLE) & PBS_MARQUEE) != 0; };
  bar->SetValue(0.25, true);
  EXPECT_EQ(position(), 2500);
  bar->SetValue(-1, true);
  EXPECT_TRUE(marquee());
  bar->SetFraction(3, 0, true);
  EXPECT_FALSE(marquee());
  EXPECT_EQ(position(), 10000);
  RECT r{};
  GetWindowRect(handle, &r);
  EXPECT_EQ(r.right - r.left, 200);
  bar->Hide();
  EXPECT_FALSE(IsWindowVisible(handle));
  window.EndExecution();
}

}  // namespace
}  // namespace Tarvo
