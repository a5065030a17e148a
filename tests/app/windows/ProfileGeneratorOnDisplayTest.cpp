// The profile-generator pane in a framed window on a display (a virtual X
// server with openbox) while a run posts its progress, kept as a picture
// among the build's artifacts/x11. Runs as the "x11" test app_windows_x11;
// elsewhere it is skipped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "app/windows/ProfileGenerator.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CStaticText.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/process/CProcess.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CWindow.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/support/RunProgram.h"
#include "tests/x11/X11Programs.h"

namespace kst {
namespace profile_generator_on_display_test {
namespace {

// The test thread plays the user, while the run's work is a lambda that parks on a condition
// variable, so the pane stands still in mid-run while its picture is taken. Only then is the
// worker let go and the run stopped.
TEST(ProfileGeneratorOnDisplay, ThePaneWhileARunPostsProgress) {
  if (!getenv("KESTRIN_APP_X11_TEST")) GTEST_SKIP() << "runs under Xvfb as app_windows_x11";
  ASSERT_FALSE(KestrinIsHeadless());
  kestrin_test::FreshUserFolders user;
  Tarvo::CProcess process;
  Application application;
  application.SetProject(WorkProjectManager::Get().NewProject());
  auto* profile = new ParentNode(Tarvo::CString("profile"), ParentNode::kGroup, ExifData());
  application.GetImageSetTree()->GetRoot()->AddChild(profile);
  profile->Setting.CameraName = Tarvo::CString("Canon EOS 5D Mark II");
  profile->Setting.LensName = Tarvo::CString("EF 24-70mm f/2.8L USM");
  // A ticked profile has its camera and lens names checked when a run starts, so both are filled
  // in above; an empty one would raise an alert and no run would begin.
  ParentNode::SetTickState(profile, ParentNode::kTicked, false);
  WorkProjectManager::Get().ProfileAuthor = Tarvo::CString("Ilse Marrow");
  WorkProjectManager::Get().ProfileAuthorEmail = Tarvo::CString("example.org");

  Tarvo::CWindowDescription d;
  d.kind = Tarvo::kWin_Document;
  d.features = Tarvo::kWin_CanTarget | Tarvo::kWin_CanClose | Tarvo::kWin_CanMove;
  d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, Tarvo::CRectL{40, 80, 1040, 200});
  Tarvo::CWindow window(d);
  static const std::string layout =
      kestrin_test::Slurp(std::string(KESTRIN_TEST_DATA) + "/app/windows/GeneratorWindow.ulvo");
  ASSERT_NE(Tarvo::LoadPaneLayout(Tarvo::CLayoutSource::Text(layout.c_str()), &window), nullptr);
  auto* pane =
      dynamic_cast<ProfileGenerator*>(window.FindSubViewByID(Tarvo::CObjID("Project/GenerateProfilePane"), true));
  ASSERT_NE(pane, nullptr);
  window.BeginExecution();
  // The title has to be set before the next step, which finds the window by it.
  window.SetTitle(Tarvo::CString("Kestrin profile generator"));
  ASSERT_TRUE(x11_test::ActivateByTitle("Kestrin profile generator", window.GetHandle()));

  // The run posts a stage and its progress, then waits for the test.
  std::mutex mutex;
  std::condition_variable condition;
  // The worker uses these locals by reference. The checks after the start are all EXPECTs, since a
  // fatal assertion would leave the test while the worker still waits on them.
  bool posted = false, release = false;
  CalibrationTask::Steps steps;
  steps.work = [&](CalibrationTask& task) {
    task.GetPane().PostStatus(ProfileGenerator::kProgress, 0.4, Tarvo::CString("Detecting the grid: IMG_0412.CR2"));
    std::unique_lock lock(mutex);
    // Set only after the status is posted, so once the test sees this flag the pane has something
    // to show.
    posted = true;
    condition.notify_all();
    // One condition carries both signals; the predicate keeps the worker here when a wake-up was
    // meant for the other side.
    condition.wait(lock, [&] { return release; });
  };
  pane->SetCalibrationSteps(steps);
  pane->ToggleGenerate();
  {
    std::unique_lock lock(mutex);
    condition.wait(lock, [&] { return posted; });
  }
  // The poll timer, fired by the program's own loop, shows what was posted.
  x11_test::PumpUntil([&] {
    process.Pump(Tarvo::CProcess::kNeverBlock);
    return pane->GetProgressPrompt()->GetText().IsNotEmpty();
  });
  for (int i = 0; i < 20; ++i) {
    process.Pump(Tarvo::CProcess::kNeverBlock);
    x11_test::PumpFor(15);
  }
  EXPECT_EQ(pane->GetProgressPrompt() ? pane->GetProgressPrompt()->GetText().ToUTF8String() : "",
            "Detecting the grid: IMG_0412.CR2");
  EXPECT_EQ(pane->GetGenerateButton()->GetText().ToUTF8String(), "Stop");
  EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "profile_generator.png"));
  {
    // The release must come before the second toggle: that call waits for the worker to end, and a
    // worker parked on this condition takes no notice of a stop.
    std::lock_guard lock(mutex);
    release = true;
    condition.notify_all();
  }
  // Nothing is pumped between the release and this call, so the finish has not been handed back
  // and the toggle stops the run instead of starting another.
  pane->ToggleGenerate();
  EXPECT_EQ(application.GetMode(), Application::kIdle);
  window.EndExecution();
  x11_test::PumpFor(50);
}

}  // namespace
}  // namespace profile_generator_on_display_test
}  // namespace kst
