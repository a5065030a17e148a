// The size bars of fixed orientation built from layouts (their keys, named
// constants and default sizes), dragged, snapped and restored with
// injected input; and the live resizer's constraints and limits.
#include <gtest/gtest.h>

#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CHorizontalSizeBar.h"
#include "framework/widgets/CLiveResizer.h"
#include "framework/widgets/CVerticalSizeBar.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

using test::WidgetTest;

// Loads size bars from layout text, moves them with injected drags and double clicks, and checks
// the widths their neighbouring panes end up with. The row tests share one layout and three
// pointers, all set by LoadRow, which must run before a drag or a width check. The resizer is
// tested first as plain arithmetic on offsets, then through its own calls, and last in a scripted
// drag of a window that has size limits and counts its draws.
class SizeBarsTest : public WidgetTest {
 protected:
  // A row: a pane 150 wide, a vertical bar, a pane 143 wide.
  void LoadRow(const std::string& barKeys) {
    // The ids left, right and bar are fixed here, and barKeys decides whether the bar refers to
    // the panes at all. The panes total 293, and a drag or collapse only moves width from one to
    // the other.
    ASSERT_NE(Load("CPane(placement: place_row, spacing: 0) {"
                   "  CPane(view_id: 'left', width: 150, height: 200);"
                   "  CVerticalSizeBar(view_id: 'bar', height: 200, " +
                   barKeys +
                   ");"
                   "  CPane(view_id: 'right', width: 143, height: 200); }"),
              nullptr);
    bar = Find<CVerticalSizeBar>("bar");
    left = Find<CPane>("left");
    right = Find<CPane>("right");
    ASSERT_TRUE(bar && left && right);
  }
  // A hidden pane counts as 0, whatever width its frame still holds.
  std::int32_t Width(const CPane* pane) const { return pane->IsShown() ? pane->GetFrameWidth() : 0; }
  void DoubleClickBar() {
    // The jump keeps the first press from pairing with a click made earlier in the test. The two
    // clicks then follow each other by only 50.
    KestrinHeadlessAdvanceClock(1000);
    MoveTo(bar, CPointL{3, 100});
    for (int i = 0; i < 2; ++i) {
      KestrinHeadlessAdvanceClock(50);
      KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
      KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
      test::PumpWaiting();
    }
  }
  CVerticalSizeBar* bar = nullptr;
  CPane* left = nullptr;
  CPane* right = nullptr;
};

TEST_F(SizeBarsTest, BuildersGiveTheDefaultSizesAndNamedKeys) {
  ASSERT_NE(Load("CPane() {"
                 "  CVerticalSizeBar(view_id: 'v', left_id: 'a', right_id: 'b', left_min: 150, right_min: 250,"
                 "    snap_direction: kVerticalSizeBar_SnapRight, limit_kind: kSizeBar_LimitHard, animated: true);"
                 "  CHorizontalSizeBar(view_id: 'h', top_id: 'c', bottom_id: 'd', top_min: 30, bottom_min: 31,"
                 "    snap_direction: kHorizontalSizeBar_SnapUp); }"),
            nullptr);
  auto* v = Find<CVerticalSizeBar>("v");
  auto* h = Find<CHorizontalSizeBar>("h");
  ASSERT_TRUE(v && h);
  EXPECT_EQ(v->GetFrameSize(), (CPointL{7, 11}));
  EXPECT_EQ(h->GetFrameSize(), (CPointL{11, 7}));
  EXPECT_TRUE(v->MovesHorizontally());
  EXPECT_FALSE(h->MovesHorizontally());
  EXPECT_EQ(v->GetSnapDirection(), kSizeBar_SnapRight);
  EXPECT_EQ(v->GetLimitKind(), kSizeBar_LimitHard);
  EXPECT_EQ(v->GetLeftMin(), 150);
  EXPECT_EQ(v->GetRightMin(), 250);
  EXPECT_TRUE(v->IsAnimated());
  // Up is stored as the shared left constant, and top_min and bottom_min likewise come back
  // through the left and right getters, so both bar kinds use one set of fields.
  EXPECT_EQ(h->GetSnapDirection(), kSizeBar_SnapLeft);
  EXPECT_EQ(h->GetLeftMin(), 30);
  EXPECT_EQ(h->GetRightMin(), 31);
  EXPECT_FALSE(h->IsAnimated());
  // The explicit form always invalidates on activation.
  CHorizontalSizeBar plain(window.get(), CRectL{0, 0, 11, 7}, 0, 0, CObjID(), CObjID("c"), CObjID("d"), 0, 1, 0, 0,
                           false);
  EXPECT_NE(plain.GetState() & CView::kState_InvalidOnActivate, 0u);
}

TEST_F(SizeBarsTest, DragsKeepTheHardMinimums) {
  LoadRow("left_id: 'left', right_id: 'right', left_min: 100, right_min: 50, limit_kind: 1");
  // The pointer asks for 123 less than 150, which would leave 27. The left pane stops at 100, and
  // the right one gets the remaining 193 of 293.
  Drag(bar, CPointL{3, 100}, {CPointL{-20, 100}, CPointL{-120, 100}});
  EXPECT_EQ(Width(left), 100);
  EXPECT_EQ(Width(right), 193);
  // Points are local to the bar, so the same grab point works after the first drag has moved it.
  Drag(bar, CPointL{3, 100}, {CPointL{400, 100}});
  EXPECT_EQ(Width(right), 50);
  EXPECT_EQ(Width(left), 243);
}

TEST_F(SizeBarsTest, ADoubleClickCollapsesTheSnapSideAndTheNextRestoresIt) {
  LoadRow("left_id: 'left', right_id: 'right', snap_direction: kVerticalSizeBar_SnapRight");
  DoubleClickBar();
  EXPECT_EQ(Width(right), 0);
  EXPECT_FALSE(right->IsShown());
  EXPECT_TRUE(bar->IsSnapped());
  // The left pane takes all the freed width: 150 + 143 = 293.
  EXPECT_EQ(Width(left), 293);
  DoubleClickBar();
  EXPECT_FALSE(bar->IsSnapped());
  EXPECT_EQ(Width(right), 143);
  EXPECT_EQ(Width(left), 150);
}

TEST_F(SizeBarsTest, ABarWithoutPaneIdentifiersIgnoresPresses) {
  LoadRow("snap_direction: kVerticalSizeBar_SnapLeft");
  // The snap direction alone gives the bar nothing to act on, so neither the drag nor the double
  // click changes a width.
  Drag(bar, CPointL{3, 100}, {CPointL{-60, 100}});
  DoubleClickBar();
  EXPECT_EQ(Width(left), 150);
  EXPECT_EQ(Width(right), 143);
}

TEST(LiveResizer, ShiftConstrainsTheDragToOneDimension) {
  const auto mods = [](bool shift, bool alt, bool control) {
    CKeyModifiers m;
    m.SetShift(shift);
    m.SetOption(alt);
    m.SetControl(control);
    return m;
  };
  // Without Alt or Control, Shift keeps the larger of the two distances: 30 against -12 keeps the
  // width. Signs do not count, so -20 and 20 tie, and a tie keeps the height.
  const struct {
    const char* name;
    CKeyModifiers modifiers;
    CPointL offset, counted;
  } cases[] = {
      {"free", mods(false, false, false), {30, -12}, {30, -12}},
      {"mostly horizontal: width", mods(true, false, false), {30, -12}, {30, 0}},
      {"mostly vertical: height", mods(true, false, false), {5, -12}, {0, -12}},
      {"exact diagonal: height", mods(true, false, false), {-20, 20}, {0, 20}},
      {"with Alt: width", mods(true, true, false), {5, -40}, {5, 0}},
      {"with Control: height", mods(true, false, true), {40, 5}, {0, 5}},
      {"Alt wins over Control", mods(true, true, true), {40, 5}, {40, 0}},
      {"Alt alone does nothing", mods(false, true, false), {4, 5}, {4, 5}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CLiveResizer::ConstrainOffset(c.offset.x, c.offset.y, c.modifiers), c.counted) << c.name;
}

// The limits leave room on both sides of the 400 by 300 the window starts with, so the test can
// reach either one. The counter goes up before the base draws.
class LimitedWindow : public test::CommandWindow {
 public:
  CPointL GetMinSize() const override { return CPointL{200, 150}; }
  CPointL GetMaxSize() const override { return CPointL{450, 320}; }
  void DrawContents(const CViewRegion& region) override {
    ++draws;
    CommandWindow::DrawContents(region);
  }
  int draws = 0;
};

TEST_F(SizeBarsTest, TheResizerKeepsTheLimitsAndRedrawsOnlyForANewSize) {
  auto limited = std::make_unique<LimitedWindow>();
  limited->BeginExecution();
  test::PumpWaiting();
  CLiveResizer resizer(*limited);
  // Sizes are worked out from the one the window has when the resize begins, so this comes before
  // SizeFor.
  ASSERT_TRUE(resizer.OnBegin());
  EXPECT_TRUE(limited->IsResizing());
  EXPECT_EQ(resizer.SizeFor(20, -30), (CPointL{420, 270}));
  // 400 + 500 and 300 + 500 both pass the maximum, and each dimension is limited on its own.
  EXPECT_EQ(resizer.SizeFor(500, 500), (CPointL{450, 320}));
  EXPECT_EQ(resizer.SizeFor(-500, -500), (CPointL{200, 150}));
  resizer.OnFinish(false);
  EXPECT_FALSE(limited->IsResizing());
  // Through the size box: a drag far beyond the maximum stops there, and
  // moving further out changes nothing and draws nothing more.
  limited->UpdateNow();
  test::PumpWaiting();
  // The two start out different, so the final equality cannot hold if the recording steps never
  // ran.
  int drawsAtLimit = -1, drawsFurther = -2;
  std::vector<test::ScriptedInput::Step> steps;
  std::vector<CPointL> moves = {CPointL{395, 295}, CPointL{700, 700}};
  const auto screen = [&](CPointL p) {
    POINT q{p.x, p.y};
    ClientToScreen(limited->GetHandle(), &q);
    return q;
  };
  // The count is read before the switch to the system clock. Once the drag is over, the clock is
  // set 2000 beyond this reading.
  const ULONGLONG now = GetTickCount64() + 1000;
  KestrinHeadlessUseSystemClock();
  // The steps run after this loop has ended, so each one keeps its own copy of the point. The
  // first move is at the press point and changes no size. The second asks for 705 by 705 and gets
  // the maximum.
  for (const CPointL& m : moves)
    steps.push_back([&, m] {
      const POINT q = screen(m);
      KestrinHeadlessMouseMove(q.x, q.y);
    });
  steps.push_back([&] { drawsAtLimit = limited->draws; });
  steps.push_back([&] {
    const POINT q = screen(CPointL{800, 800});
    KestrinHeadlessMouseMove(q.x, q.y);
  });
  steps.push_back(test::ScriptedInput::Wait());
  steps.push_back([&] { drawsFurther = limited->draws; });
  // The release comes last because it ends the drag, and both draw counts must be taken before
  // that.
  steps.push_back([] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); });
  const int drawsBefore = limited->draws;
  CLiveResizer dragged(*limited);
  const POINT start = screen(CPointL{395, 295});
  KestrinHeadlessMouseMove(start.x, start.y);
  // The script is handed over before Track is called, because its steps have to run while Track is
  // following the pointer.
  test::ScriptedInput::Play(steps);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  dragged.Track(
      CInputSample(CPointL{395, 295}, CKeyModifiers(), CTimeStamp::Now(), PrimaryButtonID(), PrimaryButtonID()));
  KestrinHeadlessSetClock(now + 1000);
  EXPECT_TRUE(test::ScriptedInput::Done());
  CPointL size;
  limited->GetContentSize(size);
  EXPECT_EQ(size, (CPointL{450, 320}));
  EXPECT_EQ(dragged.GetCurrentSize(), size);
  EXPECT_GT(drawsAtLimit, drawsBefore) << "a new size redraws";
  EXPECT_EQ(drawsFurther, drawsAtLimit) << "the same size does not";
  limited->EndExecution();
}

}  // namespace
}  // namespace Tarvo
