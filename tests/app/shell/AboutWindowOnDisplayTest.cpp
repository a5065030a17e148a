// The About window on a display (a virtual X server with openbox), where
// the window manager activates a new window only after it is shown: the
// window stays open until the user clicks it or presses Return or Escape
// (the popup takes the keyboard itself), and is kept as a picture among
// the build's artifacts/x11. Runs as the "x11" test app_shell_x11;
// elsewhere it is skipped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <utility>

#include "app/shell/AboutWindow.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CProcessEvent.h"
#include "tests/x11/X11Programs.h"

namespace about_window_on_display_test {

namespace {

class StepEvent : public Tarvo::CProcessEvent {
 public:
  explicit StepEvent(std::function<void()> run) : fRun(std::move(run)) {}
  void Run() override { fRun(); }

 private:
  std::function<void()> fRun;
};

TEST(AboutWindowOnDisplay, StaysOpenUntilClickedAndIsPictured) {
  if (!getenv("KESTRIN_APP_X11_TEST")) GTEST_SKIP() << "runs under Xvfb as app_shell_x11";
  ASSERT_FALSE(KestrinIsHeadless());
  Tarvo::CProcess process;
  kst::AboutWindow window(&process);
  bool openAfterShown = false, pictured = false, clicked = false;
  process.PostEvent(new StepEvent([&] {
    // Long enough for the manager to map and activate windows and for
    // every paint to have run.
    x11_test::PumpFor(600);
    openAfterShown = window.IsRunning() && !window.IsEnding();
    pictured = x11_test::WriteFramedWindowPng(window.GetHandle(), "about_window.png");
    RECT r{};
    GetWindowRect(window.GetHandle(), &r);
    clicked = x11_test::ClickAt(r.left + 300, r.top + 250);
    x11_test::PumpUntil([&] { return window.IsEnding(); });
  }));
  window.Execute();
  EXPECT_TRUE(openAfterShown);
  EXPECT_TRUE(pictured);
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(window.IsRunning());
}

TEST(AboutWindowOnDisplay, ReturnOrEscapeTypedOnTheKeyboardClosesIt) {
  if (!getenv("KESTRIN_APP_X11_TEST")) GTEST_SKIP() << "runs under Xvfb as app_shell_x11";
  for (const char* key : {"Return", "Escape"}) {
    Tarvo::CProcess process;
    kst::AboutWindow window(&process);
    bool focused = false, openBeforeKey = false, typed = false, ended = false;
    process.PostEvent(new StepEvent([&] {
      focused = x11_test::PumpUntilKeyboardIn(window.GetHandle());
      openBeforeKey = window.IsRunning() && !window.IsEnding();
      // Typed into whatever window has the keyboard, as a user's key is.
      typed = x11_test::Xdotool({"key", key});
      ended = x11_test::PumpUntil([&] { return window.IsEnding(); }, 5);
      if (!ended) window.RequestEnd(true);
    }));
    window.Execute();
    EXPECT_TRUE(focused) << key;
    EXPECT_TRUE(openBeforeKey) << key;
    EXPECT_TRUE(typed) << key;
    EXPECT_TRUE(ended) << key;
    EXPECT_FALSE(window.IsRunning()) << key;
  }
}

}  // namespace

}  // namespace about_window_on_display_test
