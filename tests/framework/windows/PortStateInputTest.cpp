// The port a press and a tracker's hooks see: focused on the view that
// gets them, clipped to what of it lies uncovered, and given back to the
// caller afterwards; the window knows the tracker that runs over it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/draw/CSystemPort.h"
#include "framework/windows/CTracker.h"
#include "framework/windows/CViewInput.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::HeadlessTest;
using test::TestWindow;

// What the port looked like at one moment.
struct PortSeen {
  std::string when;
  CPointL origin;
  CRegion clip;
  CTracker* windowTracker = nullptr;
};

PortSeen Look(const std::string& when, CWindow& window) {
  PortSeen seen{when, {0, 0}, {}, window.GetTracker()};
  CSystemPort& port = window;
  port.GetOrigin(seen.origin);
  port.GetClip(seen.clip);
  return seen;
}

class PortTracker;

// A pane that records the port at its press; a press may start a tracker.
class PortPane : public CPane {
 public:
  PortPane(CView* super, const CRectL& frame, std::uint32_t options = 0)
      : CPane(super, frame, options, kBind_Fixed, CObjID()) {}
  void PressPrimary(const CInputSample&) override;
  std::vector<PortSeen> seen;
  std::vector<std::function<void()>> steps;  // a started tracker's idle script
  bool track = false;
  PortTracker* tracker = nullptr;
};

// Records the port and the window's tracker in every hook, and spoils the
// port in between, as drawing feedback may.
class PortTracker : public CTracker {
 public:
  PortTracker(PortPane* pane) : CTracker(pane, kTracker_Idle), fPane(pane) {}
  void OnStart() override { Record("start"); }
  bool OnBegin() override {
    Record("begin");
    return true;
  }
  bool OnContinue(bool, bool) override {
    Record("continue");
    return true;
  }
  bool OnIdle(const CTimeStamp&) override {
    if (fNext < fPane->steps.size()) fPane->steps[fNext++]();
    return true;
  }
  void OnFinish(bool aborted) override { Record(aborted ? "finish aborted" : "finish"); }
  void OnEnd() override { Record("end"); }
  std::vector<PortSeen> seen;

 private:
  void Record(const char* when) {
    CWindow& window = *GetView()->GetWindow();
    seen.push_back(Look(when, window));
    static_cast<CSystemPort&>(window).SetOrigin(CPointL{999, 999});
  }
  PortPane* fPane;
  size_t fNext = 0;
};

void PortPane::PressPrimary(const CInputSample&) {
  seen.push_back(Look("press", *GetWindow()));
  if (!track) return;
  PortTracker running(this);
  tracker = &running;
  CInputSample start(GetCursorPoint(), CKeyModifiers(), CTimeStamp::Now(), PrimaryButtonID(), MouseDownID());
  ScreenToLocal(start.position);
  running.Track(start);
  seen.insert(seen.end(), running.seen.begin(), running.seen.end());
  seen.push_back(Look("after", *GetWindow()));
  tracker = nullptr;
}

// A window at (100, 100), 200 x 150. F lies in front of A's top right
// corner and ignores the mouse; B stands alone.
struct PortLayout {
  TestWindow window{100, 100, 200, 150};
  PortPane* f = new PortPane(&window, CRectL{60, 10, 120, 50}, kView_IgnoreMouseEvents);
  PortPane* a = new PortPane(&window, CRectL{10, 10, 90, 90});
  PortPane* b = new PortPane(&window, CRectL{100, 60, 190, 140});
};

class PortStateTest : public HeadlessTest {
 protected:
  static void Press(int x, int y) {
    KestrinHeadlessMouseMove(x, y);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    Pump();
  }
  static void Release() {
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    Pump();
  }
};

TEST_F(PortStateTest, PressesSeeTheirViewFocusedAndClippedToWhatIsUncovered) {
  PortLayout l;
  l.window.BeginExecution();
  Pump();
  struct Case {
    const char* name;
    int x, y;  // screen
    PortPane* PortLayout::*pane;
    CPointL origin;
    std::vector<CPointL> inside, outside;  // pane-local points
  };
  const Case cases[] = {
      // A's corner under F is not A's to draw, even when the press lands
      // there (F lets presses through).
      {"A, uncovered part",
       120,
       170,
       &PortLayout::a,
       {-10, -10},
       {{0, 0}, {49, 79}, {79, 79}, {60, 40}},
       {{50, 0}, {79, 39}, {80, 0}}},
      {"A, under F", 160, 115, &PortLayout::a, {-10, -10}, {{0, 40}}, {{55, 5}, {79, 39}}},
      {"B alone", 250, 200, &PortLayout::b, {-100, -60}, {{0, 0}, {89, 79}}, {{-1, 0}, {90, 79}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PortPane* pane = l.*c.pane;
    pane->seen.clear();
    Press(c.x, c.y);
    Release();
    ASSERT_EQ(pane->seen.size(), 1u);
    const PortSeen& seen = pane->seen[0];
    EXPECT_EQ(seen.origin, c.origin);
    for (const CPointL& p : c.inside) EXPECT_TRUE(seen.clip.Contains(p)) << p.x << "," << p.y;
    for (const CPointL& p : c.outside) EXPECT_FALSE(seen.clip.Contains(p)) << p.x << "," << p.y;
    // The window resets its port after the press.
    const PortSeen after = Look("after", l.window);
    EXPECT_EQ(after.origin, (CPointL{0, 0}));
  }
  l.window.EndExecution();
}

TEST_F(PortStateTest, TrackerHooksDrawUnderThePortOfTheirStart) {
  // A hook either finds the port of the press (its origin and clip,
  // whatever the hook before did to the port) or, for the moves inside a
  // pass, the port reset to its default; an abort lets the window forget
  // the tracker before the closing hooks run.
  struct Hook {
    std::string when;
    bool pressPort;
    bool windowKnows;
  };
  struct Case {
    const char* name;
    bool cancel;  // the system cancels the mode instead of a release
    std::vector<Hook> hooks;
  };
  const Case cases[] = {
      {"released",
       false,
       {{"start", true, true},
        {"begin", true, true},
        {"continue", false, true},
        {"finish", true, true},
        {"end", true, true}}},
      {"cancelled",
       true,
       {{"start", true, true},
        {"begin", true, true},
        {"continue", false, true},
        {"finish aborted", true, false},
        {"end", true, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PortLayout l;
    l.window.BeginExecution();
    Pump();
    PortPane* a = l.a;
    a->track = true;
    const HWND handle = l.window.GetHandle();
    a->steps = {[] { KestrinHeadlessMouseMove(125, 175); },
                [&] {
                  // Between hooks the window knows its tracker.
                  EXPECT_EQ(l.window.GetTracker(), a->tracker);
                  if (c.cancel)
                    SendMessageW(handle, WM_CANCELMODE, 0, 0);
                  else
                    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
                }};
    Press(120, 170);
    Release();
    // press, the hooks, after
    ASSERT_EQ(a->seen.size(), c.hooks.size() + 2);
    const PortSeen& press = a->seen.front();
    for (size_t i = 0; i < c.hooks.size(); ++i) {
      const Hook& want = c.hooks[i];
      const PortSeen& hook = a->seen[i + 1];
      EXPECT_EQ(hook.when, want.when);
      const CPointL origin = want.pressPort ? press.origin : CPointL{0, 0};
      EXPECT_EQ(hook.origin, origin) << hook.when;
      if (want.pressPort) {
        EXPECT_TRUE(hook.clip == press.clip) << hook.when;
      }
      EXPECT_EQ(hook.windowTracker != nullptr, want.windowKnows) << hook.when;
    }
    // The press's caller gets its port back, and the window forgets the
    // tracker.
    const PortSeen& after = a->seen.back();
    EXPECT_EQ(after.origin, press.origin);
    EXPECT_TRUE(after.clip == press.clip);
    EXPECT_EQ(after.windowTracker, nullptr);
    EXPECT_EQ(l.window.GetTracker(), nullptr);
    EXPECT_EQ(CTracker::GetCurrent(), nullptr);
    l.window.EndExecution();
  }
}

}  // namespace
}  // namespace Tarvo
