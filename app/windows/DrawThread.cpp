/*
 * Moves tasks from the pending list through the one being drawn to the finished list, from which
 * the UI thread paints them. One mutex guards the lists, the current task and the cancel and stop
 * flags, while Draw, Finish and the destructors of dropped tasks run outside it. Queue posts a
 * task and then paints until nothing is left to wait for; Stop cancels, wakes the thread and joins
 * it.
 */
#include "app/windows/DrawThread.h"

#include <atomic>

#include "dng/foundation/dng_exception.h"

namespace kst {

namespace {

std::atomic<DrawThread*> gDrawThread{nullptr};

// The UI thread's wake-up while it waits for a draw.
constexpr double kFinishWaitSeconds = 1.0 / 30.0;

}  // namespace

DrawThread* GetDrawThread() { return gDrawThread.load(std::memory_order_acquire); }

void DrawThreadSniffer::Poll() {
  dng_scoped_mutex_lock lock(fMutex);
  if (*fCancel) dng_throw_exception(dng_error_user_cancel);
}

DrawThread::DrawThread() : wz_thread(nullptr) {
  gDrawThread.store(this, std::memory_order_release);
  Start(0);
}

// Joins before the members go, since Run uses them until it returns.
DrawThread::~DrawThread() { Stop(); }

void DrawThread::Stop() {
  if (fStopped) return;
  fStopped = true;
  CancelAll();
  {
    dng_scoped_mutex_lock lock(fMutex);
    fStop = true;
    fWorkCondition.Signal();
  }
  Wait();
  DrawThread* self = this;
  // Clears the global only if it still points here, so a thread registered later keeps its place.
  gDrawThread.compare_exchange_strong(self, nullptr);
}

void DrawThread::Run() {
  for (;;) {
    // Only this thread sets and clears the current task.
    DrawTask* drawing = nullptr;
    {
      dng_scoped_mutex_lock lock(fMutex);
      while (!fStop && fPending.empty()) fWorkCondition.Wait(fMutex);
      if (fStop) return;
      fCurrent = std::move(fPending.front());
      fPending.erase(fPending.begin());
      // fCurrent keeps ownership during the draw, so PendingCount and CancelAll still see the
      // task.
      drawing = fCurrent.get();
    }
    bool drawn = false;
    try {
      dng_priority_scope priority(1);
      DrawThreadSniffer sniffer(&fMutex, &fCancel);
      sniffer.SetPriority(1);
      dng_sniff_for_abort(&sniffer);
      drawing->Draw(&sniffer);
      drawn = true;
    } catch (...) {
    }
    std::unique_ptr<DrawTask> dropped;
    {
      dng_scoped_mutex_lock lock(fMutex);
      // Tests the flag again because a cancel may come after the draw's last poll; such a draw
      // must not be painted.
      if (drawn && !fCancel)
        fFinished.push_back(std::move(fCurrent));
      else
        dropped = std::move(fCurrent);
      fCurrent.reset();
      // Cleared under the same lock that empties fCurrent, so a cancel cannot spill over to the
      // next draw.
      fCancel = false;
      fFinishedCondition.Broadcast();
    }
    // A task's destructor may take other locks: never under the mutex.
    dropped.reset();
  }
}

void DrawThread::Queue(std::unique_ptr<DrawTask> task) {
  Post(std::move(task));
  ProcessFinished(nullptr);
}

void DrawThread::Post(std::unique_ptr<DrawTask> task) {
  if (!task) return;
  dng_scoped_mutex_lock lock(fMutex);
  fPending.push_back(std::move(task));
  fWorkCondition.Signal();
}

void DrawThread::ProcessFinished(dng_abort_sniffer* sniffer) {
  for (;;) {
    dng_sniff_for_abort(sniffer);
    std::unique_ptr<DrawTask> task;
    {
      dng_scoped_mutex_lock lock(fMutex);
      // A cancelled draw will be dropped, so there is nothing to wait for.
      if (fFinished.empty() && fPending.empty() && (!fCurrent || fCancel)) return;
      // The time limit lets the sniffer be polled during a long draw.
      if (fFinished.empty()) fFinishedCondition.Wait(fMutex, kFinishWaitSeconds);
      if (!fFinished.empty()) {
        task = std::move(fFinished.front());
        fFinished.erase(fFinished.begin());
      }
    }
    if (task) {
      dng_sniff_for_abort(sniffer);
      try {
        task->Finish();
      } catch (...) {
      }
    }
  }
}

void DrawThread::CancelAll() {
  std::vector<std::unique_ptr<DrawTask>> dropped;
  {
    dng_scoped_mutex_lock lock(fMutex);
    for (auto& task : fFinished) dropped.push_back(std::move(task));
    for (auto& task : fPending) dropped.push_back(std::move(task));
    fFinished.clear();
    fPending.clear();
    // Set only while a draw runs; otherwise the flag would linger and stop the next one.
    if (fCurrent) fCancel = true;
  }
  // Their destructors run outside the mutex (a draw may hold the last
  // reference to an image).
}

size_t DrawThread::PendingCount() {
  dng_scoped_mutex_lock lock(fMutex);
  return fPending.size() + fFinished.size() + (fCurrent ? 1 : 0);
}

size_t DrawThread::FinishedCount() {
  dng_scoped_mutex_lock lock(fMutex);
  return fFinished.size();
}

}  // namespace kst
