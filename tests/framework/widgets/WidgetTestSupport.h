// A shown window for the widget tests with the widgets installed: it
// records the commands and value messages that reach it; clicks and drags
// are injected headless input at client coordinates.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/messaging/CMessage.h"
#include "framework/layout/CLayoutContext.h"
#include "tests/framework/controls/HeadlessControlWindow.h"
#include "tests/framework/windows/ScriptedInput.h"

namespace Tarvo::test {

class RecordingWindow : public CommandWindow {
 public:
  bool HandleValue(const CValueMessage& message) override {
    values.emplace_back(message.GetID(), message.Clone());
    return true;
  }
  ~RecordingWindow() override {
    for (auto& v : values) delete v.second;
  }
  std::vector<std::pair<CObjID, CMessage*>> values;
};

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(100000);
    InstallWidgets();
    BeforeWindow();
    window = std::make_unique<RecordingWindow>();
    window->BeginExecution();
    PumpWaiting();
  }
  void TearDown() override {
    ScriptedInput::Stop();
    window->EndExecution();
    window.reset();
    PumpWaiting();
    CWidgetMaker::Install(nullptr);
    CCustomScrollbarMaker::Install(nullptr);
    CLiveResizerMaker::Install(nullptr);
    KestrinHeadlessReset();
  }
  virtual void BeforeWindow() {}
  CPane* Load(const std::string& text) {
    CPane* pane = LoadPaneLayout(CLayoutSource::Text(text.c_str()), window.get());
    window->UpdateNow();
    PumpWaiting();
    return pane;
  }
  template <class T>
  T* Find(const char* id) const {
    return dynamic_cast<T*>(window->FindSubViewByID(CObjID(id), true));
  }
  // The client point of a view's local point.
  static POINT ScreenOf(const CView* view, CPointL local) {
    view->LocalToPort(local);
    return POINT{local.x, local.y};
  }
  void MoveTo(const CView* view, CPointL local) {
    POINT p = ScreenOf(view, local);
    ClientToScreen(window->GetHandle(), &p);
    KestrinHeadlessMouseMove(p.x, p.y);
  }
  // A press and release at a view's local point, time moved on first so
  // that clicks never pair into double clicks unless asked.
  void Click(const CView* view, CPointL local, bool right = false, int gap = 1000) {
    KestrinHeadlessAdvanceClock(gap);
    MoveTo(view, local);
    KestrinHeadlessMouseButton(right ? VK_RBUTTON : VK_LBUTTON, TRUE);
    KestrinHeadlessMouseButton(right ? VK_RBUTTON : VK_LBUTTON, FALSE);
    PumpWaiting();
  }
  // A press at `from`, moves to each point (local to `view`), a release.
  void Drag(const CView* view, CPointL from, std::vector<CPointL> to, std::vector<ScriptedInput::Step> extra = {}) {
    // The steps play on a thread timer, which needs the clock to run.
    const ULONGLONG now = GetTickCount64() + 1000;
    KestrinHeadlessUseSystemClock();
    std::vector<ScriptedInput::Step> steps = std::move(extra);
    for (const CPointL& p : to) steps.push_back([this, view, p] { MoveTo(view, p); });
    steps.push_back(ScriptedInput::Wait());
    steps.push_back([] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); });
    MoveTo(view, from);
    ScriptedInput::Play(steps);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    PumpWaiting();
    for (int i = 0; i < 200 && !ScriptedInput::Done(); ++i) {
      Sleep(5);
      PumpWaiting();
    }
    EXPECT_TRUE(ScriptedInput::Done());
    KestrinHeadlessSetClock(now + 1000);
  }
  std::unique_ptr<RecordingWindow> window;
};

}  // namespace Tarvo::test
