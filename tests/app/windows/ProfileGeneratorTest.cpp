/*
 * Drives the profile-generator pane without a display, with a real worker thread behind it, and
 * checks what the user would see at each stage of a run. A test hands its work to the pane, parks
 * the worker at numbered points, and calls PollStatus itself where the program would use a timer.
 * When the work is done, the finish still has to be handed back on the test's thread, and one more
 * poll then shows the pane idle. Message boxes and file dialogs are recorded instead of shown, and
 * reading the records empties them, so each check sees only what came since the last one.
 */
#include "app/windows/ProfileGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/BrowserWindowView.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "dng/foundation/dng_exception.h"
#include "framework/controls/CButtonControls.h"
#include "framework/controls/CProgressBar.h"
#include "framework/controls/CStaticText.h"
#include "framework/controls/CTextPanes.h"
#include "framework/core/process/CProcess.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CWindow.h"
#include "raw/pipe/wz_thread.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/app/windows/DialogTestFolder.h"
#include "tests/support/RunProgram.h"

namespace kst {
namespace {

// Hand-offs between the test (the UI thread) and a run's work: the worker
// stops at each numbered point until the test lets it go on.
class Steps {
 public:
  // Worker: reached point n; waits until released.
  void Reach(int n) {
    std::unique_lock lock(fMutex);
    // Both sides compare with >=, so points count up from 1. For example, Reach(2) publishes 2 and
    // blocks while fReleased is 1; Release(2) lets it through, and would also let through a worker
    // still at point 1.
    fReached = n;
    fCondition.notify_all();
    fCondition.wait(lock, [&] { return fReleased >= n; });
  }
  // Test: waits until the worker stands at point n. A worker that never
  // gets there fails the test and is let go, so that nothing hangs.
  void WaitFor(int n) {
    std::unique_lock lock(fMutex);
    if (fCondition.wait_for(lock, std::chrono::seconds(20), [&] { return fReached >= n; })) return;
    ADD_FAILURE() << "the worker did not reach point " << n;
    // Higher than the points used in these tests, so it satisfies the wait the worker is in,
    // whichever point that is. The failure recorded above is not fatal, and the test carries on to
    // its own clean-up.
    fReleased = 1000;
    fCondition.notify_all();
  }
  void Release(int n) {
    std::lock_guard lock(fMutex);
    // Assigned, not raised to a maximum, so releases are given in rising order.
    fReleased = n;
    fCondition.notify_all();
  }

 private:
  std::mutex fMutex;
  std::condition_variable fCondition;
  int fReached = 0;
  int fReleased = 0;
};

// Takes the place of the browser window and notes which nodes the pane asks it to select. The list
// grows until a test clears it, and its pointers are only compared.
class RecordingBrowser : public BrowserWindowView {
 public:
  void SelectNode(ParentNode* node) override { selected.push_back(node); }
  bool HasCurrentImageSet() const override { return true; }
  std::vector<ParentNode*> selected;
};

// The window that holds the pane. Its execution lasts exactly as long as the object, so resetting
// the fixture's pointer is how a test closes it for good.
class Host : public Tarvo::CWindow {
 public:
  Host() : CWindow(Describe()) { BeginExecution(); }
  ~Host() override { EndExecution(); }

 private:
  // Static because it supplies the argument of the base constructor, before there is a Host to
  // call it on.
  static Tarvo::CWindowDescription Describe() {
    Tarvo::CWindowDescription d;
    d.kind = Tarvo::kWin_Document;
    d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, Tarvo::CRectL{0, 0, 1000, 140});
    return d;
  }
};

// Gives null both when no view has the ID and when the view found is not a T.
template <class T>
T* Find(Tarvo::CView& view, const char* id) {
  return dynamic_cast<T*>(view.FindSubViewByID(Tarvo::CObjID(id), true));
}

// Builds a new application, window and pane for each test. The pane and button pointers are
// borrowed from the window and are valid only until host_ is reset.
class ProfileGeneratorTest : public test::DialogTestFolder {
 protected:
  void SetUp() override {
    DialogTestFolder::SetUp();
    KestrinHeadlessReset();
    Tarvo::SetDesktopHost(&Tarvo::GetPlatformDesktopHost());
    application_ = std::make_unique<Application>();
    // The pane reaches the browser through this global, so it is set before a run can select a
    // node and cleared in TearDown, before browser_ is destroyed with the fixture.
    SetBrowserWindowView(&browser_);
    host_ = std::make_unique<Host>();
    // Static, so the layout file is read once for all the tests.
    static const std::string layout =
        kestrin_test::Slurp(std::string(KESTRIN_TEST_DATA) + "/app/windows/GeneratorWindow.ulvo");
    // A fatal failure in SetUp skips the test's body, so the tests can use the pane, the button
    // and the progress views without checking them again.
    ASSERT_NE(Tarvo::LoadPaneLayout(Tarvo::CLayoutSource::Text(layout.c_str()), host_.get()), nullptr);
    pane_ = Find<ProfileGenerator>(*host_, "Project/GenerateProfilePane");
    ASSERT_NE(pane_, nullptr);
    button_ = pane_->GetGenerateButton();
    ASSERT_NE(button_, nullptr);
    ASSERT_NE(pane_->GetProgressBar(), nullptr);
    ASSERT_NE(pane_->GetProgressPrompt(), nullptr);
  }
  void TearDown() override {
    // The window goes first, while the application its pane works with still exists. A test may
    // already have reset it, in which case this does nothing.
    host_.reset();
    SetBrowserWindowView(nullptr);
    application_.reset();
    KestrinHeadlessReset();
    DialogTestFolder::TearDown();
  }

  // A project whose one profile carries the given names.
  ParentNode* ProjectWithProfile(const char* camera, const char* lens, int32_t tick = ParentNode::kTicked) {
    // A new project each time, so a second call within one test starts from a tree without the
    // earlier profile.
    application_->SetProject(WorkProjectManager::Get().NewProject());
    ParentNode* root = application_->GetImageSetTree()->GetRoot();
    auto* profile = new ParentNode(Tarvo::CString("profile"), ParentNode::kGroup, ExifData());
    root->AddChild(profile);
    profile->Setting.CameraName = Tarvo::CString(camera);
    profile->Setting.LensName = Tarvo::CString(lens);
    ParentNode::SetTickState(profile, tick, false);
    return profile;
  }

  std::string Label() const { return button_->GetText().ToUTF8String(); }
  std::string Prompt() const { return pane_->GetProgressPrompt()->GetText().ToUTF8String(); }
  // A pane at rest shows three signs at once: the button's label, the application's mode and a
  // hidden bar. Checking all three catches a run that was only partly wound up.
  bool Idle() const {
    return Label() == "Generate Profiles" && application_->GetMode() == Application::kIdle &&
           !pane_->GetProgressBar()->IsVisible();
  }
  // Starts a run of the given work; its finish counts in `finishes_`.
  void Start(std::function<void(CalibrationTask&)> work) {
    // The finish runs when the task is handed back, not when the work ends. It only posts
    // kRunFinished, so the pane does not turn idle until a later poll reads that status.
    CalibrationTask::Steps steps;
    steps.work = std::move(work);
    steps.finish = [this](CalibrationTask& task) {
      ++finishes_;
      task.GetPane().PostStatus(ProfileGenerator::kRunFinished, 0.0, Tarvo::CString());
    };
    pane_->SetCalibrationSteps(std::move(steps));
    // The same call starts and stops, so Start is meant for an idle pane. If the pane refuses the
    // run, the work is not called.
    pane_->ToggleGenerate();
  }
  // Until the run's task is done (bounded: a fault fails, never hangs).
  bool WaitDone() {
    // 2000 rounds of 5 ms allow at least 10 seconds. A pane without a task counts as done, and a
    // true result says only that the work has ended; its finish may still be waiting.
    for (int i = 0; i < 2000; ++i) {
      const auto task = pane_->GetCurrentTask();
      if (!task || task->IsDone()) return true;
      wz_sleep_seconds(0.005);
    }
    return false;
  }

  kestrin_test::FreshUserFolders user_;
  RecordingBrowser browser_;
  std::unique_ptr<Application> application_;
  std::unique_ptr<Host> host_;
  ProfileGenerator* pane_ = nullptr;
  Tarvo::CPushButton* button_ = nullptr;
  // Counts over the whole test and is not reset by Start, so a test with several runs compares it
  // with the running total.
  std::atomic<int> finishes_{0};
};

TEST_F(ProfileGeneratorTest, WithoutProjectOrProfilesNothingHappens) {
  EXPECT_FALSE(pane_->GetProgressBar()->IsVisible());
  // The first toggle has no project and the second a project without profiles. Both are turned
  // down silently, with neither a task nor a message box.
  pane_->ToggleGenerate();
  EXPECT_TRUE(Idle());
  application_->SetProject(WorkProjectManager::Get().NewProject());
  pane_->ToggleGenerate();
  EXPECT_TRUE(Idle());
  EXPECT_EQ(pane_->GetCurrentTask(), nullptr);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProfileGeneratorTest, EmptyNamesAreRefusedWithTheirFieldInFocus) {
  struct Case {
    const char* camera;
    const char* lens;
    int32_t tick;
    const char* alert;  // null: the run starts
    const char* field;
    bool imageSet;  // the profile holds an image set, which is shown
  };
  // The first case leaves both names empty and expects only the camera alert, which shows that the
  // camera is checked first. The second shows that a partly ticked profile is checked as well.
  const Case cases[] = {
      {"", "", ParentNode::kTicked, "Camera name can not be empty.", "Project/Control/EditString/CameraMaker", true},
      {"Canon EOS 5D", "", ParentNode::kPartlyTicked, "Lens name can not be empty.",
       "Project/Control/EditString/LensMaker", false},
      {"", "", ParentNode::kNotTicked, nullptr, nullptr, false},  // an unticked profile is not checked
  };
  for (const Case& c : cases) {
    browser_.selected.clear();
    ParentNode* profile = ProjectWithProfile(c.camera, c.lens, c.tick);
    // The node the browser should be asked to select: the image set if the profile has one,
    // otherwise the profile itself.
    ParentNode* shown = profile;
    if (c.imageSet) {
      shown = new ParentNode(Tarvo::CString("set"), ParentNode::kGroup, ExifData());
      profile->AddChild(shown);
      ParentNode::SetTickState(profile, c.tick, false);
    }
    Start([](CalibrationTask&) {});
    if (c.alert) {
      EXPECT_TRUE(Idle()) << c.alert;
      EXPECT_EQ(Boxes(), std::vector<std::string>{c.alert});
      // The image set, so the Images list keeps showing its photographs.
      EXPECT_EQ(browser_.selected, std::vector<ParentNode*>{shown});
      EXPECT_TRUE(Find<Tarvo::CEditString>(*host_, c.field)->IsViewTarget()) << c.field;
    } else {
      EXPECT_EQ(Label(), "Stop");
      ASSERT_TRUE(WaitDone());
      // The work has ended but its finish was not handed back, so the pane still says Stop. This
      // toggle drops the finish and brings the pane back to rest.
      pane_->ToggleGenerate();
      EXPECT_TRUE(Idle());
      EXPECT_TRUE(Boxes().empty());
    }
  }
}

// The worker posts, then parks at a point; the test waits for that point, polls and compares. Each
// poll therefore meets exactly the posts made up to there, and a later post cannot overwrite one
// before it has been checked.
TEST_F(ProfileGeneratorTest, ARunShowsWhatTheWorkerPostsAndEndsWithItsFinish) {
  ParentNode* profile = ProjectWithProfile("Canon EOS 5D", "EF 50mm");
  Steps steps;
  Start([&](CalibrationTask& task) {
    ProfileGenerator& pane = task.GetPane();
    pane.PostStatus(ProfileGenerator::kStageStarted, 0.0, Tarvo::CString("Detecting the grid"));
    steps.Reach(1);
    // Called on the worker, but the selection reaches the browser only through the poll on the
    // test's thread.
    pane.SetCurrentImage(profile);
    pane.PostStatus(ProfileGenerator::kProgress, 0.5, Tarvo::CString("Image 1 of 2"));
    steps.Reach(2);
    pane.PostStatus(ProfileGenerator::kProgress, 0.9, Tarvo::CString());  // no text: nothing changes
    pane.SetError(Tarvo::CString("Profile failed because of a bad fit."));
    steps.Reach(3);
    // The same words as before, after the first alert was shown. A second box must appear, so a
    // repeated text is not taken for one already dealt with.
    pane.SetError(Tarvo::CString("Profile failed because of a bad fit."));
    steps.Reach(4);
    pane.PostStatus(ProfileGenerator::kFittingStarted, 0.0, Tarvo::CString());
  });
  // These hold as soon as the toggle returns, before the first poll: the mode, the bar and the
  // disabled fields do not depend on what the worker posts.
  EXPECT_EQ(Label(), "Stop");
  EXPECT_EQ(application_->GetMode(), Application::kGenerating);
  EXPECT_TRUE(pane_->GetProgressBar()->IsVisible());
  EXPECT_FALSE(Find<Tarvo::CView>(*host_, "Project/SettingPane")->IsEnabled());
  EXPECT_FALSE(Find<Tarvo::CView>(*host_, "Project/Tool/Ruler")->IsEnabled());
  EXPECT_FALSE(Find<Tarvo::CView>(*host_, "Project/Control/EditString/ProfileAuthor")->IsEnabled());

  steps.WaitFor(1);
  pane_->PollStatus();
  EXPECT_EQ(Prompt(), "Detecting the grid");
  EXPECT_EQ(pane_->GetProgressBar()->GetValue(), 0.0);
  steps.Release(1);
  steps.WaitFor(2);
  pane_->PollStatus();
  EXPECT_EQ(Prompt(), "Image 1 of 2");
  EXPECT_EQ(pane_->GetProgressBar()->GetValue(), 0.5);
  EXPECT_EQ(browser_.selected, std::vector<ParentNode*>{profile});
  steps.Release(2);
  steps.WaitFor(3);
  pane_->PollStatus();
  EXPECT_EQ(Prompt(), "Image 1 of 2");
  // The 0.9 came with an empty text, so it was passed over as a whole and the bar keeps the 0.5 of
  // the post before it.
  EXPECT_EQ(pane_->GetProgressBar()->GetValue(), 0.5);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Profile failed because of a bad fit."});
  pane_->PollStatus();
  EXPECT_TRUE(Boxes().empty());  // shown once
  steps.Release(3);
  steps.WaitFor(4);
  pane_->PollStatus();
  EXPECT_EQ(Boxes().size(), 1u);  // posted again, shown again
  steps.Release(4);

  ASSERT_TRUE(WaitDone());
  pane_->PollStatus();
  // An empty text clears the prompt here, unlike the empty progress post at point 2, because the
  // status is kFittingStarted.
  EXPECT_EQ(Prompt(), "");     // fitting started
  EXPECT_EQ(Label(), "Stop");  // until the finish is handed back
  EXPECT_EQ(pane_->GetBackgroundThread().HandBackFinishedTasks(), 1u);
  EXPECT_EQ(finishes_, 1);
  // The hand-back ran the finish, which posted kRunFinished; this poll reads it and puts the pane
  // at rest.
  pane_->PollStatus();
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(Find<Tarvo::CView>(*host_, "Project/SettingPane")->IsEnabled());
  EXPECT_TRUE(Find<Tarvo::CView>(*host_, "Project/Control/EditString/ProfileAuthor")->IsEnabled());
}

TEST_F(ProfileGeneratorTest, AnEndedRunIsHandedBackOnTheWorkersWordWithoutATimer) {
  ProjectWithProfile("Canon EOS 5D", "EF 50mm");
  Tarvo::CProcess& process = *Tarvo::CProcess::GetProcess();
  // Until the worker's word is queued for the UI thread (bounded: a fault
  // fails, never hangs).
  const auto word = [&] {
    for (int i = 0; i < 2000 && process.GetEventCount() == 0; ++i) wz_sleep_seconds(0.005);
    return process.GetEventCount() > 0;
  };
  while (process.GetEventCount() > 0) process.RunNextEvent();
  // The queue is emptied before the start, so that an event left over from the set-up is not
  // mistaken for the worker's word.
  Start([](CalibrationTask&) {});
  ASSERT_TRUE(word());
  // The queued work alone, no timer fired: the finish is handed back and
  // its end shown.
  while (process.GetEventCount() > 0) process.RunNextEvent();
  EXPECT_EQ(finishes_, 1);
  EXPECT_TRUE(Idle());
  // Zero, because the queued event has already handed the finish back; a second hand-back would
  // count it twice.
  EXPECT_EQ(pane_->GetBackgroundThread().HandBackFinishedTasks(), 0u);

  // A word that outlives its pane does nothing.
  Start([](CalibrationTask&) {});
  ASSERT_TRUE(word());
  // The word is already queued when the window and its pane go. Running it afterwards must not
  // reach the pane or the finish, so the count stays at 1. From here on pane_ and button_ must not
  // be used.
  host_.reset();
  while (process.GetEventCount() > 0) process.RunNextEvent();
  EXPECT_EQ(finishes_, 1);
}

TEST_F(ProfileGeneratorTest, StopEndsARunThatPostsOrWaitsForAnAnswer) {
  ProjectWithProfile("Canon EOS 5D", "EF 50mm");
  enum class Wait { kPosting, kAnswer, kSaveLocation };
  // The run is stopped in three places where a worker can spend a long time: posting in a loop,
  // waiting for the append answer and waiting for the save location. The test does not poll before
  // the stop, so neither request is answered.
  for (Wait wait : {Wait::kPosting, Wait::kAnswer, Wait::kSaveLocation}) {
    // The worker holds both flags by reference although they last for one round only. That works
    // because the stop returns after the worker has ended.
    std::atomic<int32_t> ended{0};
    std::atomic<bool> waiting{false};
    Start([&](CalibrationTask& task) {
      ProfileGenerator& pane = task.GetPane();
      try {
        if (wait == Wait::kPosting) {
          for (;;) {
            // The loop has no exit of its own. Once the run is cancelled, this call throws the
            // user-cancel exception, and that ends it.
            pane.PostStatus(ProfileGenerator::kProgress, 0.5, Tarvo::CString("working"));
            waiting = true;
          }
        } else if (wait == Wait::kAnswer) {
          pane.SetQuestion(Tarvo::CString("Append?"));
          pane.SetAppendRequest(true);
          Tarvo::CString question("x");
          // Starts with a non-empty text so that the loop is entered; GetQuestion then replaces it
          // on each pass, and is also where the cancel is noticed.
          for (waiting = true; question.IsNotEmpty(); pane.GetQuestion(question)) wz_sleep_seconds(1.0 / 30.0);
        } else {
          pane.SetSaveName(Tarvo::CString("Lens"));
          pane.SetSaveRequest(true);
          for (waiting = true; pane.GetSaveRequest();) wz_sleep_seconds(1.0 / 30.0);
        }
      } catch (const dng_exception& e) {
        ended = e.ErrorCode();
        // Thrown on so that the task records the error too, which is checked below through
        // GetError.
        throw;
      }
    });
    while (!waiting) wz_sleep_seconds(0.001);
    // Taken before the stop, because the pane lets go of its task there; this copy keeps the task
    // available for the checks that follow.
    const auto task = pane_->GetCurrentTask();
    // The UI thread's own calls never run the abort test, even once the
    // run is marked cancelled.
    EXPECT_NO_THROW(pane_->GetAnswer());
    pane_->ToggleGenerate();  // Stop: returns once the worker has ended
    EXPECT_EQ(ended, dng_error_user_cancel);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(task->IsDone());
    EXPECT_EQ(task->GetError(), dng_error_user_cancel);
    EXPECT_TRUE(Idle());
    EXPECT_EQ(Prompt(), "Profile generation was stopped.");
    EXPECT_TRUE(button_->IsEnabled());
    EXPECT_EQ(pane_->GetCurrentTask(), nullptr);
    EXPECT_TRUE(pane_->IsStopRequested());
    EXPECT_EQ(pane_->GetBackgroundThread().HandBackFinishedTasks(), 0u);  // the finish is dropped
    EXPECT_EQ(finishes_, 0);
    pane_->PollStatus();  // no task: nothing is asked
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(KestrinTakeDialogCalls().empty());
  }
}

// Progress, an alert and a notice are posted while another dialog may be open. The progress has to
// show at once, while the alert is kept back and must not be lost.
TEST_F(ProfileGeneratorTest, UnderAnotherDialogTheRunsAlertWaitsAndANoticeInforms) {
  ProjectWithProfile("Canon EOS 5D", "EF 50mm");
  Steps steps;
  Start([&](CalibrationTask& task) {
    ProfileGenerator& pane = task.GetPane();
    pane.PostStatus(ProfileGenerator::kProgress, 0.5, Tarvo::CString("Searching   50%"));
    pane.SetError(Tarvo::CString("Generate lens profile failed."));
    steps.Reach(1);
    pane.SetNotice(Tarvo::CString("The profile was saved as 'x.lcp'."));
    steps.Reach(2);
  });
  steps.WaitFor(1);
  Tarvo::CDesktop* desktop = Tarvo::CDesktop::Get(false);
  ASSERT_NE(desktop, nullptr);
  // The quit question, say: the progress shows, the alert does not.
  desktop->BeginModal();
  pane_->PollStatus();
  EXPECT_EQ(Prompt(), "Searching   50%");
  EXPECT_TRUE(KestrinHeadlessTakeMessageBoxes().empty());
  desktop->EndModal();
  // The worker has been parked at point 1 all along, so this alert can only be the one held back
  // during the dialog.
  pane_->PollStatus();
  std::vector<KestrinMessageBoxCall> boxes = KestrinHeadlessTakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Utf8(boxes[0].text), "Generate lens profile failed.");
  // The mask leaves just the icon bits of the box type. An error shows the error icon, while the
  // notice below must show the information icon.
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
  steps.Release(1);
  steps.WaitFor(2);
  pane_->PollStatus();
  boxes = KestrinHeadlessTakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONINFORMATION));
  steps.Release(2);
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(pane_->GetBackgroundThread().HandBackFinishedTasks(), 1u);
  pane_->PollStatus();
  EXPECT_TRUE(Idle());
  // What the run said goes with its project.
  pane_->GetProgressPrompt()->SetText(Tarvo::CString("Saved as /tmp/x.lcp"));
  // Tested on an idle pane with a text set by hand, so the clearing cannot be the work of a run
  // that is ending.
  pane_->ClearRunText();
  EXPECT_EQ(Prompt(), "");
}

TEST_F(ProfileGeneratorTest, StopBeforeTheHandBackAndClosingTheWindowDropTheFinish) {
  ProjectWithProfile("Canon EOS 5D", "EF 50mm");
  // The work has ended; its finish waits for the hand-back timer.
  Start([](CalibrationTask&) {});
  ASSERT_TRUE(WaitDone());
  // No events are run here, so the finish is still pending. Stopping now must drop it: nothing is
  // left to hand back and the count stays at 0.
  pane_->ToggleGenerate();
  EXPECT_TRUE(Idle());
  EXPECT_EQ(pane_->GetBackgroundThread().HandBackFinishedTasks(), 0u);
  EXPECT_EQ(finishes_, 0);

  // The window closing cancels the run and lets the message go on.
  Steps steps;
  Start([&](CalibrationTask& task) {
    steps.Reach(1);
    task.GetPane().PostStatus(ProfileGenerator::kProgress, 0.5, Tarvo::CString("after the close"));
  });
  steps.WaitFor(1);
  const auto task = pane_->GetCurrentTask();
  // Closing the window blocks this thread until the worker has ended, so another thread has to
  // release it. The 50 ms pause lets the cancel come first, so that the worker's post after point
  // 1 throws and the task ends as cancelled.
  std::thread release([&] {
    wz_sleep_seconds(0.05);
    steps.Release(1);
  });
  // False means the pane does not use the command up, so the window can still act on it.
  EXPECT_FALSE(pane_->HandleCommand(Tarvo::CCommandMessage(Tarvo::CObjID("Tarvo/Window/CloseBox"))));
  // Joined before the fatal assertion below, since leaving the scope with a thread still joinable
  // would end the program.
  release.join();
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(task->IsDone());
  EXPECT_EQ(task->GetError(), dng_error_user_cancel);
  EXPECT_EQ(pane_->GetBackgroundThread().HandBackFinishedTasks(), 0u);
  EXPECT_EQ(finishes_, 0);
}

TEST_F(ProfileGeneratorTest, TheAppendQuestionRunsWithoutTheLockAndOnlyOnce) {
  ProjectWithProfile("Canon EOS 5D", "EF 50mm");
  Steps steps;
  // Starts at -1 so that a worker that did not get as far as reading the answer can be told apart.
  std::atomic<int32_t> answer{-1};
  Start([&](CalibrationTask& task) {
    ProfileGenerator& pane = task.GetPane();
    pane.SetQuestion(Tarvo::CString("Lens.lcp already holds this camera and lens."));
    pane.SetAppendRequest(true);
    steps.Reach(1);
    // Posted while the dialog is up.
    pane.PostStatus(ProfileGenerator::kProgress, 0.25, Tarvo::CString("still working"));
    steps.Reach(2);
    Tarvo::CString question("x");
    for (pane.GetQuestion(question); question.IsNotEmpty(); pane.GetQuestion(question)) wz_sleep_seconds(1.0 / 30.0);
    answer = pane.GetAnswer();
  });
  int asked = 0;
  // One answer for each time the question is expected; the asker takes them from the front.
  std::vector<int32_t> answers{ProfileGenerator::kCancelAppend, ProfileGenerator::kCancelAppend};
  // Stands in for the append dialog and is called from within PollStatus. On its first call it
  // behaves like a dialog with its own event loop: it polls again and lets the worker post.
  pane_->SetAppendAsker([&](const Tarvo::CString& question) {
    ++asked;
    EXPECT_EQ(question.ToUTF8String(), "Lens.lcp already holds this camera and lens.");
    if (asked == 1) {
      // The timer fires inside the dialog's loop: nothing opens twice, and
      // the worker can post meanwhile.
      pane_->PollStatus();
      steps.Release(1);
      // The worker reaches point 2 only after its PostStatus has returned. If the pane held its
      // lock while asking, that post would block and this wait would run out.
      steps.WaitFor(2);
    }
    const int32_t a = answers.front();
    answers.erase(answers.begin());
    return a;
  });
  steps.WaitFor(1);
  // Cancel, then No to giving up: the dialog comes back on the next tick.
  KestrinHeadlessQueueMessageBoxAnswer(IDNO);
  pane_->PollStatus();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Do you want to give up this profile?"});
  // While the question is still open, the button cannot be used.
  EXPECT_FALSE(button_->IsEnabled());
  // Cancel, then Yes: the worker goes on with answer 3 and writes nothing.
  KestrinHeadlessQueueMessageBoxAnswer(IDYES);
  pane_->PollStatus();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Boxes().size(), 1u);
  // The question has been settled by now, so the worker's loop ends at its first look. It reads
  // kGiveUpAsked, not the kCancelAppend that the asker returned, because the second box confirmed
  // giving up.
  steps.Release(2);
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(answer, ProfileGenerator::kGiveUpAsked);
  EXPECT_EQ(pane_->GetBackgroundThread().HandBackFinishedTasks(), 1u);
  pane_->PollStatus();
  EXPECT_TRUE(Idle());
  EXPECT_TRUE(button_->IsEnabled());
}

TEST_F(ProfileGeneratorTest, TheSaveLocationIsAskedUntilChosenOrGivenUp) {
  ProjectWithProfile("Canon EOS 5D", "EF 50mm");
  struct Seen {
    bool accepted = false;
    std::string folder, name;
  };
  // Filled by the worker and read here only after WaitDone, so it needs no lock.
  std::vector<Seen> seen;
  Steps steps;
  Start([&](CalibrationTask& task) {
    ProfileGenerator& pane = task.GetPane();
    for (int i = 1; i <= 2; ++i) {
      pane.SetSaveName(Tarvo::CString("Canon EOS 5D (EF 50mm)"));
      pane.SetSaveRequest(true);
      // Reached after the request is set, so the poll that follows is sure to find it.
      steps.Reach(i);
      while (pane.GetSaveRequest()) wz_sleep_seconds(1.0 / 30.0);
      Seen s;
      s.accepted = pane.GetSaveAccepted();
      Tarvo::CDirectory folder;
      Tarvo::CString name;
      pane.GetSaveFolder(folder);
      pane.GetSaveName(name);
      s.folder = folder.GetPath().ToUTF8String();
      s.name = name.ToUTF8String();
      seen.push_back(s);
    }
  });
  // Chosen at once: the name gets its extension.
  steps.WaitFor(1);
  // The dialog's answer is queued before the poll, because the poll opens the dialog and returns
  // only when it has been dealt with.
  Answer(folder_ + "/Canon EOS 5D (EF 50mm)");
  steps.Release(1);
  pane_->PollStatus();
  const auto calls = KestrinTakeDialogCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(std::find(calls[0].begin(), calls[0].end(), "--title=Save Profile"), calls[0].end());
  // The dialog opens in the profile folder with the suggested name already filled in, still
  // without an extension.
  EXPECT_NE(std::find(calls[0].begin(), calls[0].end(),
                      "--filename=" + Utf8(WorkProjectManager::Get().GetProfileFolder().ToU16String()) +
                          "Canon EOS 5D (EF 50mm)"),
            calls[0].end());
  // Cancelled, No (shown again), cancelled, Yes: given up.
  steps.WaitFor(2);
  Cancel();
  Cancel();
  KestrinHeadlessQueueMessageBoxAnswer(IDNO);
  KestrinHeadlessQueueMessageBoxAnswer(IDYES);
  steps.Release(2);
  // A single poll uses up all four answers: cancel, No, cancel, Yes. That makes two dialogs and
  // two boxes. The append question differs here, since after a No it comes back only on the next
  // poll.
  pane_->PollStatus();
  EXPECT_EQ(KestrinTakeDialogCalls().size(), 2u);
  EXPECT_EQ(Boxes().size(), 2u);
  ASSERT_TRUE(WaitDone());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].accepted);
  EXPECT_EQ(seen[0].folder, folder_ + "/");
  EXPECT_EQ(seen[0].name, "Canon EOS 5D (EF 50mm).lcp");
  EXPECT_FALSE(seen[1].accepted);
  // The finish was not handed back, so the pane is brought to rest by a stop.
  pane_->ToggleGenerate();
  EXPECT_TRUE(Idle());
}

TEST_F(ProfileGeneratorTest, CreatorAndWebsiteFollowTheFieldsAndThePreferences) {
  auto* creator = Find<Tarvo::CEditString>(*host_, "Project/Control/EditString/ProfileAuthor");
  auto* website = Find<Tarvo::CEditString>(*host_, "Project/Control/EditString/Email");
  WorkProjectManager::Get().ProfileAuthor = Tarvo::CString("Ada");
  WorkProjectManager::Get().ProfileAuthorEmail = Tarvo::CString("https://example.org");
  // Copies the names from the project manager into the fields.
  pane_->LoadNames();
  EXPECT_EQ(creator->GetText().ToUTF8String(), "Ada");
  EXPECT_EQ(website->GetText().ToUTF8String(), "https://example.org");

  // Typing (4) and committing (5) store the trimmed text at once.
  creator->SetText(Tarvo::CString("  Grace  "), false);
  EXPECT_TRUE(pane_->HandleValue(Tarvo::CValueMessage(creator, Tarvo::CObjID(), 4)));
  // One value message updates both the stored preference and the project manager; the spaces
  // around the name are cut off, but the field was given them.
  EXPECT_EQ(gProfileAuthor.ToUTF8String(), "Grace");
  EXPECT_EQ(WorkProjectManager::Get().ProfileAuthor.ToUTF8String(), "Grace");
  website->SetText(Tarvo::CString("mail "), false);
  EXPECT_TRUE(pane_->HandleValue(Tarvo::CValueMessage(website, Tarvo::CObjID(), 5)));
  EXPECT_EQ(gProfileAuthorEmail.ToUTF8String(), "mail");
  // A message with another code is not taken, so it is left for others to handle.
  EXPECT_FALSE(pane_->HandleValue(Tarvo::CValueMessage(website, Tarvo::CObjID(), 1)));

  ProfileGeneratorWorkSpace workSpace;
  workSpace.Author = Tarvo::CString("Lin");
  workSpace.AuthorEmail = Tarvo::CString("lin@example.org");
  pane_->ApplyWorkSpace(&workSpace);
  EXPECT_EQ(creator->GetText().ToUTF8String(), "Lin");
  EXPECT_EQ(gProfileAuthorEmail.ToUTF8String(), "lin@example.org");
  // A null work space leaves the names alone: the address set just before is still there at the
  // end of the test.
  pane_->ApplyWorkSpace(nullptr);
  creator->SetText(Tarvo::CString(" Kay"), false);
  // No value message was sent for this text, so SaveNames has to read the field itself; it trims
  // as well, turning " Kay" into "Kay".
  pane_->SaveNames();
  EXPECT_EQ(WorkProjectManager::Get().ProfileAuthor.ToUTF8String(), "Kay");
  EXPECT_EQ(WorkProjectManager::Get().ProfileAuthorEmail.ToUTF8String(), "lin@example.org");
}

TEST_F(ProfileGeneratorTest, TheButtonRunsTheCalibrationCommand) {
  ProjectWithProfile("Canon EOS 5D", "EF 50mm");
  // Uses the program's own steps in place of Start's, so finishes_ plays no part in this test.
  pane_->SetCalibrationSteps(ZururFacade::Steps());
  // Goes the whole way through the button's command, where the other tests call ToggleGenerate
  // directly.
  button_->Clicked();  // the button's command reaches the pane
  EXPECT_EQ(Label(), "Stop");
  ASSERT_TRUE(WaitDone());
  EXPECT_EQ(pane_->GetBackgroundThread().HandBackFinishedTasks(), 1u);
  pane_->PollStatus();
  EXPECT_TRUE(Idle());
  // A profile without ticked images makes no group: nothing to say.
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace kst
