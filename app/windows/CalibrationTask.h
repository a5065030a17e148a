// The profile-generation run on the profile-generator pane's worker: its
// work runs on the worker thread and posts through the pane, its finish
// runs on the UI thread when the finished task is handed back.
#pragma once

#include <functional>

#include "app/windows/BackgroundTask.h"

namespace kst {

class ProfileGenerator;

class CalibrationTask : public BackgroundTask {
 public:
  // What a run does; either part may be empty.
  struct Steps {
    std::function<void(CalibrationTask&)> work;
    std::function<void(CalibrationTask&)> finish;
  };

  CalibrationTask(ProfileGenerator& pane, Steps steps);

  void Work() override;
  void Finish() override;
  // Waits while work of a higher priority runs, then the checkpoint: user
  // cancel (100003) once the run is cancelled.
  virtual void SniffForAbort();

  ProfileGenerator& GetPane() const { return fPane; }

 private:
  ProfileGenerator& fPane;
  Steps fSteps;
};

}  // namespace kst
