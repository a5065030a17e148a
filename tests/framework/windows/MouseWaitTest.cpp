// The mouse wait tells a click from a drag or a long press.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/windows/CMouseWait.h"
#include "platform/WinUser.h"

namespace Tarvo {
namespace {

// A wait whose quiet passes play a script of injected input; the clock
// moves 100 ms per quiet pass so a delay can pass.
class ScriptedWait : public CMouseWait {
 public:
  explicit ScriptedWait(std::vector<std::function<void()>> script) : CMouseWait(nullptr), fScript(std::move(script)) {}
  // The base class judges the input first. A pass that reports a change injects nothing, so one
  // scripted step is taken in before the next is played. Once the script runs out, quiet passes
  // still move the clock.
  bool TrackMove(const CInputState& state) override {
    const bool changed = CMouseWait::TrackMove(state);
    if (!changed) {
      if (fNext < fScript.size()) fScript[fNext++]();
      KestrinHeadlessAdvanceClock(100);
    }
    return changed;
  }
  std::vector<std::function<void()>> fScript;
  // Index of the next step to play, and so also the number of steps already played.
  size_t fNext = 0;
};

class MouseWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(5000);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"KestrinMouseWaitTest";
    RegisterClassW(&wc);
    fWindow = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr,
                              nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(fWindow);
    KestrinHeadlessReset();
  }
  // Presses inside the 300 x 300 window and empties the queue, so the press message is not left
  // for the wait to meet. The returned sample carries the same point and the current clock time as
  // the start to measure from.
  CInputSample Press() {
    KestrinHeadlessMouseMove(100, 100);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return CInputSample(CPointL{100, 100}, CKeyModifiers(), CTimeStamp::Now(), PrimaryButtonID(), MouseDownID());
  }
  HWND fWindow = nullptr;
};

TEST_F(MouseWaitTest, DistanceAndDelayThresholds) {
  auto move = [](int x, int y) { return [x, y] { KestrinHeadlessMouseMove(x, y); }; };
  auto release = [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); };
  struct Case {
    const char* name;
    std::vector<std::function<void()>> script;
    int kind;  // 0 distance (5, 5), 1 delay 0.5 s, 2 distance (0, 5)
    bool crossed;
  };
  // Distance is judged per axis and reaching the limit counts: 105 - 100 = 5 crosses, while (4, 4)
  // does not, though its diagonal is about 5.7. For the delay, six empty steps at 100 ms each make
  // 600 ms, past the 0.5 s limit before the seventh step would release.
  const std::vector<Case> cases = {
      {"5 px across", {move(105, 100), release}, 0, true},
      {"4 px each way, then released", {move(104, 104), release}, 0, false},
      {"a zero component answers at once", {release}, 2, true},
      {"held still for the delay", {[] {}, [] {}, [] {}, [] {}, [] {}, [] {}, release}, 1, true},
      {"released before the delay", {release}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CInputSample start = Press();
    ScriptedWait wait(c.script);
    bool crossed = false;
    switch (c.kind) {
      case 0: crossed = wait.WaitFor(start, CPointL{5, 5}); break;
      case 1: crossed = wait.WaitFor(start, CTimeStamp(0.5)); break;
      default: crossed = wait.WaitFor(start, CPointL{0, 5}); break;
    }
    EXPECT_EQ(crossed, c.crossed);
    if (c.kind == 2) {
      EXPECT_EQ(wait.fNext, 0u);  // it never tracked
    }
    // A wait that crossed its threshold can return before its scripted release is played, so the
    // button is let go here and the queue emptied before the next case presses again.
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

}  // namespace
}  // namespace Tarvo
