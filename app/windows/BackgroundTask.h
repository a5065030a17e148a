#pragma once

// A unit of work for a pane's worker thread: it runs on the worker, polls
// for cancellation through its sniffer and hands its result back on the UI
// thread through its finish hook.

#include <atomic>

#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_types.h"

class dng_memory_allocator;

namespace kst {

class BackgroundTask;

// The task's abort sniffer: every engine operation the task calls polls it,
// and a poll is the task's checkpoint.
class BackgroundSniffer : public dng_abort_sniffer {
 public:
  explicit BackgroundSniffer(BackgroundTask* task) : fTask(task) {}
  void Sniff() override;

 private:
  BackgroundTask* fTask;
};

class BackgroundTask {
 public:
  enum : int32 {
    kNew = 0,
    kQueued = 1,
    kRunning = 2,
    kCancelled = 3,
    kPreempted = 4,
    kDone = 5,
  };

  // The allocator may be null; the sniffer polls at `priority`.
  BackgroundTask(dng_memory_allocator* allocator, uint32 priority);
  virtual ~BackgroundTask() = default;
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Runs on the UI thread when the finished task is handed back.
  virtual void Finish() {}
  // Runs on the worker thread.
  virtual void Work() = 0;
  // User cancel (100003) once the task is cancelled or pre-empted.
  virtual void Checkpoint();
  // Runs when the task is cancelled while still waiting in the queue.
  virtual void Cancelled() {}

  // The thread changes state and error under its queue mutex; anyone may
  // read them at any time.
  void SetState(int32 state);
  int32 State() const { return fState.load(std::memory_order_acquire); }
  bool IsDone() const { return State() == kDone; }
  bool IsCancelled() const { return State() == kCancelled; }
  int32 GetError() const { return fError.load(std::memory_order_acquire); }
  void SetError(int32 code) { fError.store(code, std::memory_order_release); }

  dng_abort_sniffer* Sniffer() { return &fSniffer; }
  dng_memory_allocator* Allocator() const { return fAllocator; }

 private:
  friend class BackgroundThread;

  dng_memory_allocator* fAllocator;
  BackgroundSniffer fSniffer;
  std::atomic<int32> fState{kNew};
  dng_condition_variable fDoneCondition;
  std::atomic<int32> fError{0};
};

}  // namespace kst
