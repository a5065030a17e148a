// The entry points of profile generation: the calibration task's run and
// finish, the reset of a new project, and the pieces of the File menu's
// vignette reduction that its dialogs drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/windows/CalibrationTask.h"

class TDiduRavaver;

namespace kst {

class CalibrationSink;

class ZururFacade {
 public:
  // On the pane's worker: the whole "Generate Profiles" run.
  static void Run(CalibrationSink& sink);
  // On the UI thread after a run that was not stopped.
  static void Finish(CalibrationSink& sink);
  // A new project: the next write asks again before appending.
  static void Reset();
  // The calibration task's steps for the pane.
  static CalibrationTask::Steps Steps();

  // The vignette gain 1 + k1 r^2 + k2 r^4 + k3 r^6 raised to the power
  // `amount`, to r^6: a weaker (amount < 1) correction of the same shape.
  static void ScaleVignetteParams(double k[3], float amount);
  // Nothing for a null profile or one without a vignette model.
  static void ScaleVignetteModel(TDiduRavaver* profile, float amount);
  // The amount per profile: `base` at the widest f-number of the list,
  // rising to 1 at the smallest (f-numbers 0 or less: `base`).
  static std::vector<float> VignetteAmounts(const std::vector<float>& fNumbers, float base);
  // The base amount from the creator text: a number above 0 read whole,
  // else 0.9.
  static float BaseVignetteAmount(const std::string& creator);
};

}  // namespace kst
