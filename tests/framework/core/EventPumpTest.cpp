#include <gtest/gtest.h>

#include <stdexcept>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/process/CIdler.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CPumpTracker.h"
#include "framework/core/process/CTimer.h"
#include "platform/WinKernel.h"
#include "platform/WinUser.h"
#include "tests/framework/core/ProcessTestSupport.h"

namespace Tarvo {
namespace {

using test::FunctionEvent;
using EventPumpTest = test::ProcessTest;

// A window whose procedure records what it is handed and throws on demand.
std::vector<UINT> gHandled;
LRESULT CALLBACK_TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 7) throw std::runtime_error("handler failed");
  if (message >= WM_USER) gHandled.push_back(message);
  return DefWindowProcW(window, message, wParam, lParam);
}

class TestWindow {
 public:
  TestWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = CALLBACK_TestProc;
    wc.lpszClassName = u"KestrinPumpTestClass";
    wc.hInstance = GetModuleHandleW(nullptr);
    RegisterClassW(&wc);
    fWindow = CreateWindowExW(0, u"KestrinPumpTestClass", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    gHandled.clear();
  }
  ~TestWindow() {
    DestroyWindow(fWindow);
    UnregisterClassW(u"KestrinPumpTestClass", GetModuleHandleW(nullptr));
  }
  HWND Get() const { return fWindow; }

 private:
  HWND fWindow = nullptr;
};

// A process that records the hooks the pump calls and can refuse messages.
class HookedProcess : public CProcess {
 public:
  void TrackMouse(const CInputState& input) override { tracked.push_back(POINT{input.position.x, input.position.y}); }
  void EndHover() override { ++hoverEnds; }
  bool PreTranslateMessage(MSG& message) override { return message.message != WM_USER + 1; }
  bool FilterKeyCommand(MSG& message) override { return message.message == WM_USER + 2; }

  std::vector<POINT> tracked;
  int hoverEnds = 0;
};

TEST_F(EventPumpTest, OneUnitOfWorkPerPass) {
  HookedProcess process;
  TestWindow window;
  std::string trace;
  process.PostEvent(new FunctionEvent([&] { trace += 'e'; }));
  PostMessageW(window.Get(), WM_USER + 3, 0, 0);
  // The event (not older than the message) first, then the message.
  EXPECT_TRUE(process.Pump(CProcess::kNeverBlock));
  EXPECT_EQ(trace, "e");
  EXPECT_TRUE(gHandled.empty());
  EXPECT_TRUE(process.Pump(CProcess::kNeverBlock));
  EXPECT_EQ(gHandled, std::vector<UINT>{WM_USER + 3});
  MSG current{};
  process.GetCurrentMessage(current);
  EXPECT_EQ(current.message, static_cast<UINT>(WM_USER + 3));

  // Refused by the pre-translation or taken as a key command: not
  // dispatched, and the pass is not idle.
  PostMessageW(window.Get(), WM_USER + 1, 0, 0);
  PostMessageW(window.Get(), WM_USER + 2, 0, 0);
  EXPECT_TRUE(process.Pump(CProcess::kNeverBlock));
  EXPECT_TRUE(process.Pump(CProcess::kNeverBlock));
  EXPECT_EQ(gHandled.size(), 1u);

  // Without option 4 the hover is tracked, with it the hover ends.
  EXPECT_FALSE(process.tracked.empty());
  process.Pump(CProcess::kNeverBlock | CProcess::kNoMouseTracking);
  EXPECT_EQ(process.hoverEnds, 1);
}

TEST_F(EventPumpTest, IdlePassWithoutBlocking) {
  KestrinHeadlessSetClock(5'000);
  CProcess process;
  std::string trace;
  struct Once : CIdler {
    std::string* trace;
    bool DoIdle() override {
      *trace += 'i';
      return false;
    }
  } idler;
  idler.trace = &trace;
  idler.Start(false);
  CTimer timer(
      CTimeStamp(0.0), [](CTimer*, CTimeStamp, CTimeStamp, void* d) { *static_cast<std::string*>(d) += 't'; }, &trace);
  timer.Start();
  // Nothing waits: an idle pass (one idle task, then the due timers)
  // answers false at once.
  EXPECT_FALSE(process.Pump(CProcess::kNeverBlock));
  EXPECT_EQ(trace, "it");
  // With option 2 no idle task runs.
  idler.Start(false);
  EXPECT_FALSE(process.Pump(CProcess::kNeverBlock | CProcess::kNoIdle));
  EXPECT_EQ(trace, "itt");
  idler.Stop();
}

TEST_F(EventPumpTest, QuitMessageIsIgnored) {
  CProcess process;
  PostQuitMessage(3);
  EXPECT_FALSE(process.Pump(CProcess::kNeverBlock));
  EXPECT_FALSE(process.IsEnding());
  EXPECT_FALSE(process.Pump(CProcess::kNeverBlock));
}

TEST_F(EventPumpTest, HandlerErrorsAreReportedAndPumpingGoesOn) {
  CProcess process;
  TestWindow window;
  PostMessageW(window.Get(), WM_USER + 7, 0, 0);
  PostMessageW(window.Get(), WM_USER + 8, 0, 0);
  EXPECT_TRUE(process.Pump(CProcess::kNeverBlock));
  const auto boxes = GetHeadlessDesktopHost().GetBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.ToUTF8String().find("could not be completed"), std::string::npos);
  EXPECT_TRUE(process.Pump(CProcess::kNeverBlock));
  EXPECT_EQ(gHandled, std::vector<UINT>{WM_USER + 8});
}

// A timer bound to a window is fired by the system's timer procedure, not
// by the pump's idle pass; errors in its callback are reported.
TEST_F(EventPumpTest, WindowTimersFireThroughTheTimerProcedure) {
  KestrinHeadlessSetClock(70'000);
  CProcess process;
  TestWindow window;
  // Here a "window" is just the place its native handle is kept.
  HWND handle = window.Get();
  SetTimerWindowHandleGetter([](const CWindow* w) { return *reinterpret_cast<const HWND*>(w); });
  int fired = 0;
  CTimer timer(
      CTimeStamp(0.05),
      [](CTimer*, CTimeStamp, CTimeStamp, void* data) {
        if (++*static_cast<int*>(data) == 2) throw std::runtime_error("callback failed");
      },
      &fired, reinterpret_cast<CWindow*>(&handle));
  timer.Start();
  EXPECT_TRUE(timer.IsNative());
  KestrinHeadlessAdvanceClock(60);
  FireDueTimers(CTimeStamp::Now());  // not the pump's to fire
  EXPECT_EQ(fired, 0);
  process.Pump(CProcess::kNeverBlock);
  EXPECT_EQ(fired, 1);
  KestrinHeadlessAdvanceClock(60);
  // The heartbeat's own WM_TIMER may come first.
  for (int i = 0; i < 4 && fired < 2; ++i) process.Pump(CProcess::kNeverBlock);
  EXPECT_EQ(fired, 2);
  EXPECT_EQ(GetHeadlessDesktopHost().GetBoxes().size(), 1u);
  EXPECT_TRUE(timer.IsRunning());
  timer.Stop();
  EXPECT_FALSE(timer.IsNative());
  SetTimerWindowHandleGetter(nullptr);
}

class ButtonTracker : public CPumpTracker {
 public:
  CObjID GetButton() const override { return CObjID("Tarvo/MouseButton/Primary"); }
  bool IsTracking() const override { return tracking; }
  bool TrackStep(const CInputState& input) override {
    points.push_back(POINT{input.position.x, input.position.y});
    return false;
  }
  void StopTracking() override { tracking = false; }

  bool tracking = true;
  std::vector<POINT> points;
};

std::vector<UINT> gInput;
LRESULT InputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_MOUSEMOVE || message == WM_LBUTTONUP) gInput.push_back(message);
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(EventPumpTest, TrackingPumpFollowsTheButton) {
  KestrinHeadlessSetClock(30'000);
  CProcess process;
  WNDCLASSW wc{};
  wc.lpfnWndProc = InputProc;
  wc.lpszClassName = u"KestrinTrackTestClass";
  wc.hInstance = GetModuleHandleW(nullptr);
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, u"KestrinTrackTestClass", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(window);
  SetFocus(window);
  ButtonTracker tracker;

  // The button is up: tracking stops at once.
  EXPECT_TRUE(process.TrackPump(tracker));
  EXPECT_FALSE(tracker.tracking);

  KestrinHeadlessMouseMove(10, 10);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
  MSG drop{};
  while (PeekMessageW(&drop, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&drop);
  gInput.clear();
  tracker.tracking = true;

  // A key pressed before the pending mouse move is handled first.
  KestrinHeadlessKey('A', TRUE);
  KestrinHeadlessAdvanceClock(5);
  KestrinHeadlessMouseMove(20, 20);
  // (the key's character message, when there is one, is keyboard input
  // of the same moment and also goes first)
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(process.TrackPump(tracker));
  EXPECT_EQ(gInput, (std::vector<UINT>{WM_KEYDOWN, WM_MOUSEMOVE}));
  ASSERT_FALSE(tracker.points.empty());
  EXPECT_EQ(tracker.points.back().x, 20);
  KestrinHeadlessKey('A', FALSE);
  while (PeekMessageW(&drop, nullptr, 0, 0, PM_REMOVE)) {
  }

  // The release ends tracking in the pass that sees it, before it is taken.
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
  KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);  // still held as far as the state goes
  while (PeekMessageW(&drop, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) {
  }
  EXPECT_TRUE(process.TrackPump(tracker));
  EXPECT_FALSE(tracker.tracking);
  EXPECT_TRUE(PeekMessageW(&drop, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE));

  // Nothing waiting: an idle pass.
  while (PeekMessageW(&drop, nullptr, 0, 0, PM_REMOVE)) {
  }
  tracker.tracking = true;
  EXPECT_FALSE(process.TrackPump(tracker));
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
  DestroyWindow(window);
  UnregisterClassW(u"KestrinTrackTestClass", GetModuleHandleW(nullptr));
}

// A thread posting to a UI thread that waits in its message wait wakes it
// at once, not only at the next heartbeat.
TEST_F(EventPumpTest, PostFromAnotherThreadWakesTheWait) {
  CProcess process;
  process.GetHeartbeat().Stop();
  CTimer safety(CTimeStamp(2.0));  // bounds the wait should the wake fail
  safety.Start();
  bool ran = false;
  const auto start = std::chrono::steady_clock::now();
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    process.PostEvent(new FunctionEvent([&] { ran = true; }));
  });
  for (int i = 0; i < 5 && !ran; ++i) process.Pump(CProcess::kNoIdle);
  poster.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace Tarvo
