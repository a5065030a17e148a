#pragma once

// The one-line tool bar under the image preview: the zoom panel with its
// menu of percentages and Fit in View, the previewed file's name and the
// buttons of the preview's tools. The preview keeps it enabled exactly
// while it shows a drawable image.

#include <memory>
#include <string>

#include "app/windows/RowFit.h"
#include "framework/controls/CMenu.h"
#include "framework/windows/CFramePane.h"

namespace Tarvo {
class CZoomPanel;
}

namespace kst {

class ImagePreview;

// The zoom menu: 6 % to 400 % and Fit in View.
class PreviewZoomRatioMenu : public Tarvo::CMenu {
 public:
  PreviewZoomRatioMenu();
  ~PreviewZoomRatioMenu() override;
  PreviewZoomRatioMenu(const PreviewZoomRatioMenu&) = delete;
  PreviewZoomRatioMenu& operator=(const PreviewZoomRatioMenu&) = delete;

  // Whether a command is one of the menu's (their identifiers are
  // consecutive, Fit in View last).
  static bool IsZoomCommand(Tarvo::CObjID id);
  static Tarvo::CObjID FitViewCommand();
  // The scale a command sets (1 for any other identifier).
  static double ScaleOf(Tarvo::CObjID id);
};

class ImagePreviewTool : public Tarvo::CFramePane {
 public:
  ImagePreviewTool(Tarvo::CView* super, const Tarvo::CLayoutItem& item);
  // A tool bar of its own in `frame`, with its zoom panel, file name and
  // tool buttons (tests and tools).
  ImagePreviewTool(Tarvo::CView* super, const Tarvo::CRectL& frame);
  ~ImagePreviewTool() override;
  ImagePreviewTool(const ImagePreviewTool&) = delete;
  ImagePreviewTool& operator=(const ImagePreviewTool&) = delete;

  void Initialize() override;
  // The preview the zoom commands act on.
  void SetPreview(ImagePreview* preview) { fPreview = preview; }
  void SetFileName(const std::string& name);
  std::string GetFileName() const;
  Tarvo::CZoomPanel* GetZoomPanel() const { return fZoomPanel; }
  PreviewZoomRatioMenu* GetZoomMenu() const { return fZoomMenu.get(); }
  void ShowScale(double scale);
  void SetToolsEnabled(bool on);
  void HandleZoomCommand(Tarvo::CObjID id);

  bool HandleCommand(const Tarvo::CCommandMessage& message) override;
  bool HandleMenu(const Tarvo::CMenuMessage& message) override;
  void ResizeSubViews(const Tarvo::CRectL& delta) override;

 private:
  RowFit fRow;
  std::unique_ptr<PreviewZoomRatioMenu> fZoomMenu;
  Tarvo::CZoomPanel* fZoomPanel = nullptr;
  ImagePreview* fPreview = nullptr;
};

// The zoom panel of that identifier among the view's sub-views (deep:
// searched through nested views), or null.
Tarvo::CZoomPanel* FindZoomPanel(Tarvo::CView* view, Tarvo::CObjID id, bool deep);

}  // namespace kst
