#pragma once

// A pane's worker thread: a first-in-first-out queue of tasks run one at a
// time, cooperative cancellation, and the list of started tasks the UI
// thread hands back.

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "app/windows/BackgroundTask.h"
#include "dng/foundation/dng_mutex.h"
#include "platform/WinKernel.h"
#include "raw/pipe/wz_thread.h"

namespace kst {

using BackgroundTaskRef = std::shared_ptr<BackgroundTask>;

class BackgroundThread : public wz_thread {
 public:
  // Raw reads, OpenCV and LAPACK run on the worker.
  static constexpr uint64 kStackBytes = uint64(1) << 20;

  // The operating-system thread starts with the first task.
  BackgroundThread();
  // Cancels everything, then stops and joins the worker.
  ~BackgroundThread() override;

  // A priority task goes to the front and pre-empts the running one, which
  // is queued again behind it once it stops at a checkpoint. Memory full
  // (100005) when the thread cannot be started; the task is then not queued.
  void Queue(const BackgroundTaskRef& task, bool priority);
  // Cancels the current task and waits for it, ends every queued task with
  // user cancel and forgets every started task: none of them is finished.
  void CancelAll();
  // The caller holds the queue mutex (once); returns when the task is done.
  void WaitUntilDone(BackgroundTask& task);

  // For the UI thread's hand-back; the list is guarded by the lock.
  std::list<BackgroundTaskRef>& GetStartedTasks() { return fStarted; }
  CRITICAL_SECTION& GetStartedTasksLock() { return fStartedLock; }

  // The hand-back's collection: removes the done tasks from the started
  // list, in the order they were started, under the started-list lock.
  std::vector<BackgroundTaskRef> TakeFinishedTasks();
  // Runs the finish hooks of the collected tasks, outside every lock. Called
  // on the UI thread; returns how many were handed back.
  size_t HandBackFinishedTasks();
  // Called on the worker each time it has ended a task, outside the queue
  // mutex, so that the UI thread can be woken to hand it back at once
  // rather than at its timer's next tick. Empty: the timer alone.
  void SetDoneNotice(std::function<void()> notice);

  void Run() override;

 private:
  void Execute();

  bool fStop = false;
  std::function<void()> fDoneNotice;
  dng_condition_variable fWorkCondition;
  dng_mutex fMutex{"BackgroundMutex", 51};
  CRITICAL_SECTION fStartedLock;
  BackgroundTaskRef fCurrent;
  std::deque<BackgroundTaskRef> fQueue;
  std::list<BackgroundTaskRef> fStarted;
};

}  // namespace kst
