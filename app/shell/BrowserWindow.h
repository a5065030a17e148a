// The main window: built from "BrowserWindow.ulvo" with the project's panes,
// it wires their broadcasts, keeps its title on the project's name, takes
// the preview's keys, quits through its close box, adds files dropped from
// other programs to the project, and once a second hands the panes'
// finished background tasks back to the UI thread. Its size, splitters and
// saved placement follow the screen and the preferences.
#pragma once

#include <memory>

#include "app/shell/BrowserWindowView.h"
#include "app/shell/SingleInstance.h"
#include "framework/core/messaging/CPointL.h"
#include "framework/core/process/CTimer.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {
class CSizeBar;
}  // namespace Tarvo

namespace kst {

class BrowserDocument;
class PendingImageList;

// The default content size on a primary monitor of `monitor`'s size.
Tarvo::CPointL DefaultWindowSize(const Tarvo::CRectL& monitor);

class BrowserWindow : public Tarvo::CWindow, public BrowserWindowView, public HandOverTarget {
 public:
  static constexpr char kLayoutName[] = "BrowserWindow.ulvo";

  // For the document, before its layout is loaded into it.
  explicit BrowserWindow(BrowserDocument* document);
  // For a layout that makes the window itself.
  BrowserWindow(Tarvo::CMessenger* super, const Tarvo::CLayoutItem& item);
  ~BrowserWindow() override;

  BrowserDocument* GetDocument() const { return fDocument; }
  // The panes, searched in the whole tree by identifier; null when absent.
  Tarvo::CView* GetImagePreview() const;
  Tarvo::CView* GetImagePreviewTool() const;
  Tarvo::CView* GetProfileGenerator() const;
  Tarvo::CView* GetImageSet() const;
  Tarvo::CView* GetCustomSet() const;
  Tarvo::CView* GetThumbnail() const;
  Tarvo::CView* GetSettingPane() const { return fSettingPane; }

  // The base title, " - " and the current project's name (the base title
  // alone without a project).
  void UpdateTitle();

  // What the panes and the single instance ask of the window.
  void SelectNode(ParentNode* node) override;
  bool HasCurrentImageSet() const override;
  void ShowAndActivate() override;
  std::uint32_t ChooseImageKind(std::uint32_t kinds) override;
  void RefreshImageSet() override;

  // Size rules.
  virtual void SetMinimumSize(const Tarvo::CPointL& size);
  Tarvo::CPointL GetMinSize() const override { return fMinimumSize; }
  Tarvo::CPointL GetMaxSize() const override;
  void ResizeFrameBy(const Tarvo::CRectL& delta) override;
  void RestoreLayout();
  void SaveLayout();

  // Framework protocol.
  void Initialize() override;
  void EndExecution() override;
  bool HandleCommand(const Tarvo::CCommandMessage& message) override;
  bool HandleValue(const Tarvo::CValueMessage&) override { return false; }
  bool HandleKey(const Tarvo::CKeyboardMessage& message) override;
  // Dropped files: the window is the target of files from other programs.
  Tarvo::CView* FindDropView(Tarvo::CDrop& drop) override;
  void DropHook2(Tarvo::CDrop& drop) override;
  void DropHook5(Tarvo::CDrop& drop) override;

  // The timers' work, also for tests: adding what was dropped, and handing
  // back finished background tasks (answers how many).
  void AddDroppedFiles();
  unsigned HandBackFinishedTasks();
  Tarvo::CTimer& GetTaskTimer() { return fTaskTimer; }
  Tarvo::CTimer& GetDropTimer() { return fDropTimer; }

 private:
  void Construct();
  Tarvo::CView* FindPane(const char* id) const;
  template <class T>
  T* Find(const char* id) const {
    return dynamic_cast<T*>(FindPane(id));
  }
  bool IsStored() const { return fLeftSplitter != nullptr; }

  BrowserDocument* fDocument = nullptr;
  Tarvo::CView* fSettingPane = nullptr;
  Tarvo::CPointL fMinimumSize{0, 0};
  Tarvo::CSizeBar* fTopSplitter = nullptr;
  Tarvo::CSizeBar* fLeftSplitter = nullptr;
  Tarvo::CSizeBar* fRightSplitter = nullptr;
  Tarvo::CSizeBar* fCenterSplitter = nullptr;
  Tarvo::CSizeBar* fImageSetSplitter = nullptr;
  // The frames, as views: a pane's own class may stand in for a frame pane.
  Tarvo::CView* fImageSetFrame = nullptr;
  Tarvo::CView* fCustomSetFrame = nullptr;
  Tarvo::CView* fLeftFrame = nullptr;
  Tarvo::CView* fCenterFrame = nullptr;
  PendingImageList* fPending = nullptr;
  Tarvo::CTimer fDropTimer;
  bool fDropFailed = false;
  // Files are offered but their list comes only with the drop.
  bool fListAwaited = false;
  bool fFirstLayout = true;
  // The left column's width before a narrow window squeezed it (0: not
  // squeezed), and the width it was squeezed to.
  std::int32_t fLeftWanted = 0;
  std::int32_t fLeftSqueezed = 0;
  Tarvo::CTimer fTaskTimer;
};

// The builder of the layout class "BrowserWindow".
void RegisterBrowserWindowBuilder();

}  // namespace kst
