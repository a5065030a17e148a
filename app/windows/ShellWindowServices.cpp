#include "app/windows/ShellWindowServices.h"

#include "app/windows/BackgroundThread.h"
#include "app/windows/ImageSet.h"
#include "app/windows/ProfileGenerator.h"
#include "app/windows/ZururFacade.h"

namespace kst {

void ShellWindowServices::ToggleGenerate(Tarvo::CView& generator) {
  if (auto* pane = dynamic_cast<ProfileGenerator*>(&generator)) pane->ToggleGenerate();
}

void ShellWindowServices::RefreshImageSet(Tarvo::CView& imageSet) {
  if (auto* pane = dynamic_cast<ImageSet*>(&imageSet)) pane->Refresh(false);
}

unsigned ShellWindowServices::HandBackFinishedTasks(Tarvo::CView& pane) {
  if (auto* generator = dynamic_cast<ProfileGenerator*>(&pane))
    return static_cast<unsigned>(generator->GetBackgroundThread().HandBackFinishedTasks());
  return 0;
}

void ShellWindowServices::RunBatch(Batch batch) {
  switch (batch) {
    case Batch::kConvertLensDesignData: return ZururFacade::ConvertLensDesignData();
    case Batch::kUpdateLensInfo: return ZururFacade::UpdateLensInfo();
    case Batch::kUpdateProfileNames: return ZururFacade::UpdateProfileNames();
    case Batch::kReduceVignetteCorrection: return ZururFacade::ReduceVignetteCorrection();
  }
}

void InstallShellWindowServices() {
  static ShellWindowServices services;
  SetWindowServices(&services);
}

}  // namespace kst
