/*
 * Drives a real worker thread through queueing, preemption, cancelling, errors and destruction,
 * and checks task states, error codes and run order. TestTask's mode picks how its work behaves,
 * and its two latches let a test hold the worker at a known point while it changes the queue. Work
 * runs on the worker and writes to a shared, locked Log. Finish runs on the thread that asks for
 * the hand-back. Tests release a blocked task first and then call Drain, which queues a marker
 * behind the rest; its end shows that the earlier work is over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/windows/BackgroundThread.h"
#include "dng/foundation/dng_exception.h"

namespace {

using kst::BackgroundTask;
using kst::BackgroundThread;

// A one-shot gate between the test and a task's work.
class Latch {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(fMutex);
    // Set under the mutex, so a waiter cannot test the flag, miss the notification and then sleep
    // for good. Nothing closes the latch again.
    fOpen = true;
    fCondition.notify_all();
  }
  void WaitOpen() {
    std::unique_lock<std::mutex> lock(fMutex);
    // The predicate lets a wait that starts after Open return at once, and sends a spurious
    // wake-up back to sleep.
    fCondition.wait(lock, [this] { return fOpen; });
  }

 private:
  std::mutex fMutex;
  std::condition_variable fCondition;
  bool fOpen = false;
};

// What ran, in order, across tasks.
class Log {
 public:
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(fMutex);
    fEntries.push_back(entry);
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(fMutex);
    // Returns a copy, so a test can compare it without holding the lock.
    return fEntries;
  }

 private:
  std::mutex fMutex;
  std::vector<std::string> fEntries;
};

enum class Mode {
  kReturn,             // logs and returns
  kBlock,              // signals entry, waits for the release, returns
  kCheckAfterRelease,  // signals entry, waits for the release, polls its sniffer
  kUntilCancelled,     // signals entry, polls until cancelled
  kThrowOther,
  kThrowBadFormat,
};

class TestTask : public BackgroundTask {
 public:
  TestTask(std::string name, Log& log, Mode mode = Mode::kReturn)
      : BackgroundTask(nullptr, 0), fName(std::move(name)), fLog(log), fMode(mode) {}

  void Work() override {
    // Logged before the mode is looked at, so a run that is stopped or throws still leaves its
    // entry, and a preempted task appears twice.
    fLog.Add(fName);
    ++fRuns;
    switch (fMode) {
      case Mode::kReturn: break;
      case Mode::kBlock:
      case Mode::kCheckAfterRelease:
        fEntered.Open();
        fRelease.WaitOpen();
        // dng_sniff_for_abort throws when the task has been preempted, which ends this run. On the
        // second run both latches are already open, so the work passes straight through and skips
        // the check.
        if (fMode == Mode::kCheckAfterRelease && fRuns == 1) dng_sniff_for_abort(Sniffer());
        break;
      case Mode::kUntilCancelled:
        fEntered.Open();
        while (!IsCancelled()) std::this_thread::yield();
        // The loop ends once the task is cancelled, so this throws and the work ends by exception
        // instead of a normal return.
        dng_sniff_for_abort(Sniffer());
        break;
      case Mode::kThrowOther: throw std::runtime_error("not an engine error");
      case Mode::kThrowBadFormat: throw dng_exception(dng_error_bad_format);
    }
  }
  void Finish() override {
    ++fFinished;
    fFinishThread = std::this_thread::get_id();
  }
  void Cancelled() override { ++fCancelledCalls; }

  std::string fName;
  // Held by reference: the tests declare the log before the thread, so it is destroyed after the
  // thread that writes to it.
  Log& fLog;
  Mode fMode;
  Latch fEntered;
  Latch fRelease;
  // Atomic because the worker increments it while the test may read it.
  std::atomic<int> fRuns{0};
  int fFinished = 0;
  int fCancelledCalls = 0;
  // A default id matches no running thread, so the comparison with the caller's id fails unless
  // Finish ran.
  std::thread::id fFinishThread;
};

// Its work runs only after every task queued before it has ended.
class MarkerTask : public BackgroundTask {
 public:
  MarkerTask() : BackgroundTask(nullptr, 0) {}
  void Work() override { fReached.Open(); }
  Latch fReached;
};

std::shared_ptr<TestTask> Make(const std::string& name, Log& log, Mode mode = Mode::kReturn) {
  return std::make_shared<TestTask>(name, log, mode);
}

// A task still blocked on its fRelease keeps the marker from running, and this would wait forever.
// The marker is a started task too, so it adds one to later hand-back counts.
void Drain(BackgroundThread& thread) {
  auto marker = std::make_shared<MarkerTask>();
  thread.Queue(marker, false);
  marker->fReached.WaitOpen();
  // The worker marks it done right after its work returns.
  while (!marker->IsDone()) std::this_thread::yield();
}

TEST(BackgroundThreadTest, StartsWithTheFirstTaskAndRunsTheQueueInOrder) {
  Log log;
  {
    BackgroundThread unused;  // never started, nothing to join
    EXPECT_FALSE(unused.IsStarted());
    unused.CancelAll();
    EXPECT_EQ(unused.HandBackFinishedTasks(), 0u);
  }
  BackgroundThread thread;
  auto first = Make("first", log, Mode::kBlock);
  EXPECT_EQ(first->State(), BackgroundTask::kNew);
  thread.Queue(first, false);
  EXPECT_TRUE(thread.IsStarted());
  first->fEntered.WaitOpen();
  // Stable to check: the task has entered its work and cannot leave before fRelease opens.
  EXPECT_EQ(first->State(), BackgroundTask::kRunning);
  auto second = Make("second", log);
  auto third = Make("third", log);
  thread.Queue(second, false);
  thread.Queue(third, false);
  EXPECT_EQ(second->State(), BackgroundTask::kQueued);
  first->fRelease.Open();
  Drain(thread);
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"first", "second", "third"}));
  for (const auto& task : {first, second, third}) {
    EXPECT_TRUE(task->IsDone());
    EXPECT_EQ(task->GetError(), 0);
    EXPECT_EQ(task->fFinished, 0);  // not before the hand-back
  }
  // The marker too: every started task that is done comes back, in order.
  const std::vector<kst::BackgroundTaskRef> finished = thread.TakeFinishedTasks();
  // Three tasks and Drain's marker. An assertion, because the lines below index into the vector.
  ASSERT_EQ(finished.size(), 4u);
  EXPECT_EQ(finished[0], first);
  EXPECT_EQ(finished[2], third);
  EXPECT_TRUE(thread.GetStartedTasks().empty());
}

TEST(BackgroundThreadTest, HandBackFinishesDoneTasksOnTheCallingThreadAndKeepsRunningOnes) {
  Log log;
  BackgroundThread thread;
  auto done = Make("done", log);
  auto running = Make("running", log, Mode::kBlock);
  thread.Queue(done, false);
  thread.Queue(running, false);
  // One worker runs the tasks in order, so once this one has entered, the task before it has ended
  // and exactly one is ready to hand back.
  running->fEntered.WaitOpen();
  EXPECT_EQ(thread.HandBackFinishedTasks(), 1u);
  EXPECT_EQ(done->fFinished, 1);
  EXPECT_EQ(done->fFinishThread, std::this_thread::get_id());
  EXPECT_EQ(running->fFinished, 0);
  EXPECT_EQ(thread.GetStartedTasks().size(), 1u);
  running->fRelease.Open();
  Drain(thread);
  EXPECT_EQ(thread.HandBackFinishedTasks(), 2u);  // the running task and the marker
  EXPECT_EQ(running->fFinished, 1);
  EXPECT_EQ(done->fFinished, 1);
}

TEST(BackgroundThreadTest, ErrorsBecomeTheTaskCodeAndTheNextTaskRuns) {
  struct Case {
    Mode mode;
    // What GetError must give: 0 for a normal return, the exception's own code for a
    // dng_exception, and dng_error_program for another exception type, which carries no code.
    int32 error;
  };
  const Case cases[] = {
      {Mode::kReturn, 0},
      {Mode::kThrowOther, dng_error_program},
      {Mode::kThrowBadFormat, dng_error_bad_format},
  };
  for (const Case& c : cases) {
    Log log;
    BackgroundThread thread;
    auto failing = Make("failing", log, c.mode);
    auto next = Make("next", log);
    thread.Queue(failing, false);
    thread.Queue(next, false);
    Drain(thread);
    EXPECT_EQ(failing->State(), BackgroundTask::kDone);
    EXPECT_EQ(failing->GetError(), c.error);
    EXPECT_TRUE(next->IsDone());
    EXPECT_EQ(next->GetError(), 0);
    EXPECT_EQ(next->fRuns, 1);
  }
}

TEST(BackgroundThreadTest, PriorityTaskPreemptsAndTheRunningTaskIsQueuedBehindIt) {
  // The running task either reaches a checkpoint after the priority task
  // came (it stops and runs again later) or returns without one (it is done).
  struct Case {
    Mode mode;
    // With the checkpoint, "running" stops, goes behind "priority" but ahead of "later", and is
    // logged again: four entries, two runs. Without one it completes in its first run: three
    // entries, one run.
    std::vector<std::string> order;
    int runs;
  };
  const Case cases[] = {
      {Mode::kCheckAfterRelease, {"running", "priority", "running", "later"}, 2},
      {Mode::kBlock, {"running", "priority", "later"}, 1},
  };
  for (const Case& c : cases) {
    Log log;
    BackgroundThread thread;
    auto running = Make("running", log, c.mode);
    auto later = Make("later", log);
    auto priority = Make("priority", log);
    thread.Queue(running, false);
    // Without this wait the priority task could be queued before the worker had started this one,
    // and there would be nothing to preempt.
    running->fEntered.WaitOpen();
    thread.Queue(later, false);
    thread.Queue(priority, true);
    // Queue itself marks the running task; the task is still held at its latch and has not noticed
    // yet.
    EXPECT_EQ(running->State(), BackgroundTask::kPreempted);
    EXPECT_EQ(priority->State(), BackgroundTask::kQueued);
    running->fRelease.Open();
    Drain(thread);
    EXPECT_EQ(log.Entries(), c.order);
    EXPECT_EQ(running->fRuns, c.runs);
    EXPECT_TRUE(running->IsDone());
    // The abort thrown to stop a preempted run must not remain as the task's error.
    EXPECT_EQ(running->GetError(), 0);
  }
}

TEST(BackgroundThreadTest, CancelAllOnAnIdleThreadForgetsTheStartedTasks) {
  Log log;
  BackgroundThread thread;
  auto task = Make("task", log);
  thread.Queue(task, false);
  Drain(thread);
  thread.CancelAll();
  EXPECT_TRUE(thread.GetStartedTasks().empty());
  EXPECT_EQ(thread.HandBackFinishedTasks(), 0u);
  // CancelAll dropped the task from the started list before a hand-back, so Finish is not called
  // although the work succeeded.
  EXPECT_EQ(task->fFinished, 0);
  EXPECT_EQ(task->GetError(), 0);
  // The thread goes on taking work.
  auto after = Make("after", log);
  thread.Queue(after, false);
  Drain(thread);
  // The second task and the second marker; the first marker was forgotten by CancelAll.
  EXPECT_EQ(thread.HandBackFinishedTasks(), 2u);
  EXPECT_EQ(after->fFinished, 1);
}

TEST(BackgroundThreadTest, CancelAllStopsTheCurrentTaskAndDropsTheQueue) {
  Log log;
  BackgroundThread thread;
  auto current = Make("current", log, Mode::kUntilCancelled);
  auto taken = Make("taken", log, Mode::kBlock);
  auto dropped = Make("dropped", log);
  thread.Queue(current, false);
  current->fEntered.WaitOpen();
  thread.Queue(taken, false);
  thread.Queue(dropped, false);
  thread.CancelAll();
  // Checked with no wait in between: CancelAll must not return before the current task has ended.
  EXPECT_EQ(current->State(), BackgroundTask::kDone);
  EXPECT_EQ(current->GetError(), dng_error_user_cancel);
  // The worker takes the next task as the cancelled one ends, before the
  // queue is emptied; that one runs to its end, unfinished.
  taken->fEntered.WaitOpen();
  EXPECT_EQ(dropped->State(), BackgroundTask::kDone);
  EXPECT_EQ(dropped->GetError(), dng_error_user_cancel);
  EXPECT_EQ(dropped->fCancelledCalls, 1);
  EXPECT_EQ(dropped->fRuns, 0);
  // Has to come before Drain, whose marker is queued behind this blocked task.
  taken->fRelease.Open();
  Drain(thread);
  EXPECT_EQ(thread.HandBackFinishedTasks(), 1u);  // the marker alone
  for (const auto& task : {current, taken, dropped}) EXPECT_EQ(task->fFinished, 0) << task->fName;
  EXPECT_EQ(taken->GetError(), 0);
}

TEST(BackgroundThreadTest, DestroyingWaitsForTheRunningTask) {
  Log log;
  auto current = Make("current", log, Mode::kUntilCancelled);
  auto queued = Make("queued", log);
  auto thread = std::make_unique<BackgroundThread>();
  thread->Queue(current, false);
  current->fEntered.WaitOpen();
  thread->Queue(queued, false);
  // The current task polls until it is cancelled, so the destructor has to cancel it as well as
  // wait, or this line would hang. The test's own pointers keep the tasks alive for the checks
  // below.
  thread.reset();
  EXPECT_TRUE(current->IsDone());
  EXPECT_EQ(current->GetError(), dng_error_user_cancel);
  EXPECT_EQ(current->fFinished, 0);
  EXPECT_EQ(queued->fFinished, 0);
}

TEST(BackgroundThreadTest, SnifferChecksThroughTheTask) {
  Log log;
  TestTask task("task", log);
  EXPECT_NO_THROW(dng_sniff_for_abort(task.Sniffer()));
  EXPECT_EQ(task.Sniffer()->Priority(), 0u);
  // No thread is involved: the state alone makes the sniffer throw. Both states give the same
  // error code, so the exception does not tell a preemption from a cancellation.
  for (int32 state : {BackgroundTask::kCancelled, BackgroundTask::kPreempted}) {
    task.SetState(state);
    try {
      dng_sniff_for_abort(task.Sniffer());
      // Reached only if the sniffer did not throw; the failure is recorded and the loop goes on to
      // the next state.
      ADD_FAILURE() << state;
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), dng_error_user_cancel);
    }
  }
}

}  // namespace
