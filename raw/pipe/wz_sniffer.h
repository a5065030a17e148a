// The engine's abort sniffers: progress through nested tasks with a
// throttled poll, and the two sniffers a multi-threaded area task puts
// between the caller's sniffer and its workers.
#pragma once

#include <thread>

#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_types.h"

inline constexpr int32 kWZMaxSnifferDepth = 100;

// Not thread-safe: one thread at a time uses it.
class wz_sniffer : public dng_abort_sniffer {
 public:
  wz_sniffer() = default;

  // Polls when more than the poll interval has passed since the last poll.
  void Sniff() override;
  // The new task covers `fraction` of what remains of the enclosing one from
  // the current progress on. More than 100 open tasks: program error.
  void StartTask(const char* name, real64 fraction) override;
  // Program error when no task is open.
  void EndTask() override;
  // Sets the progress within the innermost task; also a cancellation point.
  void UpdateProgress(real64 fraction) override;

  int32 Depth() const { return fDepth; }
  real64 PollInterval() const { return fPollInterval; }
  void SetPollInterval(real64 seconds) { fPollInterval = seconds; }

  // The overall fraction done, for a progress bar.
  real64 fProgress = 0.0;

 protected:
  // Throws to cancel.
  virtual void Poll() = 0;
  // Seconds on a monotonic clock.
  virtual real64 Clock() const;

 private:
  int32 fDepth = 0;
  real64 fStart[kWZMaxSnifferDepth + 1] = {0.0};
  real64 fEnd[kWZMaxSnifferDepth + 1] = {1.0};
  real64 fLastPoll = 0.0;
  real64 fPollInterval = 0.1;
};

// What the engine's host uses when its user gives no sniffer: it reports
// progress and never cancels.
class wz_default_sniffer : public wz_sniffer {
 public:
  wz_default_sniffer();

  std::thread::id OwnerThread() const { return fOwner; }

 protected:
  void Poll() override {}

 private:
  std::thread::id fOwner;
};

// Stands for the caller's sniffer on the master thread of an area task: a
// cancel becomes user cancel (100003) in the run's error slot; it never
// throws itself, and stops asking once the slot is set.
class wz_area_task_master_sniffer : public dng_abort_sniffer {
 public:
  wz_area_task_master_sniffer(dng_abort_sniffer* client, dng_mutex& taskMutex, int32& errorCode);
  void Sniff() override;

 private:
  dng_abort_sniffer* fClient;
  dng_mutex& fTaskMutex;
  int32& fErrorCode;
};

// What the workers sniff: user cancel (100003) once any error is stored.
class wz_area_task_slave_sniffer : public dng_abort_sniffer {
 public:
  wz_area_task_slave_sniffer(dng_mutex& taskMutex, int32& errorCode) : fTaskMutex(taskMutex), fErrorCode(errorCode) {}
  bool IsThreadSafe() override { return true; }
  void Sniff() override;

 private:
  dng_mutex& fTaskMutex;
  int32& fErrorCode;
};
