/*
 * Runs the About window on a headless desktop and checks what it shows and what closes it. Execute
 * keeps the test inside the window's loop, so a test first posts an event to the process; the loop
 * runs it, and it looks at the live window or sends input, leaving its findings in locals that are
 * checked after Execute returns. The fixture sets up one monitor of known size, from which the
 * expected position is worked out.
 */
#include "app/shell/AboutWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

#include "framework/controls/CStaticText.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CProcessEvent.h"
#include "framework/windows/CDesktop.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"

namespace {

namespace fs = std::filesystem;

// The closure is stored by value, but what it captures by reference has to be alive when the loop
// runs it.
class RunEvent : public Tarvo::CProcessEvent {
 public:
  explicit RunEvent(std::function<void()> run) : fRun(std::move(run)) {}
  void Run() override { fRun(); }

 private:
  std::function<void()> fRun;
};

class AboutWindowTest : public ::testing::Test {
 protected:
  // The desktop object is shared, so it is refreshed after the monitor is set. The work area is 40
  // rows shorter than the monitor.
  void SetUp() override {
    KestrinHeadlessReset();
    const RECT monitor{0, 0, 1600, 1000}, work{0, 0, 1600, 960};
    KestrinHeadlessSetMonitors(&monitor, &work, 1);
    Tarvo::CDesktop::Get(true)->Refresh();
  }
  void TearDown() override { KestrinHeadlessReset(); }
  // Runs `step` once the window's loop pumps (it is shown by then).
  void WhenRunning(std::function<void()> step) { process.PostEvent(new RunEvent(std::move(step))); }
  Tarvo::CProcess process;
};

// Copies taken while the window runs, since its version text is gone once it has ended.
struct Shown {
  RECT rect{};
  bool active = false;
  std::string version;
  std::vector<std::uint32_t> pixels;
  bool running = false;
};

Shown Look(kst::AboutWindow& window) {
  Shown shown;
  HWND handle = window.GetHandle();
  GetWindowRect(handle, &shown.rect);
  shown.active = GetActiveWindow() == handle && window.IsViewActive();
  if (window.GetVersionText()) shown.version = window.GetVersionText()->GetText().ToUTF8String();
  const int w = shown.rect.right - shown.rect.left, h = shown.rect.bottom - shown.rect.top;
  MSG msg{};
  // Handles the waiting paints before the surface is copied. The bound of 1000 keeps a window that
  // repaints without end from hanging the test.
  for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&msg);
  shown.pixels.resize(static_cast<size_t>(w) * h);
  KestrinCopyWindowSurface(handle, shown.pixels.data(), w, h, w * 4);
  // Read after the messages were handled, so a window that closed itself on painting would show
  // here.
  shown.running = window.IsRunning() && !window.IsEnding();
  return shown;
}

TEST_F(AboutWindowTest, ShowsActiveAtItsSizeWithThePictureAndTheVersion) {
  kst::AboutWindow window(&process);
  Shown shown;
  WhenRunning([&] {
    shown = Look(window);
    // Posted after Look has finished; this key is what lets Execute return.
    PostMessageW(window.GetHandle(), WM_KEYDOWN, VK_ESCAPE, 0);
  });
  window.Execute();
  // The free width is 1600 - 627 = 973, so the left edge is expected at 973 * 49 / 100 = 476, give
  // or take a pixel.
  EXPECT_EQ(shown.rect.right - shown.rect.left, 627);
  EXPECT_EQ(shown.rect.bottom - shown.rect.top, 455);
  // A negative position is a percentage of the monitor's free room.
  EXPECT_NEAR(shown.rect.left, (1600 - 627) * 49 / 100, 1);
  EXPECT_TRUE(shown.active);
  // Painting it, active, does not close it.
  EXPECT_TRUE(shown.running);
  EXPECT_EQ(shown.version, "Version 1.0.0");
  // Stops the test here on a wrong size, as the indexes below would run past the end.
  ASSERT_EQ(shown.pixels.size(), 627u * 455u);
  // The lens ring of the picture (drawn 14 left and 5 up), and text on it.
  const std::uint32_t ring = shown.pixels[(95 - 5) * 627 + (560 - 14 - 59)] & 0xFFFFFF;
  // The pixel is at row 90, column 487. Its low byte is blue and bits 16 to 23 are red.
  EXPECT_GT(ring & 0xFF, 150u) << std::hex << ring;  // blue
  EXPECT_LT((ring >> 16) & 0xFF, 80u) << std::hex << ring;
  // Looks at rows 95 to 114 and columns 105 to 299, 3900 pixels. The low threshold leaves room for
  // differences in how fonts are drawn.
  int dark = 0;
  for (int y = 455 - 360; y < 455 - 340; ++y)
    for (int x = 105; x < 300; ++x) dark += (shown.pixels[y * 627 + x] & 0xFF) < 100;
  EXPECT_GT(dark, 20);
  // Kept for a person to look at.
  const fs::path png = fs::path(KESTRIN_BINARY_DIR) / "artifacts/app/shell/about-window-headless.png";
  fs::create_directories(png.parent_path());
  // The matrix uses the vector's memory without copying it, so the pixels must outlive the
  // conversion.
  cv::Mat bgrx(455, 627, CV_8UC4, shown.pixels.data());
  cv::Mat bgr;
  cv::cvtColor(bgrx, bgr, cv::COLOR_BGRA2BGR);
  cv::imwrite(png.string(), bgr);
  EXPECT_FALSE(window.IsRunning());
}

TEST_F(AboutWindowTest, AClickAKeyOrAnotherWindowClosesIt) {
  struct Case {
    const char* name;
    std::function<void(kst::AboutWindow&)> act;
  };
  const Case cases[] = {
      {"click",
       [](kst::AboutWindow& w) {
         RECT r;
         GetWindowRect(w.GetHandle(), &r);
         KestrinHeadlessMouseMove(r.left + 300, r.top + 200);
         KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
         KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
       }},
      {"Return", [](kst::AboutWindow&) { KestrinHeadlessKey(VK_RETURN, TRUE), KestrinHeadlessKey(VK_RETURN, FALSE); }},
      {"Escape", [](kst::AboutWindow&) { KestrinHeadlessKey(VK_ESCAPE, TRUE), KestrinHeadlessKey(VK_ESCAPE, FALSE); }},
      {"another window",
       [](kst::AboutWindow& w) {
         HWND other = CreateWindowExW(0, u"STATIC", u"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                      nullptr, nullptr, nullptr);
         // The repaint is asked for after activation has moved, so the About window has a paint to
         // handle while inactive.
         SetActiveWindow(other);
         InvalidateRect(w.GetHandle(), nullptr, FALSE);
       }},
  };
  // A new window for each case; nothing but the case's own action asks it to close.
  for (const Case& c : cases) {
    kst::AboutWindow window(&process);
    bool wasRunning = false;
    WhenRunning([&] {
      wasRunning = window.IsRunning();
      c.act(window);
    });
    window.Execute();
    EXPECT_TRUE(wasRunning) << c.name;
    EXPECT_FALSE(window.IsRunning()) << c.name;
    EXPECT_EQ(window.GetVersionText(), nullptr) << c.name;
  }
}

}  // namespace
