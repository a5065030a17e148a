// The progress dialog under the settable clock: hidden until its delay has
// passed, the bar it fills, the room a hidden Cancel leaves, Cancel and
// Escape only setting the flag, events pumped at most every 0.25 s, and
// the owner kept out of reach while it runs.
#include <gtest/gtest.h>

#include <functional>

#include "HeadlessControlWindow.h"
#include "platform/WinUserControls.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CMenu.h"
#include "framework/controls/CProgressBar.h"
#include "framework/controls/CProgressDialog.h"
#include "framework/controls/CStaticText.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CProcessEvent.h"
#include "framework/controls/CWidgetMaker.h"
#include "framework/widgets/CSystemProgress.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/windows/CScroller.h"
#include "framework/windows/CSizeBox.h"

namespace Tarvo {
namespace {

using test::WidgetWindowTest;

class CountEvent : public CProcessEvent {
 public:
  explicit CountEvent(int& count) : fCount(count) {}
  void Run() override { ++fCount; }

 private:
  int& fCount;
};

class ProgressDialogTest : public WidgetWindowTest {
 protected:
  CProcess process;
};

TEST_F(ProgressDialogTest, StaysHiddenUntilItsDelayHasPassed) {
  CProgressDialog dialog(window.get(), CString("Converting"), CString("Lens 1 of 3"), 2.0, false, true);
  KestrinHeadlessAdvanceClock(1000);
  dialog.SetProgress(0.25);
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_EQ(dialog.GetProgressBar(), nullptr);
  KestrinHeadlessAdvanceClock(999);
  dialog.SetProgress(1, 3);
  EXPECT_FALSE(dialog.IsRunning());
  KestrinHeadlessAdvanceClock(1);
  dialog.SetProgress(2, 4);
  ASSERT_TRUE(dialog.IsRunning());
  ASSERT_NE(dialog.GetProgressBar(), nullptr);
  EXPECT_TRUE(IsWindowVisible(dialog.GetHandle()));
  EXPECT_EQ(dialog.GetProgressBar()->GetValue(), 0.5);
  // The widgets' drawn bar shows it.
  EXPECT_NE(dynamic_cast<CSystemProgress*>(dialog.GetProgressBar()), nullptr);
  CString title;
  dialog.GetTitle(title);
  EXPECT_EQ(title.ToUTF8String(), "Converting");
  ASSERT_NE(dialog.GetMessageText(), nullptr);
  EXPECT_EQ(dialog.GetMessageText()->GetText().ToUTF8String(), "Lens 1 of 3");
  // A total of nothing fills the bar.
  dialog.SetProgress(3, 0);
  EXPECT_EQ(dialog.GetProgressBar()->GetValue(), 1.0);
  dialog.ResetProgress();
  EXPECT_EQ(dialog.GetProgressBar()->GetValue(), 0.0);
  dialog.SetComplete();
  EXPECT_EQ(dialog.GetProgressBar()->GetValue(), 1.0);
  dialog.SetMessage(CString("Lens 2 of 3"), true);
  EXPECT_EQ(dialog.GetMessageText()->GetText().ToUTF8String(), "Lens 2 of 3");
  dialog.EndProgress();
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_EQ(dialog.GetProgressBar(), nullptr);
}

TEST_F(ProgressDialogTest, AHiddenCancelLeavesTheBarTheWholeWidth) {
  CProgressDialog dialog(window.get(), CString(), CString("Working"), 0.0, true, false);
  dialog.SetProgress(0.5);
  ASSERT_TRUE(dialog.IsRunning());
  // An empty title leaves the window's own.
  CString title;
  dialog.GetTitle(title);
  EXPECT_EQ(title.ToUTF8String(), "");
  const CRectL b = dialog.GetBounds();
  CProgressBar* bar = dialog.GetProgressBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetFrameInSuper(), (CRectL{b.left + 13, b.bottom - 30, b.right - 13, b.bottom - 16}));
  ASSERT_NE(dialog.GetCancelPushButton(), nullptr);
  EXPECT_FALSE(dialog.GetCancelPushButton()->IsVisible());
  dialog.SetCancelShown(true);
  EXPECT_EQ(bar->GetFrameInSuper().right, b.right - 126);
  EXPECT_TRUE(dialog.GetCancelPushButton()->IsVisible());
  EXPECT_EQ(dialog.GetCancelPushButton()->GetFrameInSuper(),
            (CRectL{b.right - 113, b.bottom - 33, b.right - 13, b.bottom - 13}));
}

TEST_F(ProgressDialogTest, CancelAndEscapeOnlySetTheFlag) {
  const std::function<void(CProgressDialog&)> presses[] = {
      [](CProgressDialog& d) { d.GetCancelPushButton()->Press(); },
      [](CProgressDialog& d) {
        SetForegroundWindow(d.GetHandle());
        SetFocus(d.GetHandle());
        KestrinHeadlessKey(VK_ESCAPE, TRUE);
        KestrinHeadlessKey(VK_ESCAPE, FALSE);
        test::PumpWaiting();
      },
  };
  for (const auto& press : presses) {
    CProgressDialog dialog(window.get(), CString("Reducing"), CString("Profile 1"), 0.0, false, true);
    dialog.SetProgress(0.1);
    ASSERT_TRUE(dialog.IsRunning());
    EXPECT_FALSE(dialog.IsCancelled());
    press(dialog);
    EXPECT_TRUE(dialog.IsCancelled());
    EXPECT_TRUE(dialog.IsRunning());
    EXPECT_TRUE(IsWindowVisible(dialog.GetHandle()));
    KestrinHeadlessAdvanceClock(300);
    EXPECT_FALSE(dialog.ProcessEvents(0));
  }
}

TEST_F(ProgressDialogTest, EventsArePumpedAtMostEveryQuarterSecond) {
  CProgressDialog dialog(window.get(), CString(), CString("Working"), 0.0, false, true);
  int ran = 0;
  // Not running yet: nothing is pumped.
  process.PostEvent(new CountEvent(ran));
  KestrinHeadlessAdvanceClock(300);
  EXPECT_TRUE(dialog.ProcessEvents(0));
  EXPECT_EQ(ran, 0);
  dialog.BeginProgress();
  ASSERT_TRUE(dialog.IsRunning());
  EXPECT_TRUE(dialog.ProcessEvents(0));
  EXPECT_EQ(ran, 1);
  process.PostEvent(new CountEvent(ran));
  process.PostEvent(new CountEvent(ran));
  KestrinHeadlessAdvanceClock(250);  // a quarter of a second is not more
  EXPECT_TRUE(dialog.ProcessEvents(0));
  EXPECT_EQ(ran, 1);
  KestrinHeadlessAdvanceClock(1);
  EXPECT_TRUE(dialog.ProcessEvents(0));
  EXPECT_EQ(ran, 3);
}

// A batch command pumping events must not let a second command in: the
// owner is disabled, and commands and menu items other than Cancel (and
// the application menu) are refused while the dialog runs.
TEST_F(ProgressDialogTest, WhileRunningTheOwnerIsDisabledAndOtherCommandsRefused) {
  CProgressDialog dialog(window.get(), CString(), CString("Updating"), 0.0, false, true);
  dialog.SetProgress(0.0);
  ASSERT_TRUE(dialog.IsRunning());
  EXPECT_FALSE(IsWindowEnabled(window->GetHandle()));

  window->commands.clear();
  EXPECT_TRUE(dialog.DispatchCommand(CCommandMessage(nullptr, CObjID("t/convert"))));
  EXPECT_TRUE(window->commands.empty());
  EXPECT_FALSE(dialog.IsCancelled());

  CMenu menu(CObjID::FromNumber(16001), 0);
  const CObjID convertID = CObjID::FromNumber(0x8010);
  auto* convert = new CCommandItem(&menu, u"Convert", {}, convertID, 0);
  auto* about = new CCommandItem(&menu, u"About", {}, CObjID::FromNumber(0x8011), 0);
  EXPECT_TRUE(dialog.DispatchMenu(CMenuMessage(convertID, convert, &menu, 0, false)));
  EXPECT_FALSE(convert->IsEnabled());
  // The application menu stays usable.
  EXPECT_TRUE(dialog.DispatchMenu(CMenuMessage(CObjID("tarvo/menu/apple"), about, &menu, 1, false)));
  EXPECT_TRUE(about->IsEnabled());

  dialog.EndProgress();
  EXPECT_TRUE(IsWindowEnabled(window->GetHandle()));
  EXPECT_TRUE(dialog.DispatchCommand(CCommandMessage(nullptr, CObjID("t/convert"))));
  ASSERT_EQ(window->commands.size(), 1u);
}

}  // namespace
}  // namespace Tarvo
