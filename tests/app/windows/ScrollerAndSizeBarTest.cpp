// The unit pop-up's record of the previous target, the scroller that
// lengthens one bar into the corner the other gives up, and the size bar
// that only snaps and restores.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/windows/CustomRadioPopup.h"
#include "app/windows/CustomScroller.h"
#include "app/windows/CustomSizeBar.h"
#include "app/windows/RangeEditNumber.h"
#include "framework/core/process/CSliderControl.h"
#include "framework/windows/CScrollPane.h"
#include "framework/windows/CSizeBox.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace kst {
namespace {

using Tarvo::CObjID;
using Tarvo::CRectL;
using Tarvo::test::HeadlessTest;
using Tarvo::test::SolidPane;
using Tarvo::test::TestWindow;

// Frames are compared as text so that a failed check prints the four edges, such as
// "10,10,230,170".
std::string Str(const CRectL& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The bar is reached through its control interface, which has no frame or visibility of its own
// here; the cast crosses over to the view side of the same object, or gives null if there is none.
Tarvo::CView* View(Tarvo::CScrollbarControl* bar) { return dynamic_cast<Tarvo::CView*>(bar); }

// A 220 x 160 scroller in Tolvek style with auto-hidden bars around a
// content of the given size.
struct ScrollerWindow {
  // The scroller comes first because the content pane is placed in the interior it leaves free,
  // and because the pane is made as its child. Both pointers are only borrowed; nothing here
  // deletes them.
  ScrollerWindow(std::uint32_t attributes, std::int32_t width, std::int32_t height) {
    scroller = new CustomScroller(&window, CRectL(10, 10, 230, 170), 0, Tarvo::kBind_Fixed, CObjID(), CRectL(0),
                                  attributes | Tarvo::kScroller_AutoHideScrollBars, Tarvo::kFrameEmpty,
                                  Tarvo::kScrollbarStyle_Tolvek);
    CRectL r;
    scroller->GetInteriorRect(r, Tarvo::kInterior_ScrollerPane);
    pane = new Tarvo::CScrollPane(scroller, r, Tarvo::kView_Target, Tarvo::kBind_Sizeable | Tarvo::kBind_Scrollable,
                                  width, height, CObjID("content"));
  }
  std::string H() const { return Str(View(scroller->GetHorizontalBar())->GetFrameInSuper()); }
  std::string V() const { return Str(View(scroller->GetVerticalBar())->GetFrameInSuper()); }
  TestWindow window{100, 100, 240, 180, 0xE0E0E0, Tarvo::kWin_CanTarget};
  CustomScroller* scroller = nullptr;
  Tarvo::CScrollPane* pane = nullptr;
};

class ScrollerAndSizeBar : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Gives each test the same starting time, whatever ran before it.
    KestrinHeadlessSetClock(10000);
  }
};

TEST_F(ScrollerAndSizeBar, AHiddenBarLendsItsCornerToTheOther) {
  // 400 x 400 content is too large both ways, so this window shows both bars and serves as the
  // reference for frames that have not grown.
  ScrollerWindow wide(Tarvo::kScroller_XBar | Tarvo::kScroller_YBar, 400, 400);
  const std::string pane = Str(wide.pane->GetFrameInSuper()), h = wide.H(), v = wide.V();
  ScrollerWindow w(Tarvo::kScroller_XBar | Tarvo::kScroller_YBar, 100, 400);
  // The content fits across: the pane and the vertical bar grow 15 down.
  EXPECT_FALSE(View(w.scroller->GetHorizontalBar())->IsShown());
  // Only the bottom edge may differ from the reference, by the 15 that the hidden horizontal bar
  // gave up.
  const CRectL p = wide.pane->GetFrameInSuper();
  EXPECT_EQ(Str(w.pane->GetFrameInSuper()), Str(CRectL(p.left, p.top, p.right, p.bottom + 15)));
  const CRectL vb = View(wide.scroller->GetVerticalBar())->GetFrameInSuper();
  EXPECT_EQ(w.V(), Str(CRectL(vb.left, vb.top, vb.right, vb.bottom + 15)));
  // Unchanged content: nothing moves again.
  const std::string grown = w.V();
  // Growth must not add up: if each update lent the corner again, the bar would be 30 longer after
  // these two calls.
  w.scroller->UpdateScrollBars();
  w.scroller->UpdateScrollBars();
  EXPECT_EQ(w.V(), grown);
  // Wider content: everything is back where it started.
  w.pane->SetBounds(CRectL(0, 0, 400, 400), false);
  EXPECT_TRUE(View(w.scroller->GetHorizontalBar())->IsShown());
  // The strings were taken from the reference window, so the 15 must be taken back exactly.
  EXPECT_EQ(Str(w.pane->GetFrameInSuper()), pane);
  EXPECT_EQ(w.V(), v);
  EXPECT_EQ(w.H(), h);
  // Content that fits down: the horizontal bar takes the corner.
  w.pane->SetBounds(CRectL(0, 0, 400, 50), false);
  // 50 high fits, so now the vertical bar is hidden and the horizontal one grows 15 to the right.
  const CRectL hb = View(wide.scroller->GetHorizontalBar())->GetFrameInSuper();
  EXPECT_EQ(w.H(), Str(CRectL(hb.left, hb.top, hb.right + 15, hb.bottom)));
}

TEST_F(ScrollerAndSizeBar, SizeBoxFollowsBothBars) {
  ScrollerWindow w(Tarvo::kScroller_AllControls, 100, 100);
  // 100 x 100 content fits both ways. Only with both bars hidden does the size box go too; below,
  // the vertical bar alone is enough to bring it back.
  EXPECT_EQ(w.scroller->GetBarState(), std::uint32_t(Tarvo::CScroller::kBar_XHidden | Tarvo::CScroller::kBar_YHidden));
  EXPECT_FALSE(w.scroller->GetSizeBox()->IsShown());
  w.pane->SetBounds(CRectL(0, 0, 100, 400), false);
  EXPECT_TRUE(w.scroller->GetSizeBox()->IsShown());
  EXPECT_TRUE(View(w.scroller->GetVerticalBar())->IsShown());
}

// Steps played by the drag's loop while it idles.
std::vector<std::function<void()>> g_steps;

// Plays one queued step per idle call, so the moves reach the drag one at a time from inside its
// own loop.
class ScriptedTracker : public CustomSizeBarTracker {
 public:
  using CustomSizeBarTracker::CustomSizeBarTracker;
  bool OnIdle(const Tarvo::CTimeStamp&) override {
    if (!g_steps.empty()) {
      // The step is copied out before it is erased, as erasing destroys the stored function.
      auto step = g_steps.front();
      g_steps.erase(g_steps.begin());
      step();
    }
    return true;
  }
};

// Replaces the factory method so that a drag on this bar gets the scripted tracker, with the same
// panes and direction the bar itself finds.
class ScriptedBar : public CustomSizeBar {
 public:
  using CustomSizeBar::CustomSizeBar;
  Tarvo::CSizeBarTracker* MakeTracker() override {
    auto* tracker = new ScriptedTracker(this, FindLeftPane(), FindRightPane(), MovesHorizontally());
    // Idle calls have to be asked for; the steps are played from them.
    tracker->SetWantsIdle(true);
    return tracker;
  }
};

TEST_F(ScrollerAndSizeBar, SizeBarOnlySnapsAndRestores) {
  // Each move is an offset from the point of the press, not from the move before. One pixel to the
  // right does nothing, 2 snaps the right pane shut, 40 leaves it shut, and going back to -2
  // restores its 143. A drag of 30 to the left changes nothing.
  const struct {
    std::vector<int> moves;
    bool active;
    int rightWidth;  // after the drag
  } cases[] = {
      {{1}, true, 143},         {{2}, true, 0},     {{2, 40}, true, 0},
      {{2, 40, -2}, true, 143}, {{-30}, true, 143}, {{2}, false, 143},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.moves));
    TestWindow window{100, 100, 300, 200, 0xE0E0E0, Tarvo::kWin_CanTarget};
    auto* left = new SolidPane(&window, CRectL(0, 0, 150, 200), 0x30A030);
    auto* right = new SolidPane(&window, CRectL(157, 0, 300, 200), 0x3030A0);
    // The bar is given its neighbours by these IDs, so they must match the ones passed to it
    // below.
    left->SetID(CObjID("left"));
    right->SetID(CObjID("right"));
    auto* bar = new ScriptedBar(&window, CRectL(150, 0, 157, 200), 0, Tarvo::kBind_Fixed, CObjID("bar"), CObjID("left"),
                                CObjID("right"), Tarvo::kSizeBar_Vertical, Tarvo::kSizeBar_SnapRight,
                                Tarvo::kSizeBar_LimitHard, 100, 100, false);
    if (!c.active) bar->Disable();
    window.BeginExecution();
    Drain();
    g_steps.clear();
    KestrinHeadlessAdvanceClock(1000);
    // `dx` is captured by value because the steps run after this loop has ended. The press point
    // is 153 from the window's left edge at 100, within the bar's 150 to 157.
    for (int dx : c.moves) g_steps.push_back([dx] { KestrinHeadlessMouseMove(100 + 153 + dx, 200); });
    // The release comes last and lets the drag end; without it the button would stay down.
    g_steps.push_back([] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); });
    // The steps are queued before the press, since the whole drag runs inside Pump.
    KestrinHeadlessMouseMove(100 + 153, 200);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    Pump();
    // A disabled bar starts no drag at all.
    EXPECT_EQ(g_steps.empty(), c.active);
    // Steps left over from a disabled bar must not be played in a later drag.
    g_steps.clear();
    // A snapped pane is hidden, which counts as width 0 here. Otherwise it has 300 - 157 = 143.
    EXPECT_EQ(right->IsShown() ? right->GetFrameWidth() : 0, c.rightWidth);
    EXPECT_EQ(bar->IsSnapped(), c.rightWidth == 0);
    // The left pane never follows the mouse except by the snap.
    EXPECT_EQ(left->GetFrameWidth(), c.rightWidth == 0 ? 293 : 150);
    window.EndExecution();
  }
}

TEST_F(ScrollerAndSizeBar, PopupRemembersWhereTheFocusCameFrom) {
  TestWindow window{100, 100, 300, 200, 0xE0E0E0, Tarvo::kWin_CanTarget};
  auto* field = new RangeEditNumber(&window, CRectL(0, 0, 50, 20), CRectL(1, 1, 1, 1), Tarvo::kView_Target, 0,
                                    CObjID("size"), 0, nullptr, 0, 0, 0, 0, 30, 1, 1000, 1, 10);
  auto* popup = new CustomRadioPopup(&window, CRectL(60, 0, 120, 20), Tarvo::kView_Target, Tarvo::kBind_Fixed,
                                     CObjID("unit"), nullptr);
  window.BeginExecution();
  window.ActivateView();
  SetForegroundWindow(window.GetHandle());
  Drain();
  EXPECT_EQ(popup->GetPreviousTarget(), nullptr);
  ASSERT_TRUE(field->BecomeTarget(false));
  ASSERT_TRUE(popup->BecomeTarget(false));
  EXPECT_EQ(popup->GetPreviousTarget(), static_cast<Tarvo::CMessenger*>(field));
  // Already the target: nothing new is recorded.
  popup->BecomeTarget(false);
  // Had the repeated call been recorded, the pop-up would now name itself as the previous target.
  EXPECT_EQ(popup->GetPreviousTarget(), static_cast<Tarvo::CMessenger*>(field));
  ASSERT_TRUE(field->BecomeTarget(false));
  // The record lasts only while the pop-up is the target; losing the focus clears it.
  EXPECT_EQ(popup->GetPreviousTarget(), nullptr);
  window.EndExecution();
}

}  // namespace
}  // namespace kst
