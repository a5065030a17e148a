// What the shell asks of the panes and dialogs that live above it: the
// shell finds the main window's panes by identifier, as views, and hands
// them here for the operations only their own classes know. The windows
// library installs its implementation at start; without one every call does
// nothing, which is what a layout with placeholder panes needs.
#pragma once

#include <vector>

#include "framework/core/files/CFileFilter.h"
#include "framework/core/text/CString.h"

namespace Tarvo {
class CExecutable;
class CView;
}  // namespace Tarvo

namespace kst {

class BrowserWindow;
struct ParentNode;

class WindowServices {
 public:
  enum class Zoom { kIn, kOut, kFit, kActualPixels };
  enum class Batch { kConvertLensDesignData, kUpdateLensInfo, kUpdateProfileNames, kReduceVignetteCorrection };
  enum class Tool { kZoom, kHand, kRuler };

  virtual ~WindowServices() = default;
  // The application's draw thread and preview tool set: made before the
  // main window's layout is built (its tool buttons look the set up) and
  // gone after the window.
  virtual void StartApplicationParts() {}
  virtual void StopApplicationParts() {}
  // Joins the main window's panes to the tool set and to each other once
  // its layout is built, and parts them before the window goes.
  virtual void ConnectPanes(BrowserWindow& /*window*/) {}
  virtual void DisconnectPanes(BrowserWindow& /*window*/) {}
  // Shows a node of the project tree in the lists and the strip.
  virtual void SelectNode(BrowserWindow& /*window*/, ParentNode* /*node*/) {}
  virtual bool HasCurrentImageSet(const BrowserWindow& /*window*/) const { return false; }
  // The profile-generator pane's Generate/Stop.
  virtual void ToggleGenerate(Tarvo::CView& /*generator*/) {}
  virtual void ZoomPreview(Tarvo::CView& /*preview*/, Zoom /*zoom*/) {}
  virtual void SelectTool(Tool /*tool*/) {}
  // The image-set pane shows the tree again after images were added.
  virtual void RefreshImageSet(Tarvo::CView& /*imageSet*/) {}
  // No project is left: the image-set pane shows no tree and nothing
  // active, so that no row, group or pane keeps a node of the last one.
  virtual void ShowNoImageSets(Tarvo::CView& /*imageSet*/) {}
  // Moves the done tasks of the pane's background thread out under its lock
  // and runs their finish hooks after it; answers how many.
  virtual unsigned HandBackFinishedTasks(Tarvo::CView& /*pane*/) { return 0; }
  // The image-type question for a drop of several kinds: the kind bit to
  // keep, 0 to add nothing.
  virtual unsigned ChooseImageKind(unsigned /*kinds*/) { return 0; }
  // The four batch commands with their own dialogs.
  virtual void RunBatch(Batch /*batch*/) {}
  virtual void RunPreferences(Tarvo::CExecutable* /*owner*/) {}
  virtual void RunAbout(Tarvo::CExecutable* /*owner*/) {}
  // The dialog of "SendEmailDialog.ulvo", owned by the main window.
  virtual void RunSendProfiles(Tarvo::CExecutable* /*owner*/) {}
  // A file dialog as the shell sets it up; the answers come back in it.
  struct FileDialog {
    Tarvo::CExecutable* owner = nullptr;
    Tarvo::CString title;
    Tarvo::CString folder;  // opened in when it exists
    std::vector<Tarvo::CFileFilter> filters;
    Tarvo::CFileFilter selected;  // preselected when it has a name
    bool multiple = false;
    // Saving: the proposed name, which receives the chosen one.
    Tarvo::CString name;
    bool confirmReplace = true;
    bool allowInvalidNames = false;
    // Answers: the chosen files (opening), the chosen folder (saving), the
    // filter the user ended with, and whether the selection overflowed.
    std::vector<Tarvo::CString> files;
    Tarvo::CString chosenFolder;
    Tarvo::CFileFilter chosenFilter;
    bool bufferTooSmall = false;
  };
  // True when the user confirmed.
  virtual bool RunOpenDialog(FileDialog& /*dialog*/) { return false; }
  virtual bool RunSaveDialog(FileDialog& /*dialog*/) { return false; }
  // The profile-generator and settings panes keep their edit fields in the
  // preferences, or show them from there again.
  virtual void StorePaneFields(BrowserWindow& /*window*/) {}
  virtual void LoadPaneFields(BrowserWindow& /*window*/) {}
  // A new project starts the calibration afresh.
  virtual void ResetCalibration() {}
};

// The installed services; a do-nothing instance when none is.
WindowServices& GetWindowServices();
// Installs services (not owned); null restores the do-nothing instance.
void SetWindowServices(WindowServices* services);

}  // namespace kst
