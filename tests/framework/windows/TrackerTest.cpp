// The tracker loop driven by injected input: a drag that leaves the
// window, refusing hooks, modifier changes and exceptions.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/windows/CTracker.h"

namespace Tarvo {
namespace tracker_test {
namespace {

std::vector<MSG> g_windowMessages;

LRESULT RecordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST)
    g_windowMessages.push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
  return DefWindowProcW(window, message, wParam, lParam);
}

// A tracker without a view whose idle calls play a script of injected
// input, one step per quiet pass, and which records its hooks.
class ScriptedTracker : public CTracker {
 public:
  explicit ScriptedTracker(std::vector<std::function<void()>> script)
      : CTracker(kTracker_Idle, nullptr), fScript(std::move(script)) {}

  bool OnBegin() override {
    fLog.push_back("begin");
    return fBegin;
  }
  void OnStart() override { fLog.push_back("start"); }
  bool OnContinue(bool moved, bool modifiers) override {
    fLog.push_back(std::string("continue ") + (moved ? "m" : "-") + (modifiers ? "k" : "-"));
    fCaptureSeen = GetCapture();
    if (fThrowOnContinue) throw std::runtime_error("hook failed");
    return fContinue;
  }
  bool OnIdle(const CTimeStamp&) override {
    if (fNext < fScript.size()) fScript[fNext++]();
    return true;
  }
  void OnFinish(bool aborted) override { fLog.push_back(aborted ? "finish aborted" : "finish"); }
  void OnEnd() override { fLog.push_back("end"); }

  std::vector<std::function<void()>> fScript;
  size_t fNext = 0;
  std::vector<std::string> fLog;
  bool fBegin = true;
  bool fContinue = true;
  bool fThrowOnContinue = false;
  HWND fCaptureSeen = nullptr;
};

class TrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordProc;
    wc.lpszClassName = u"KestrinTrackerTest";
    RegisterClassW(&wc);
    fWindow = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_TRUE(fWindow);
    g_windowMessages.clear();
  }
  void TearDown() override {
    DestroyWindow(fWindow);
    KestrinHeadlessReset();
  }
  // Presses the primary button at a screen point and takes the press.
  CInputSample Press(int x, int y) {
    KestrinHeadlessMouseMove(x, y);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    g_windowMessages.clear();
    return CInputSample(CPointL{x, y}, CKeyModifiers(), CTimeStamp::Now(), PrimaryButtonID(), MouseDownID());
  }
  HWND fWindow = nullptr;
};

TEST_F(TrackerTest, DragOutsideTheWindowIsTrackedUnderCapture) {
  const CInputSample start = Press(150, 150);
  ScriptedTracker tracker({[] { KestrinHeadlessMouseMove(160, 150); },
                           [] { KestrinHeadlessMouseMove(600, 500); },  // far outside the window
                           [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); }});
  tracker.Track(start);
  EXPECT_EQ(tracker.fLog, (std::vector<std::string>{"start", "begin", "continue m-", "continue m-", "finish", "end"}));
  EXPECT_EQ(tracker.fCaptureSeen, fWindow);
  EXPECT_EQ(tracker.GetCurrentState().position, (CPointL{600, 500}));
  EXPECT_TRUE(tracker.EndedNaturally());
  EXPECT_FALSE(tracker.IsTracking());
  EXPECT_EQ(CTracker::GetCurrent(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  // The captured window got the move outside it in its own coordinates.
  ASSERT_FALSE(g_windowMessages.empty());
  EXPECT_EQ(g_windowMessages.back().message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(g_windowMessages.back().lParam, MAKELPARAM(500, 400));
  // The release is left for the window after tracking.
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_LBUTTONUP));
}

TEST_F(TrackerTest, RefusingHooksAndModifierChanges) {
  struct Case {
    const char* name;
    bool begin;
    bool proceed;
    std::vector<std::function<void()>> script;
    std::vector<std::string> log;
    bool natural;
  };
  const std::vector<Case> cases = {
      {"begin refused", false, true, {}, {"start", "begin", "end"}, false},
      {"continue refused",
       true,
       false,
       {[] { KestrinHeadlessMouseMove(170, 150); }, [] { KestrinHeadlessMouseMove(180, 150); }},
       {"start", "begin", "continue m-", "finish", "end"},
       false},
      {"modifier without moving",
       true,
       true,
       {[] { KestrinHeadlessKey(VK_SHIFT, TRUE); }, [] { KestrinHeadlessKey(VK_SHIFT, FALSE); },
        [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); }},
       {"start", "begin", "continue -k", "continue -k", "finish", "end"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CInputSample start = Press(150, 150);
    ScriptedTracker tracker(c.script);
    tracker.fBegin = c.begin;
    tracker.fContinue = c.proceed;
    tracker.Track(start);
    EXPECT_EQ(tracker.fLog, c.log);
    EXPECT_EQ(tracker.EndedNaturally(), c.natural);
    if (!c.begin) {
      EXPECT_EQ(tracker.fCaptureSeen, nullptr);
    }
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

TEST_F(TrackerTest, AnExceptionAbortsAndIsPassedOn) {
  const CInputSample start = Press(150, 150);
  ScriptedTracker tracker({[] { KestrinHeadlessMouseMove(155, 150); }});
  tracker.fThrowOnContinue = true;
  EXPECT_THROW(tracker.Track(start), std::runtime_error);
  EXPECT_EQ(tracker.fLog, (std::vector<std::string>{"start", "begin", "continue m-", "finish aborted", "end"}));
  EXPECT_TRUE(tracker.WasAborted());
  EXPECT_FALSE(tracker.EndedNaturally());
  EXPECT_EQ(CTracker::GetCurrent(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
}

}  // namespace
}  // namespace tracker_test
}  // namespace Tarvo
