// Injected input reaching the views of a window: clicks and their counts,
// presses passing through panes that ignore the mouse, the wheel, Tab and
// a tracked drag that leaves the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/windows/CMouseWait.h"
#include "framework/windows/CViewInput.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace view_input_test {
namespace {

using test::HeadlessTest;
using test::TestWindow;

std::vector<std::string> g_log;

// A pane that records what reaches it; its primary press may start a view
// tracker.
class InputPane : public CPane {
 public:
  InputPane(CView* super, const CRectL& frame, const char* name, std::uint32_t options = 0)
      : CPane(super, frame, options, kBind_Fixed, CObjID()), fName(name) {
    SetTargeting(true, true, true);
  }
  void PressPrimary(const CInputSample& s) override {
    Log("press", s.position);
    if (fTrack) {
      CViewTracker tracker(this, kTracker_Idle, 0);
      tracker.TrackValue(s, 7);
    }
  }
  void ReleasePrimary(const CInputSample& s) override { Log("release", s.position); }
  void PressContext(const CInputSample& s) override { Log("context", s.position); }
  bool MultiClickPrimary(const CInputSample& s, std::uint32_t n) override {
    Log("multi" + std::to_string(n), s.position);
    return true;
  }
  bool Wheel(const CInputState& s, std::int32_t axis, std::int32_t lines) override {
    Log("wheel " + std::to_string(axis) + " " + std::to_string(lines), s.position);
    return true;
  }
  bool TrackBegin(CViewTracker* t) override {
    g_log.push_back(fName + " track begin " + std::to_string(t->GetValue()));
    return true;
  }
  bool TrackContinue(CViewTracker* t, bool, bool) override {
    const CPointL p = t->GetCurrentState().position;
    g_log.push_back(fName + " track " + std::to_string(p.x) + "," + std::to_string(p.y));
    return true;
  }
  bool TrackIdle(CViewTracker*, const CTimeStamp&) override {
    if (fScript < fSteps.size()) fSteps[fScript++]();
    return true;
  }
  void TrackEnd(CViewTracker*) override { g_log.push_back(fName + " track end"); }
  void OnBecomeTarget() override {
    CPane::OnBecomeTarget();
    g_log.push_back(fName + " target");
  }

  void Log(const std::string& what, const CPointL& p) {
    g_log.push_back(fName + " " + what + " " + std::to_string(p.x) + "," + std::to_string(p.y));
  }

  std::string fName;
  bool fTrack = false;
  std::vector<std::function<void()>> fSteps;
  size_t fScript = 0;
};

// A window at (100, 100), 200 x 150, with panes A and B side by side, C in
// front of A ignoring the mouse.
struct InputLayout {
  TestWindow window{100, 100, 200, 150, 0xE0E0E0, kWin_CanTarget};
  InputPane* a = new InputPane(&window, CRectL{10, 10, 90, 90}, "A");
  InputPane* b = new InputPane(&window, CRectL{100, 10, 190, 90}, "B");
  InputPane* c = new InputPane(&window, CRectL{20, 100, 80, 140}, "C", kView_IgnoreMouseEvents);
};

class ViewInputTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    KestrinHeadlessSetClock(10000);
    g_log.clear();
    ResetClickCount();
  }
  static void Click(int x, int y, UINT button = VK_LBUTTON, ULONGLONG later = 50) {
    KestrinHeadlessAdvanceClock(later);
    KestrinHeadlessMouseMove(x, y);
    KestrinHeadlessMouseButton(button, TRUE);
    Pump();
    KestrinHeadlessMouseButton(button, FALSE);
    Pump();
  }
  static std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(g_log);
    return out;
  }
};

TEST_F(ViewInputTest, ClicksReachTheViewUnderThePointerAndCount) {
  InputLayout l;
  l.window.BeginExecution();
  Pump();
  g_log.clear();
  struct Case {
    const char* name;
    int x, y;
    UINT button;
    ULONGLONG later;
    std::vector<std::string> log;
  };
  // Points are screen points; panes report their local points.
  const Case cases[] = {
      {"first click targets A", 130, 130, VK_LBUTTON, 1000, {"A target", "A press 20,20", "A release 20,20"}},
      {"2 px away in time is a double click", 132, 130, VK_LBUTTON, 100, {"A multi2 22,20", "A release 22,20"}},
      {"a third press counts 3", 132, 131, VK_LBUTTON, 100, {"A multi3 22,21", "A release 22,21"}},
      {"3 px away starts anew", 135, 131, VK_LBUTTON, 100, {"A press 25,21", "A release 25,21"}},
      {"another button starts anew", 135, 131, VK_RBUTTON, 100, {"A context 25,21"}},
      {"too late starts anew", 135, 131, VK_LBUTTON, 2000, {"A press 25,21", "A release 25,21"}},
      {"B takes the target", 250, 150, VK_LBUTTON, 1000, {"B target", "B press 50,40", "B release 50,40"}},
      {"through C to the window", 150, 230, VK_LBUTTON, 1000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Click(c.x, c.y, c.button, c.later);
    // Context releases are not recorded; drop the window's own lines.
    std::vector<std::string> got;
    for (const std::string& line : Take())
      if (line.rfind("A ", 0) == 0 || line.rfind("B ", 0) == 0 || line.rfind("C ", 0) == 0) got.push_back(line);
    EXPECT_EQ(got, c.log);
  }
  l.window.EndExecution();
}

TEST_F(ViewInputTest, WheelGoesToTheViewUnderThePointer) {
  InputLayout l;
  l.window.BeginExecution();
  Pump();
  struct Case {
    int delta;
    UINT modifier;
    std::string log;
  };
  const Case cases[] = {
      {-WHEEL_DELTA, 0, "B wheel 2 3 50,40"},          {WHEEL_DELTA, 0, "B wheel 2 -3 50,40"},
      {-2 * WHEEL_DELTA, 0, "B wheel 2 6 50,40"},      {-WHEEL_DELTA, VK_SHIFT, "B wheel 1 3 50,40"},
      {-WHEEL_DELTA, VK_CONTROL, "B wheel 2 1 50,40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    g_log.clear();
    KestrinHeadlessMouseMove(250, 150);
    if (c.modifier) KestrinHeadlessKey(c.modifier, TRUE);
    Pump();
    g_log.clear();
    KestrinHeadlessMouseWheel(c.delta);
    Pump();
    if (c.modifier) KestrinHeadlessKey(c.modifier, FALSE);
    Pump();
    std::vector<std::string> got;
    for (const std::string& line : Take())
      if (line.find("wheel") != std::string::npos) got.push_back(line);
    EXPECT_EQ(got, std::vector<std::string>{c.log});
  }
  l.window.EndExecution();
}

TEST_F(ViewInputTest, TabMovesTheTargetAndWraps) {
  InputLayout l;
  l.window.BeginExecution();
  Pump();
  Click(130, 130, VK_LBUTTON, 1000);  // A is the target
  ASSERT_EQ(CMessenger::GetCurrentTarget(), static_cast<CMessenger*>(l.a));
  struct Case {
    bool shift;
    CView* expected;
  };
  // C ignores the mouse but is a tab stop: A, B, C, then around to A.
  const Case cases[] = {{false, l.b}, {false, l.c}, {false, l.a}, {true, l.c}, {true, l.b}};
  for (const Case& c : cases) {
    if (c.shift) KestrinHeadlessKey(VK_SHIFT, TRUE);
    Pump();
    KestrinHeadlessChar(u'\t');
    Pump();
    if (c.shift) KestrinHeadlessKey(VK_SHIFT, FALSE);
    Pump();
    EXPECT_EQ(CMessenger::GetCurrentTarget(), static_cast<CMessenger*>(c.expected));
  }
  // Ctrl+Tab is not the views' Tab.
  KestrinHeadlessKey(VK_CONTROL, TRUE);
  Pump();
  KestrinHeadlessChar(u'\t');
  Pump();
  KestrinHeadlessKey(VK_CONTROL, FALSE);
  Pump();
  EXPECT_EQ(CMessenger::GetCurrentTarget(), static_cast<CMessenger*>(l.b));
  l.window.EndExecution();
}

TEST_F(ViewInputTest, ATrackedDragLeavesTheWindow) {
  InputLayout l;
  l.window.BeginExecution();
  Pump();
  l.a->fTrack = true;
  l.a->fSteps = {[] { KestrinHeadlessMouseMove(140, 130); }, [] { KestrinHeadlessMouseMove(600, 40); },
                 [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); }};
  g_log.clear();
  KestrinHeadlessAdvanceClock(1000);
  KestrinHeadlessMouseMove(130, 130);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  Pump();
  // A's local points, far outside the window for the second move; the
  // release, handled normally after tracking, lies outside every view.
  const std::vector<std::string> expected = {"A target",      "A press 20,20",   "A track begin 7",
                                             "A track 30,20", "A track 490,-70", "A track end"};
  EXPECT_EQ(Take(), expected);
  EXPECT_EQ(CTracker::GetCurrent(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  l.window.EndExecution();
}

}  // namespace
}  // namespace view_input_test
}  // namespace Tarvo
