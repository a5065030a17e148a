/*
 * Runs queued tasks one at a time on a worker thread. Queue starts the thread with the first task;
 * Run takes tasks from the front, lists each as started and passes it to Execute, which ends it or
 * puts it back. fMutex guards the queue, the current task and the stop flag; the worker lets go of
 * it while a task works, a notice runs or the queue is empty. HandBackFinishedTasks collects done
 * tasks from the started list, which has its own lock.
 */
#include "app/windows/BackgroundThread.h"

#include <exception>
#include <utility>

#include "dng/foundation/dng_exception.h"

namespace kst {

namespace {

// Taken after fMutex where both are held, as in CancelAll and Run; the opposite order could
// deadlock.
class StartedListLock {
 public:
  explicit StartedListLock(CRITICAL_SECTION& section) : fSection(section) { EnterCriticalSection(&fSection); }
  ~StartedListLock() { LeaveCriticalSection(&fSection); }
  StartedListLock(const StartedListLock&) = delete;
  StartedListLock& operator=(const StartedListLock&) = delete;

 private:
  CRITICAL_SECTION& fSection;
};

}  // namespace

BackgroundThread::BackgroundThread() : wz_thread(nullptr) { InitializeCriticalSection(&fStartedLock); }

BackgroundThread::~BackgroundThread() {
  CancelAll();
  if (IsStarted()) {
    // Held so that the worker cannot test fStop, miss the signal and then sleep for good.
    dng_scoped_mutex_lock lock(fMutex);
    fStop = true;
    fWorkCondition.Signal();
  }
  // Called with fMutex released, because the worker must retake it to leave Run.
  Wait();
  fStarted.clear();
  fQueue.clear();
  fCurrent.reset();
  DeleteCriticalSection(&fStartedLock);
}

void BackgroundThread::Queue(const BackgroundTaskRef& task, bool priority) {
  if (!task) dng_throw_program_error("no task to queue");
  dng_scoped_mutex_lock lock(fMutex);
  // Comes before the push, so a failed start leaves the queue unchanged. The new worker blocks on
  // fMutex in Run until this call lets go of it.
  if (!IsStarted()) Start(kStackBytes);
  if (priority) {
    if (fCurrent && fCurrent->State() == BackgroundTask::kRunning) fCurrent->SetState(BackgroundTask::kPreempted);
    fQueue.push_front(task);
  } else {
    fQueue.push_back(task);
  }
  task->SetState(BackgroundTask::kQueued);
  fWorkCondition.Signal();
}

void BackgroundThread::CancelAll() {
  dng_scoped_mutex_lock lock(fMutex);
  if (IsStarted() && fCurrent) {
    // Keep the task alive while waiting: the worker clears its own reference.
    const BackgroundTaskRef current = fCurrent;
    current->SetState(BackgroundTask::kCancelled);
    WaitUntilDone(*current);
  }
  for (const BackgroundTaskRef& task : fQueue) {
    if (task == fCurrent) continue;
    task->SetError(dng_error_user_cancel);
    task->SetState(BackgroundTask::kDone);
    task->Cancelled();
  }
  fQueue.clear();
  StartedListLock started(fStartedLock);
  fStarted.clear();
}

// The wait gives up fMutex while it sleeps, which Execute needs to mark the task done; the loop
// tests again after each wake.
void BackgroundThread::WaitUntilDone(BackgroundTask& task) {
  while (!task.IsDone()) task.fDoneCondition.Wait(fMutex);
}

std::vector<BackgroundTaskRef> BackgroundThread::TakeFinishedTasks() {
  std::vector<BackgroundTaskRef> finished;
  StartedListLock started(fStartedLock);
  for (auto it = fStarted.begin(); it != fStarted.end();) {
    if ((*it)->IsDone()) {
      finished.push_back(std::move(*it));
      it = fStarted.erase(it);
    } else {
      ++it;
    }
  }
  return finished;
}

size_t BackgroundThread::HandBackFinishedTasks() {
  const std::vector<BackgroundTaskRef> finished = TakeFinishedTasks();
  for (const BackgroundTaskRef& task : finished) task->Finish();
  return finished.size();
}

void BackgroundThread::SetDoneNotice(std::function<void()> notice) {
  dng_scoped_mutex_lock lock(fMutex);
  fDoneNotice = std::move(notice);
}

void BackgroundThread::Run() {
  dng_scoped_mutex_lock lock(fMutex);
  while (!fStop) {
    if (!fQueue.empty()) {
      fCurrent = fQueue.front();
      fQueue.pop_front();
      fCurrent->SetState(BackgroundTask::kRunning);
    } else {
      fCurrent.reset();
    }
    if (fCurrent) {
      {
        StartedListLock started(fStartedLock);
        fStarted.push_back(fCurrent);
      }
      Execute();
    } else {
      fWorkCondition.Wait(fMutex);
    }
  }
}

void BackgroundThread::Execute() {
  const BackgroundTaskRef task = fCurrent;
  int32 error = 0;
  {
    dng_scoped_mutex_unlock unlocked(&fMutex);
    try {
      task->Checkpoint();
      task->Work();
    } catch (const dng_exception& e) {
      error = e.ErrorCode();
    } catch (...) {
      error = dng_error_program;
    }
  }
  task->SetError(error);
  // A pre-empted task goes back only if it stopped with user cancel; one that completed its work
  // first is done. With the queue at P, A, a stopped T goes in at index 1, giving P, T, A.
  if (task->State() == BackgroundTask::kPreempted && error == dng_error_user_cancel) {
    // Behind the priority task that pre-empted it.
    fQueue.insert(fQueue.empty() ? fQueue.begin() : fQueue.begin() + 1, task);
    task->SetState(BackgroundTask::kQueued);
  } else {
    task->SetState(BackgroundTask::kDone);
  }
  fCurrent.reset();
  if (fDoneNotice && task->IsDone()) {
    // Copied under the mutex, as SetDoneNotice may replace the original during the call.
    const std::function<void()> notice = fDoneNotice;
    dng_scoped_mutex_unlock unlocked(&fMutex);
    try {
      notice();
    } catch (...) {
      // The timer hands the task back all the same.
    }
  }
}

}  // namespace kst
