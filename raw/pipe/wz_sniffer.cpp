/*
 * Maps nested task progress onto one overall fraction, throttles polling by elapsed time, and
 * carries a cancel between the threads of an area task. The master sniffer turns an exception from
 * its client into a stored error code, and the slave sniffer throws once it sees a code there.
 * StartTask and EndTask must pair up, since every level holds its own start and end.
 */
#include "raw/pipe/wz_sniffer.h"

#include <chrono>
#include <cmath>

#include "dng/foundation/dng_exception.h"

real64 wz_sniffer::Clock() const {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<real64>(clock::now().time_since_epoch()).count();
}

void wz_sniffer::Sniff() {
  if (std::fabs(Clock() - fLastPoll) > fPollInterval) {
    // A poll that throws leaves the time as it was, so the next sniff polls again.
    Poll();
    fLastPoll = Clock();
  }
}

void wz_sniffer::StartTask(const char*, real64 fraction) {
  if (fDepth >= kWZMaxSnifferDepth) dng_throw_program_error("progress tasks nested too deeply");
  ++fDepth;
  fStart[fDepth] = fProgress;
  // The end is fixed from the progress at this moment: at 0.2 inside a task ending at 1.0, a
  // fraction of 0.5 gives 0.6.
  fEnd[fDepth] = fProgress + (fEnd[fDepth - 1] - fProgress) * fraction;
}

void wz_sniffer::EndTask() {
  // Unbalanced: there is no task to end, and no level below the whole job.
  if (fDepth <= 0) dng_throw_program_error("progress task ended without one open");
  fProgress = fEnd[fDepth];
  --fDepth;
}

void wz_sniffer::UpdateProgress(real64 fraction) {
  fProgress = fStart[fDepth] + (fEnd[fDepth] - fStart[fDepth]) * fraction;
  dng_sniff_for_abort(this);
}

wz_default_sniffer::wz_default_sniffer() : fOwner(std::this_thread::get_id()) { SetPollInterval(1.0); }

wz_area_task_master_sniffer::wz_area_task_master_sniffer(dng_abort_sniffer* client, dng_mutex& taskMutex,
                                                         int32& errorCode)
    : fClient(client), fTaskMutex(taskMutex), fErrorCode(errorCode) {
  if (client) SetPriority(client->Priority());
}

void wz_area_task_master_sniffer::Sniff() {
  dng_scoped_mutex_lock lock(fTaskMutex);
  if (fErrorCode != 0 || !fClient) return;
  try {
    fClient->Sniff();
  } catch (...) {
    fErrorCode = dng_error_user_cancel;
  }
}

void wz_area_task_slave_sniffer::Sniff() {
  dng_scoped_mutex_lock lock(fTaskMutex);
  if (fErrorCode != 0) dng_throw_exception(dng_error_user_cancel);
}
