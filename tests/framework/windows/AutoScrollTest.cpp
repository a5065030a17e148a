// A tracker scrolls its view while the pointer is outside it, and keeps
// points inside the view's bounds when asked.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/draw/CSystemPort.h"
#include "framework/windows/CTracker.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::HeadlessTest;
using test::TestWindow;

// A tall pane that scrolls in y only.
class TallPane : public CPane {
 public:
  TallPane(CView* super, const CRectL& frame)
      : CPane(super, frame, 0, kBind_YScrollable, frame.right - frame.left, 400, CObjID()) {}
};

// Records automatic scrolls; once a pass changes nothing it releases the
// button, so tracking ends when the scrolling has stopped.
class RecordingTracker : public CTracker {
 public:
  RecordingTracker(CView* view, std::uint32_t options) : CTracker(view, options | kTracker_Idle, CPointL{8, 8}) {}
  void OnDidAutoScroll(std::int32_t dx, std::int32_t dy) override {
    xs.push_back(dx);
    ys.push_back(dy);
  }
  bool OnContinue(bool, bool) override {
    last = GetCurrentState().position;
    return true;
  }
  bool OnIdle(const CTimeStamp&) override {
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    return true;
  }
  std::vector<std::int32_t> xs, ys;
  CPointL last;
};

class AutoScrollTest : public HeadlessTest {
 protected:
  static CInputSample Press(CView& view, int x, int y) {
    KestrinHeadlessMouseMove(x, y);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    CPointL local{x, y};
    view.ScreenToLocal(local);
    return CInputSample(local, CKeyModifiers(), CTimeStamp::Now(), PrimaryButtonID(), MouseDownID());
  }
};

TEST_F(AutoScrollTest, ScrollsByTheStepOrTheDistanceUntilTheEnd) {
  struct Case {
    const char* name;
    std::int32_t startScroll;
    POINT pointer;  // screen; the pane's frame is (10, 10, 90, 90) on the screen
    std::vector<std::int32_t> ys;
  };
  std::vector<std::int32_t> upByEight(12, -8);
  upByEight.push_back(-4);
  std::vector<std::int32_t> downBy21(15, 21);
  downBy21.push_back(5);
  const Case cases[] = {
      {"3 px above, from 100: 8 a pass to 0", 100, {5, 7}, upByEight},
      {"20 px below, from 0: 21 a pass to the end", 0, {50, 110}, downBy21},
      {"inside: no scrolling", 50, {50, 50}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow window(0, 0, 100, 100);
    auto* pane = new TallPane(&window, CRectL{10, 10, 90, 90});
    window.BeginExecution();
    Drain();
    pane->ScrollBy(0, c.startScroll, false, false);
    const CInputSample start = Press(*pane, 50, 50);
    KestrinHeadlessMouseMove(c.pointer.x, c.pointer.y);
    // The pane cannot scroll in x, so asking for it changes nothing.
    RecordingTracker tracker(pane, kTracker_AutoScrollX | kTracker_AutoScrollY);
    // The hooks' focus follows the scroll: the saved origin and the area
    // feedback is clipped to move with the view's coordinates.
    CPointL origin;
    CRegion clip;
    static_cast<CSystemPort&>(window).GetState(origin, clip);
    tracker.Track(start);
    EXPECT_EQ(tracker.ys, c.ys);
    for (std::int32_t dx : tracker.xs) EXPECT_EQ(dx, 0);
    std::int32_t scrolled = 0;
    for (std::int32_t dy : tracker.ys) scrolled += dy;
    EXPECT_EQ(tracker.GetSavedOrigin(), (CPointL{origin.x, origin.y + scrolled}));
    clip.Offset(0, scrolled);
    EXPECT_TRUE(tracker.GetViewArea() == clip);
    EXPECT_TRUE(tracker.GetSavedClip() == clip);
    window.EndExecution();
  }
}

TEST_F(AutoScrollTest, TheConstraintKeepsPointsOnTheNearestEdge) {
  TestWindow window(0, 0, 100, 100);
  auto* pane = new TallPane(&window, CRectL{10, 10, 90, 90});
  window.BeginExecution();
  Drain();
  const CInputSample start = Press(*pane, 50, 50);
  KestrinHeadlessMouseMove(300, 300);
  RecordingTracker tracker(pane, kTracker_Constrain);
  tracker.Track(start);
  const CRectL bounds = pane->GetBounds();
  EXPECT_EQ(tracker.last.x, bounds.right - 1);
  EXPECT_EQ(tracker.last.y, 290);
  EXPECT_TRUE(tracker.ys.empty());
  window.EndExecution();
}

}  // namespace
}  // namespace Tarvo
