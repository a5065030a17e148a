// Cancellation and progress for long work.
#pragma once

#include "dng/foundation/dng_types.h"

class dng_abort_sniffer {
 public:
  dng_abort_sniffer() = default;
  virtual ~dng_abort_sniffer() = default;
  dng_abort_sniffer(const dng_abort_sniffer&) = delete;
  dng_abort_sniffer& operator=(const dng_abort_sniffer&) = delete;

  virtual bool IsThreadSafe() { return false; }

  // Throws user cancel (100003) when the work is to stop.
  virtual void Sniff() = 0;

  virtual void StartTask(const char* /*name*/, real64 /*fraction*/) {}
  virtual void EndTask() {}
  virtual void UpdateProgress(real64 /*fraction*/) {}

  uint32 Priority() const { return fPriority; }
  void SetPriority(uint32 priority) { fPriority = priority; }

 private:
  uint32 fPriority = 2;
};

// Waits while higher-priority work runs, then polls. A thread inside a
// priority scope polls at least at that priority, so it never waits for
// its own scope. Nothing for a null sniffer.
void dng_sniff_for_abort(dng_abort_sniffer* sniffer);
