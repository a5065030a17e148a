/*
 * Runs executables and an application through begin, loop and end, and compares the order of their
 * hooks with a text trace. Events queued before Run drive each scenario from inside the loop, and
 * an event that calls Execute starts a nested loop there. End requests are only marks; the loops
 * act on them between events, asking CanEnd first. Each scenario that calls Run must queue a Quit
 * that succeeds, since Run returns only when the application ends.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CApplication.h"
#include "framework/core/process/CExecutable.h"
#include "framework/core/process/StartUp.h"
#include "tests/framework/core/ProcessTestSupport.h"

namespace Tarvo {
namespace {

using test::FunctionEvent;
using RunLoopTest = test::ProcessTest;

// An executable that writes its life into a trace.
class TracedExecutable : public CExecutable {
 public:
  // The trace is held by reference, so the string must outlive the executable. The tests declare
  // it first, which makes it the last to be destroyed.
  TracedExecutable(std::string name, std::string& trace, CExecutable* owner = nullptr, bool beginsWithOwner = false,
                   bool deletesWhenEnded = false)
      : CExecutable(owner, beginsWithOwner, deletesWhenEnded), fName(std::move(name)), fTrace(trace) {}
  ~TracedExecutable() override { fTrace += "~" + fName + " "; }
  void OnBegin() override {
    fTrace += "begin " + fName + " ";
    // Throws after the trace entry, so a failed begin can be told from one that was never tried.
    if (failBegin) throw std::runtime_error("cannot begin");
  }
  void OnEnd() override { fTrace += "end " + fName + " "; }
  bool CanEnd() override { return canEnd; }

  // Public, so that a test can lift the veto in the middle of a run.
  bool canEnd = true;
  bool failBegin = false;

 private:
  std::string fName;
  std::string& fTrace;
};

TEST_F(RunLoopTest, BeginAndEndFollowTheOwnershipTree) {
  std::string trace;
  TracedExecutable root("root", trace);
  // Begins together with the root but is not deleted when it ends, so the test still owns it and
  // deletes it below.
  auto* withOwner = new TracedExecutable("sub", trace, &root, true, false);
  auto* neverRun = new TracedExecutable("idle", trace, &root, false, true);
  (void)neverRun;

  root.BeginExecution();
  EXPECT_EQ(trace, "begin root begin sub ");
  root.SetEndRequested(true);
  root.BeginExecution();  // already running: only the end request goes
  EXPECT_EQ(trace, "begin root begin sub ");
  EXPECT_FALSE(root.IsEnding());

  trace.clear();
  root.EndExecution();  // last to first; the never-run one is deleted too
  EXPECT_EQ(trace, "~idle end sub end root ");
  // Only "sub" is left: "idle" was marked for deletion at the end and went away with the owner's
  // run, although it never began itself.
  EXPECT_EQ(root.GetSubExecutables().size(), 1u);

  trace.clear();
  root.SetEndRequested(true);
  root.EndExecution();  // stopped: no hooks, flags cleared
  EXPECT_EQ(trace, "");
  EXPECT_EQ(root.GetExecutableFlags() & (CExecutable::kRunning | CExecutable::kEndRequested), 0u);
  // Deleting a child also takes it off its owner's list, which leaves the root no dangling
  // pointer.
  delete withOwner;
  EXPECT_TRUE(root.GetSubExecutables().empty());
}

// The exception from OnBegin leaves Execute unchanged, and the executable must not be left marked
// as running.
TEST_F(RunLoopTest, FailedBeginLeavesTheExecutableStopped) {
  std::string trace;
  TracedExecutable e("e", trace);
  e.failBegin = true;
  EXPECT_THROW(e.Execute(), std::runtime_error);
  EXPECT_TRUE(e.IsStopped());
}

// Writes to the trace before calling the base hooks, which still have to run for the application
// to begin and end properly.
class TestApplication : public CApplication {
 public:
  explicit TestApplication(std::string& trace) : fTrace(trace) {}
  void OnBegin() override {
    fTrace += "app begin ";
    CApplication::OnBegin();
  }
  void OnEnd() override {
    fTrace += "app end ";
    CApplication::OnEnd();
  }

 private:
  std::string& fTrace;
};

// A modal executable: its nested loop runs inside an event of the outer
// one, as a modal dialog's does.
class Modal : public TracedExecutable {
 public:
  using TracedExecutable::TracedExecutable;
};

TEST_F(RunLoopTest, QuitEndsTheInnermostLoopFirst) {
  std::string trace;
  TestApplication app(trace);
  Modal modal("modal", trace, &app);
  app.PostEvent(new FunctionEvent([&] {
    // Must be queued before Execute, which does not return until the modal run is over. The nested
    // loop takes this event, so Quit is called while two loops are active.
    app.PostEvent(new FunctionEvent([&] {
      trace += "quit ";
      app.Quit();
    }));
    modal.Execute();
    trace += "modal returned ";
  }));
  // Expected order: the modal executable ends in the nested loop, Execute returns to the outer
  // event, and only then does the application end.
  app.Run();
  EXPECT_EQ(trace, "app begin begin modal quit end modal modal returned app end ");
  EXPECT_TRUE(app.IsStopped());
}

TEST_F(RunLoopTest, ClosingAWindowEndsItsOwnRunOnly) {
  std::string trace;
  TestApplication app(trace);
  TracedExecutable first("first", trace, &app, true);
  TracedExecutable second("second", trace, &app, true);
  Modal dialog("dialog", trace, &first);
  app.PostEvent(new FunctionEvent([&] {
    // A modal dialog over the first document closes in its own loop.
    app.PostEvent(new FunctionEvent([&] { dialog.RequestEnd(true); }));
    dialog.Execute();
    trace += "dialog returned ";
    EXPECT_FALSE(app.IsEnding());
    EXPECT_FALSE(first.IsEnding());
    // The second document closes; the first and the application go on.
    second.RequestEnd(true);
  }));
  // Priority -1 puts this event behind those of priority 0. It is queued before the dialog's close
  // request, yet must not run until the dialog has returned and the second document has ended.
  app.PostEvent(new FunctionEvent(
      [&] {
        EXPECT_TRUE(app.IsRunning());
        EXPECT_FALSE(app.IsEnding());
        EXPECT_TRUE(first.IsRunning());
        EXPECT_FALSE(second.IsRunning());
        trace += "quit ";
        app.Quit();
      },
      -1));
  app.Run();
  EXPECT_EQ(trace,
            "app begin begin first begin second begin dialog end dialog dialog returned end second quit end first app "
            "end ");
  EXPECT_TRUE(app.IsStopped());
  EXPECT_EQ(GetExitCode(), 0);
}

// Quit asks the document, which refuses. The request must then be cleared on the application as
// well, or it would still count as ending.
TEST_F(RunLoopTest, AVetoClearsTheWholeOwnerChain) {
  std::string trace;
  TestApplication app(trace);
  TracedExecutable document("doc", trace, &app, true);
  document.canEnd = false;
  app.PostEvent(new FunctionEvent([&] { app.Quit(); }));
  // After the veto nothing is left requested; a second quit with the veto
  // lifted ends everything.
  app.PostEvent(new FunctionEvent(
      [&] {
        EXPECT_FALSE(app.IsEnding());
        EXPECT_TRUE(document.IsRunning());
        document.canEnd = true;
        app.Quit();
      },
      -1));
  app.Run();
  EXPECT_EQ(trace, "app begin begin doc end doc app end ");
}

// The loop catches what a handler throws, shows one box and takes the next event. The second event
// has the lower priority, so it runs after the failure and proves the loop survived.
TEST_F(RunLoopTest, HandlerErrorsAreReportedAndTheLoopGoesOn) {
  std::string trace;
  TestApplication app(trace);
  app.PostEvent(new FunctionEvent([] { throw std::runtime_error("handler failed"); }));
  app.PostEvent(new FunctionEvent(
      [&] {
        trace += "after ";
        app.Quit();
      },
      -1));
  app.Run();
  EXPECT_EQ(trace, "app begin after app end ");
  const auto boxes = GetHeadlessDesktopHost().GetBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.ToUTF8String().find("could not be completed"), std::string::npos);
}

// With no loop running there is nothing to end at once, so Quit only sets the request flag on the
// application. A later begin drops that stale flag; otherwise the new run would end immediately.
TEST_F(RunLoopTest, QuitOutsideEveryLoopMarksTheProcess) {
  std::string trace;
  TestApplication app(trace);
  EXPECT_EQ(CExecutable::GetRunningExecutable(), nullptr);
  app.Quit();
  app.BeginExecution();  // begins clear the request again
  EXPECT_FALSE(app.IsEnding());
  app.EndExecution();
  app.Quit();
  EXPECT_EQ(app.GetExecutableFlags() & CExecutable::kEndRequested, CExecutable::kEndRequested);
}

}  // namespace
}  // namespace Tarvo
