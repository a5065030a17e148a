#include "app/windows/CalibrationTask.h"

#include <utility>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/windows/ProfileGenerator.h"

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

CalibrationTask::Steps CalibrationTask::StandInSteps() {
  Steps steps;
  steps.work = [](CalibrationTask& task) {
    ProfileGenerator& pane = task.GetPane();
    std::vector<ParentNode*> images;
    {
      // The tree's image records are the status lock's.
      std::lock_guard lock(pane.GetStatusLock());
      Application* application = GetApplication();
      ImageSetTree* tree = application ? application->GetImageSetTree() : nullptr;
      if (tree && tree->GetRoot()) tree->GetRoot()->CollectTickedImages(images, true);
    }
    pane.PostStatus(
        ProfileGenerator::kStageStarted, 0.0,
        Tarvo::CString("$$$/Project/ProfileGenerator/Preparing/Message=Preparing the ticked images").Localize());
    for (size_t i = 0; i < images.size(); ++i) {
      pane.SetCurrentImage(images[i]);
      pane.PostStatus(ProfileGenerator::kProgress, double(i + 1) / double(images.size()), images[i]->Name);
    }
    pane.SetError(Tarvo::CString("$$$/Project/ProfileGenerator/NotBuilt/Message=No profile was calculated: this "
                                 "version cannot calibrate yet.")
                      .Localize());
  };
  steps.finish = [](CalibrationTask& task) {
    task.GetPane().PostStatus(ProfileGenerator::kRunFinished, 0.0, Tarvo::CString());
  };
  return steps;
}

}  // namespace kst
