// A headless document window for control tests: it records the commands
// that reach it, and its pixels can be read back as they were drawn; a
// fixture shows one, with or without the widgets installed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/controls/CWidgetMaker.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/windows/CScroller.h"
#include "framework/windows/CSizeBox.h"
#include "framework/windows/CWindow.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"

namespace Tarvo::test {

inline void PumpWaiting() {
  MSG msg{};
  for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

class CommandWindow : public CWindow {
 public:
  explicit CommandWindow(const CRectL& content = CRectL{100, 100, 500, 400}) : CWindow(Describe(content)) {}
  bool HandleCommand(const CCommandMessage& message) override {
    commands.push_back(message.GetID());
    return true;
  }
  // The colour of a content pixel as the window shows it.
  COLORREF Pixel(int x, int y) const {
    HDC dc = GetDC(GetHandle());
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(GetHandle(), dc);
    return c;
  }
  // How many pixels of row y, from x0 up to x1, have the colour.
  int CountInRow(int y, int x0, int x1, COLORREF colour) const {
    HDC dc = GetDC(GetHandle());
    int n = 0;
    for (int x = x0; x < x1; ++x) n += GetPixel(dc, x, y) == colour ? 1 : 0;
    ReleaseDC(GetHandle(), dc);
    return n;
  }
  std::vector<CObjID> commands;

 private:
  static CWindowDescription Describe(const CRectL& content) {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget | kWin_CanClose | kWin_CanMove;
    d.placement = CWindowPlacement(kWinState_Normal, content);
    return d;
  }
};

// A shown command window, the headless state reset around each test and
// the clock settable.
class ControlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(100000);
    window = std::make_unique<CommandWindow>();
    window->BeginExecution();
    PumpWaiting();
  }
  void TearDown() override {
    window->EndExecution();
    window.reset();
    PumpWaiting();
    KestrinHeadlessReset();
  }
  // Draws what is invalid now, then lets the messages through.
  void Settle() {
    window->UpdateNow();
    PumpWaiting();
  }
  std::unique_ptr<CommandWindow> window;
};

// The same with the widgets' makers installed for the test's length.
class WidgetWindowTest : public ControlWindowTest {
 protected:
  void SetUp() override {
    ControlWindowTest::SetUp();
    InstallWidgets();
  }
  void TearDown() override {
    // The other tests here draw without the widgets.
    CWidgetMaker::Install(nullptr);
    CCustomScrollbarMaker::Install(nullptr);
    CLiveResizerMaker::Install(nullptr);
    ControlWindowTest::TearDown();
  }
};

}  // namespace Tarvo::test
