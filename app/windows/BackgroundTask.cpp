/*
 * A sniffer poll runs the task's Checkpoint, which throws user cancel once the state is cancelled
 * or pre-empted, unwinding the engine call that polled.
 */
#include "app/windows/BackgroundTask.h"

#include "dng/foundation/dng_exception.h"

namespace kst {

void BackgroundSniffer::Sniff() { fTask->Checkpoint(); }

BackgroundTask::BackgroundTask(dng_memory_allocator* allocator, uint32 priority)
    : fAllocator(allocator), fSniffer(this) {
  fSniffer.SetPriority(priority);
}

void BackgroundTask::Checkpoint() {
  const int32 state = State();
  if (state == kCancelled || state == kPreempted) throw dng_exception(dng_error_user_cancel);
}

void BackgroundTask::SetState(int32 state) {
  // Stored before the broadcast, so a woken waiter can already see kDone.
  fState.store(state, std::memory_order_release);
  if (state == kDone) fDoneCondition.Broadcast();
}

}  // namespace kst
