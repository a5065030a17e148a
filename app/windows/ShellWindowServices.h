// The windows library's answers to what the shell asks of its panes and
// dialogs (WindowServices): the program installs them at start. They own
// the application's draw thread and the preview's tool set.
#pragma once

#include <memory>

#include "app/shell/WindowServices.h"

namespace kst {

class DrawThread;
class PreviewRulerTarget;
class ToolSet;

class ShellWindowServices : public WindowServices {
 public:
  ShellWindowServices();
  ~ShellWindowServices() override;
  ShellWindowServices(const ShellWindowServices&) = delete;
  ShellWindowServices& operator=(const ShellWindowServices&) = delete;

  void StartApplicationParts() override;
  void StopApplicationParts() override;
  void ConnectPanes(BrowserWindow& window) override;
  void DisconnectPanes(BrowserWindow& window) override;
  void SelectNode(BrowserWindow& window, ParentNode* node) override;
  bool HasCurrentImageSet(const BrowserWindow& window) const override;

  void ToggleGenerate(Tarvo::CView& generator) override;
  void ZoomPreview(Tarvo::CView& preview, Zoom zoom) override;
  void SelectTool(Tool tool) override;
  void RefreshImageSet(Tarvo::CView& imageSet) override;
  void ShowNoImageSets(Tarvo::CView& imageSet) override;
  unsigned HandBackFinishedTasks(Tarvo::CView& pane) override;
  unsigned ChooseImageKind(unsigned kinds) override;
  void RunBatch(Batch batch) override;
  void RunPreferences(Tarvo::CExecutable* owner) override;
  void RunSendProfiles(Tarvo::CExecutable* owner) override;
  bool RunOpenDialog(FileDialog& dialog) override;
  void RunAbout(Tarvo::CExecutable* owner) override;
  bool RunSaveDialog(FileDialog& dialog) override;
  void StorePaneFields(BrowserWindow& window) override;
  void LoadPaneFields(BrowserWindow& window) override;
  void ResetCalibration() override;

  // Null outside the application's run.
  ToolSet* GetToolSet() const { return fToolSet.get(); }
  DrawThread* GetDrawThread() const { return fDrawThread.get(); }

 private:
  std::unique_ptr<DrawThread> fDrawThread;
  std::unique_ptr<ToolSet> fToolSet;
  // Where the main window's ruler sends its measurements.
  std::unique_ptr<PreviewRulerTarget> fRulerTarget;
};

// Installs one process-wide instance.
void InstallShellWindowServices();
// The installed instance; null before InstallShellWindowServices.
ShellWindowServices* GetShellWindowServices();

}  // namespace kst
