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

class BatchDialogs;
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

  // The File menu's batch commands, through the application's dialogs or
  // the given ones. None touches the open project.
  // Lens design text files of a folder (sub-folders included) become one
  // profile file, each starting from the last converted profile.
  static void ConvertLensDesignData();
  static void ConvertLensDesignData(BatchDialogs& dialogs);
  // A profile file's lens fields replaced by an image's, saved anew.
  static void UpdateLensInfo();
  static void UpdateLensInfo(BatchDialogs& dialogs);
  // Every profile file of a folder rewritten with author and profile names
  // from the preferences.
  static void UpdateProfileNames();
  static void UpdateProfileNames(BatchDialogs& dialogs);
  // A profile file's vignette corrections weakened, least at the smallest
  // aperture.
  static void ReduceVignetteCorrection();
  static void ReduceVignetteCorrection(BatchDialogs& dialogs);
  // The Save Profile dialog, then `text` written where it says; true when
  // written. A failed write is reported and leaves the old file whole.
  static bool SaveProfileText(BatchDialogs& dialogs, const std::string& text, const std::string& name);
  // The files below `folder` whose extension is `extension` (no dot, any
  // case), sub-folders included except those whose names start with a dot,
  // in name order. False when the folder cannot be searched.
  static bool ListFilesByExtension(const std::string& folder, const std::string& extension,
                                   std::vector<std::string>& files);
  // The author detail written when no website is remembered.
  static const char* DefaultWebsite();

  // The vignette gain 1 + k1 r^2 + k2 r^4 + k3 r^6 raised to the power
  // `amount`, to r^6: a weaker (amount < 1) correction of the same shape.
  static void ScaleVignetteParams(double k[3], float amount);
  // Nothing for a null profile or one without a vignette model.
  static void ScaleVignetteModel(TDiduRavaver* profile, float amount);
  // The amount per profile: `base` at the widest f-number of the list,
  // rising to 1 at the smallest (f-numbers 0 or less: `base`).
  static std::vector<float> VignetteAmounts(const std::vector<float>& fNumbers, float base);
  // The batch commands' list of failed files: at most 30 names, each
  // followed by a line feed, then "..." once more failed.
  class ErrorList {
   public:
    void Add(const std::string& fileName);
    const std::string& Text() const { return fText; }

   private:
    int fCount = 0;
    std::string fText;
  };
  // The name proposed for a converted lens design: "Camera (Lens) -
  // RAW.lcp", both names cleaned of the characters a file name may not
  // hold (a slash in the camera's name would otherwise name a folder).
  static std::string ConversionFileName(const std::string& camera, const std::string& lens);
  // Writes a batch command's packet text to folder/name through a
  // temporary file renamed over it: the old file stays whole until the new
  // one is complete. False with `error` set on failure.
  static bool SaveProfileTextTo(const std::string& folder, const std::string& name, const std::string& text,
                                std::string& error);
  // The base amount from the creator text: a number above 0 read whole,
  // else 0.9.
  static float BaseVignetteAmount(const std::string& creator);
};

}  // namespace kst
