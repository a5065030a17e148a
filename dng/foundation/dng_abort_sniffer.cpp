/*
 * Waits at the higher of the sniffer's and the thread's priority, and polls for cancellation only
 * after that wait.
 */
#include "dng/foundation/dng_abort_sniffer.h"

#include <algorithm>

#include "dng/foundation/dng_mutex.h"

void dng_sniff_for_abort(dng_abort_sniffer* sniffer) {
  if (!sniffer) return;
  const uint32 priority = std::max(sniffer->Priority(), dng_priority_manager::ThreadScopePriority());
  dng_priority_manager::Get().WaitForPriority(priority);
  sniffer->Sniff();
}
