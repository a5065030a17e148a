/*
 * Runs the two callables given at construction as the task's work and finish, passing the task
 * itself; an empty one does nothing.
 */
#include "app/windows/CalibrationTask.h"

#include <utility>

namespace kst {

CalibrationTask::CalibrationTask(ProfileGenerator& pane, Steps steps)
    : BackgroundTask(nullptr, 0), fPane(pane), fSteps(std::move(steps)) {}

void CalibrationTask::Work() {
  if (fSteps.work) fSteps.work(*this);
}

void CalibrationTask::Finish() {
  if (fSteps.finish) fSteps.finish(*this);
}

void CalibrationTask::SniffForAbort() { dng_sniff_for_abort(Sniffer()); }

}  // namespace kst
