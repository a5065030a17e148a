// The panner and the zoom-rectangle tracker driven by injected drags: the
// axes a pan follows with its modifiers, the ends of the scroll range, the
// rectangle a drag gives, the marching stripes and feedback that leaves
// nothing behind.
#include <gtest/gtest.h>

#include <vector>

#include "framework/windows/CPanner.h"
#include "framework/windows/CZoomTracker.h"
#include "tests/framework/windows/ScriptedInput.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::HeadlessTest;
using test::Screenshot;
using test::ScriptedInput;
using test::TestWindow;

class RecordingPanner : public CPanner {
 public:
  using CPanner::CPanner;
  bool TrackMove(const CInputState& state) override {
    const bool changed = CPanner::TrackMove(state);
    if (changed) ++changes;
    return changed;
  }
  bool OnPan() override {
    pans.push_back(GetView()->GetScrollPosition());
    return panLimit < 0 || static_cast<int>(pans.size()) < panLimit;
  }
  int changes = 0;
  int panLimit = -1;
  std::vector<CPointL> pans;
};

// A 100 x 100 pane at (20, 20) over 400 x 400 pixels of stripes, which
// runs a tracker from a primary press.
class DragPane : public CPane {
 public:
  explicit DragPane(CView* super) : CPane(super, CRectL{20, 20, 120, 120}, 0, kBind_Scrollable, 400, 400, CObjID()) {}
  void DrawContents(const CViewRegion& region) override {
    // Vertical bands, 10 pixels each, so scrolled contents show.
    const CRectL b = region.GetBounds();
    for (int x = (b.left / 10) * 10 - 10; x < b.right; x += 10)
      GetPort()->FillRect(CRectL{x, b.top, x + 10, b.bottom},
                          CFillTool(CColor((x / 10) % 2 ? 0x3060C0u : 0xC0D0F0u), 0));
  }
  void PressPrimary(const CInputSample& sample) override {
    if (panOptions) {
      panner = std::make_unique<RecordingPanner>(this, panOptions);
      panner->panLimit = panLimit;
      panner->Track(sample);
    } else {
      zoomer = std::make_unique<CZoomTracker>(this, zoomOptions);
      zoomer->Track(sample);
    }
  }
  std::uint32_t panOptions = 0;
  std::uint32_t zoomOptions = 0;
  int panLimit = -1;
  std::unique_ptr<RecordingPanner> panner;
  std::unique_ptr<CZoomTracker> zoomer;
};

class MouseToolTrackersTest : public HeadlessTest {
 protected:
  void TearDown() override {
    ScriptedInput::Stop();
    HeadlessTest::TearDown();
  }
  // Presses at (x, y) on the screen and plays the steps while the press
  // is being tracked.
  static void Drag(int x, int y, std::vector<ScriptedInput::Step> steps) {
    KestrinHeadlessMouseMove(x, y);
    Pump();
    ScriptedInput::Play(std::move(steps));
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    Pump();
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    Pump();
  }
  static ScriptedInput::Step Move(int x, int y) {
    return [x, y] { KestrinHeadlessMouseMove(x, y); };
  }
  static ScriptedInput::Step Key(UINT key, bool down) {
    return [key, down] { KestrinHeadlessKey(key, down ? TRUE : FALSE); };
  }
  static ScriptedInput::Step Release() {
    return [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); };
  }
};

TEST_F(MouseToolTrackersTest, APanFollowsThePointerAlongTheAxesItsModifiersAllow) {
  struct Case {
    const char* name;
    std::uint32_t options;
    std::vector<UINT> keys;
    int mx, my;      // pointer movement
    CPointL scroll;  // from (100, 100)
  };
  const Case cases[] = {
      {"both axes: diagonal", 3, {}, -20, -10, {120, 110}},
      {"horizontal only", 1, {}, -20, -10, {120, 100}},
      {"vertical only", 2, {}, -20, -10, {100, 110}},
      {"Shift: the larger movement", 3, {VK_SHIFT}, -20, -10, {120, 100}},
      {"Shift: a tie pans vertically", 3, {VK_SHIFT}, 15, -15, {100, 115}},
      {"Shift+Alt: horizontal only", 3, {VK_SHIFT, VK_MENU}, -5, -20, {105, 100}},
      {"Shift+Ctrl: vertical only", 3, {VK_SHIFT, VK_CONTROL}, -20, -5, {100, 105}},
      {"no axis flag: both", 0x10, {VK_SHIFT}, 20, 30, {80, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow window(0, 0, 200, 200);
    auto* pane = new DragPane(&window);
    pane->panOptions = c.options;
    window.BeginExecution();
    Pump();
    pane->ScrollTo(CPointL{100, 100}, false, false);
    std::vector<ScriptedInput::Step> steps;
    for (UINT k : c.keys) steps.push_back(Key(k, true));
    steps.push_back(Move(70 + c.mx, 70 + c.my));
    steps.push_back(Release());
    Drag(70, 70, steps);
    for (UINT k : c.keys) KestrinHeadlessKey(k, FALSE);
    ScriptedInput::Stop();
    ASSERT_TRUE(pane->panner);
    EXPECT_EQ(pane->GetScrollPosition(), c.scroll);
    EXPECT_EQ(pane->panner->pans.size(), 1u);
    EXPECT_EQ(CTracker::GetCurrent(), nullptr);
    window.EndExecution();
  }
}

TEST_F(MouseToolTrackersTest, APanStopsAtTheEndsOfTheRange) {
  TestWindow window(0, 0, 200, 200);
  auto* pane = new DragPane(&window);
  pane->panOptions = 3;
  window.BeginExecution();
  Pump();
  pane->ScrollTo(CPointL{100, 100}, false, false);
  // Far right and down: the contents reach their start; further out
  // changes nothing; back in pans again, measured from the press.
  Drag(70, 70, {Move(220, 220), Move(400, 420), Move(110, 110), Release()});
  EXPECT_EQ(pane->panner->changes, 2);
  const std::vector<CPointL> pans = {{0, 0}, {60, 60}};
  EXPECT_EQ(pane->panner->pans, pans);
  EXPECT_EQ(pane->GetScrollPosition(), (CPointL{60, 60}));
  window.EndExecution();
}

TEST_F(MouseToolTrackersTest, ARefusedPanStepEndsTracking) {
  TestWindow window(0, 0, 200, 200);
  auto* pane = new DragPane(&window);
  pane->panOptions = 3;
  pane->panLimit = 1;
  window.BeginExecution();
  Pump();
  Drag(70, 70, {Move(60, 60), Move(40, 40), Release()});
  EXPECT_EQ(pane->panner->pans, std::vector<CPointL>{(CPointL{10, 10})});
  EXPECT_EQ(pane->GetScrollPosition(), (CPointL{10, 10}));
  window.EndExecution();
}

TEST_F(MouseToolTrackersTest, TheZoomRectangleSpansBothEndPixels) {
  struct Case {
    const char* name;
    POINT from, to;  // local to the pane, which is not scrolled
    CRectL rect;
  };
  const Case cases[] = {
      {"up and left of the press", {10, 10}, {5, 20}, {5, 10, 11, 21}},
      {"no movement", {30, 30}, {30, 30}, {30, 30, 30, 30}},
      {"down and right", {10, 20}, {60, 50}, {10, 20, 61, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow window(0, 0, 200, 200);
    auto* pane = new DragPane(&window);
    pane->zoomOptions = 0;
    window.BeginExecution();
    Pump();
    // The pane's local (0, 0) is at (20, 20) on the screen.
    Drag(20 + c.from.x, 20 + c.from.y, {Move(20 + c.to.x, 20 + c.to.y), Release()});
    ASSERT_TRUE(pane->zoomer);
    EXPECT_EQ(pane->zoomer->GetZoomRect(), c.rect);
    window.EndExecution();
  }
}

TEST_F(MouseToolTrackersTest, TheStripesMarchOnlyWithIdleCalls) {
  // Phase k starts at base row k.
  EXPECT_EQ(CZoomTracker::StripePattern(0), CPattern(0x87C3E1F0u, 0x783C1E0Fu));
  EXPECT_EQ(CZoomTracker::StripePattern(3), CPattern(0xF0783C1Eu, 0x0F87C3E1u));
  EXPECT_EQ(CZoomTracker::StripePattern(9), CZoomTracker::StripePattern(1));
  for (const bool idle : {false, true}) {
    SCOPED_TRACE(idle ? "with idle calls" : "without");
    TestWindow window(0, 0, 200, 200);
    auto* pane = new DragPane(&window);
    pane->zoomOptions = idle ? std::uint32_t{kTracker_Idle} : 0u;
    window.BeginExecution();
    Pump();
    // The pointer rests for at least 120 ms (12 ticks of 10 ms or more).
    std::vector<ScriptedInput::Step> steps = {Move(80, 80)};
    for (int i = 0; i < 12; ++i) steps.push_back(ScriptedInput::Wait());
    steps.push_back(Release());
    Drag(30, 30, steps);
    if (idle)
      EXPECT_GE(pane->zoomer->GetPhase(), 2);
    else
      EXPECT_EQ(pane->zoomer->GetPhase(), 0);
    window.EndExecution();
  }
  // The step is 0.05 s from the last one, not from the tracker's start.
  TestWindow window(0, 0, 200, 200);
  auto* pane = new DragPane(&window);
  window.BeginExecution();
  CZoomTracker tracker(pane, kTracker_Idle);
  const CTimeStamp t0 = CTimeStamp::Now();
  const double at[] = {0.03, 0.06, 0.09, 0.12, 0.3};
  const int phases[] = {0, 1, 1, 2, 3};
  for (int i = 0; i < 5; ++i) {
    tracker.OnIdle(t0 + CTimeStamp(at[i]));
    EXPECT_EQ(tracker.GetPhase(), phases[i]) << at[i];
  }
  window.EndExecution();
}

TEST_F(MouseToolTrackersTest, FeedbackIsDrawnWhileDraggingAndLeavesNothingBehind) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "released");
    TestWindow window(0, 0, 200, 200);
    auto* pane = new DragPane(&window);
    window.BeginExecution();
    Pump();
    UpdateWindow(window.GetHandle());
    Pump();
    const Screenshot before(window.GetHandle());
    HWND handle = window.GetHandle();
    bool framed = false;
    // Local (10, 10) to (60, 40): the frame's top edge runs along y = 30 on
    // the screen and shows the stripes (black and white pixels).
    Drag(30, 30,
         {Move(80, 60), ScriptedInput::Wait(),
          [&] {
            const Screenshot during(handle);
            int black = 0, white = 0;
            for (int x = 31; x < 80; ++x) {
              black += during.At(x, 30) == 0x000000;
              white += during.At(x, 30) == 0xFFFFFF;
            }
            framed = black > 10 && white > 10;
            // Inside the rectangle the contents show unchanged.
            EXPECT_EQ(during.At(50, 45), before.At(50, 45));
          },
          [=] {
            if (cancel)
              SendMessageW(handle, WM_CANCELMODE, 0, 0);
            else
              KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
          }});
    EXPECT_TRUE(framed);
    EXPECT_EQ(pane->zoomer->WasAborted(), cancel);
    EXPECT_TRUE(pane->zoomer->GetDrawnRect().IsEmpty());
    const Screenshot after(handle);
    EXPECT_EQ(after.pixels, before.pixels);
    window.EndExecution();
  }
}

}  // namespace
}  // namespace Tarvo
