#pragma once

// The application's one draw thread: it develops the visible part of the
// preview's image while the UI thread waits, finishing draws as they come
// in. While a draw runs, work of priority 0 (the panes' reads and the
// calibration) waits at its abort checks.

#include <memory>
#include <vector>

#include "app/windows/DrawTask.h"
#include "dng/foundation/dng_mutex.h"
#include "raw/pipe/wz_sniffer.h"
#include "raw/pipe/wz_thread.h"

namespace kst {

// The draw's sniffer: user cancel (100003) once the draw thread's cancel
// flag is set, polled at most every 0.1 s of engine work.
class DrawThreadSniffer : public wz_sniffer {
 public:
  DrawThreadSniffer(dng_mutex* mutex, const bool* cancel) : fMutex(mutex), fCancel(cancel) {}

 protected:
  void Poll() override;

 private:
  dng_mutex* fMutex;
  const bool* fCancel;
};

class DrawThread : public wz_thread {
 public:
  static constexpr int32 kMutexLevel = 53;

  // Starts the thread at once and becomes the process's draw thread.
  DrawThread();
  // Cancels everything and joins the thread.
  ~DrawThread() override;

  // UI thread: queues the task and waits until it has been painted or
  // cancelled, painting every finished draw meanwhile.
  void Queue(std::unique_ptr<DrawTask> task);
  // The queueing half alone: the draw starts, nothing waits for it.
  void Post(std::unique_ptr<DrawTask> task);
  // UI thread: paints the finished draws, oldest first, until the draw
  // thread is idle or its running draw has been cancelled; wakes at least
  // every 1/30 s. The sniffer (may be null) is polled between finishes.
  void ProcessFinished(dng_abort_sniffer* sniffer);
  // Any thread: forgets the pending and finished draws, and stops the
  // running one at its next poll; no draw queued before it is finished.
  void CancelAll();
  void Stop();

  // How many draws are waiting, being drawn, or drawn and not yet finished.
  size_t PendingCount();
  size_t FinishedCount();

  void Run() override;

 private:
  bool fStop = false;
  bool fCancel = false;
  dng_mutex fMutex{"DrawThread::fMutex", kMutexLevel};
  dng_condition_variable fWorkCondition;
  dng_condition_variable fFinishedCondition;
  std::vector<std::unique_ptr<DrawTask>> fPending;
  std::vector<std::unique_ptr<DrawTask>> fFinished;
  std::unique_ptr<DrawTask> fCurrent;
  bool fStopped = false;
};

// The process's draw thread; null before it is made and after it is gone.
DrawThread* GetDrawThread();

}  // namespace kst
