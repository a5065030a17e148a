// The windows library's answers to what the shell asks of its panes and
// dialogs (WindowServices): the program installs them at start.
#pragma once

#include "app/shell/WindowServices.h"

namespace kst {

class ShellWindowServices : public WindowServices {
 public:
  void ToggleGenerate(Tarvo::CView& generator) override;
  void RefreshImageSet(Tarvo::CView& imageSet) override;
  unsigned HandBackFinishedTasks(Tarvo::CView& pane) override;
  void RunBatch(Batch batch) override;
};

// Installs one process-wide instance.
void InstallShellWindowServices();

}  // namespace kst
