#pragma once

// The preview's mouse tools: zoom, hand and ruler, in one group of the
// application's one tool set. Each may hand an event to another by its
// modifiers (Ctrl or Alt over the hand or ruler zoom; Ctrl over the zoom
// tool pans), with the modifiers changed for the tool that takes it.

#include <memory>

#include "framework/windows/CTool.h"

namespace Tarvo {
class CToolButton;
}

namespace kst {

class ImagePreview;

class PreviewTool : public Tarvo::CTool {
 public:
  using CTool::CTool;
  // The tool that takes an event with these modifiers (changed for it), or
  // null for this one.
  virtual Tarvo::CTool* Substitute(Tarvo::CKeyModifiers& modifiers) const = 0;
  // The tool at the end of the substitutions and the event as it gets it.
  Tarvo::CTool* Resolve(Tarvo::CKeyModifiers& modifiers);

  void ToolAdjustCursor(Tarvo::CView* view, const Tarvo::CInputState& state) override;
  void ToolAdjustCursor2(Tarvo::CView* view, const Tarvo::CInputState& state) override;
  void ToolPressPrimary(Tarvo::CView* view, const Tarvo::CInputSample& sample) override;
  bool ToolMultiClickPrimary(Tarvo::CView* view, const Tarvo::CInputSample& sample, std::uint32_t count) override;
};

class ZoomTool : public PreviewTool {
 public:
  explicit ZoomTool(Tarvo::CToolGroup* group);
  Tarvo::CTool* Substitute(Tarvo::CKeyModifiers& modifiers) const override;
  void AdjustCursor(Tarvo::CView* view, const Tarvo::CInputState& state) override;
  void AdjustCursor2(Tarvo::CView* view, const Tarvo::CInputState& state) override;
  void PressPrimary(Tarvo::CView* view, const Tarvo::CInputSample& sample) override;
  bool MultiClickPrimary(Tarvo::CView* view, const Tarvo::CInputSample& sample, std::uint32_t count) override;
  // The cursor over the preview: 25008 in, 25009 out (Alt), 25010 when the
  // scale can go no further that way.
  static std::uint32_t CursorFor(const Tarvo::CView* view, const Tarvo::CKeyModifiers& modifiers);
};

class HandTool : public PreviewTool {
 public:
  explicit HandTool(Tarvo::CToolGroup* group);
  Tarvo::CTool* Substitute(Tarvo::CKeyModifiers& modifiers) const override;
  void AdjustCursor(Tarvo::CView* view, const Tarvo::CInputState& state) override;
  void AdjustCursor2(Tarvo::CView* view, const Tarvo::CInputState& state) override;
  void PressPrimary(Tarvo::CView* view, const Tarvo::CInputSample& sample) override;
};

class RulerTool : public PreviewTool {
 public:
  explicit RulerTool(Tarvo::CToolGroup* group);
  Tarvo::CTool* Substitute(Tarvo::CKeyModifiers& modifiers) const override;
  void AdjustCursor(Tarvo::CView* view, const Tarvo::CInputState& state) override;
  void AdjustCursor2(Tarvo::CView* view, const Tarvo::CInputState& state) override;
  void PressPrimary(Tarvo::CView* view, const Tarvo::CInputSample& sample) override;
  // 2002 over the visible image (edges included), else the arrow 25000.
  static std::uint32_t CursorFor(const Tarvo::CView* view, const Tarvo::CPointL& position);
};

class Tools : public Tarvo::CToolGroup {
 public:
  explicit Tools(Tarvo::CToolSet* set);
  ~Tools() override;
  Tools(const Tools&) = delete;
  Tools& operator=(const Tools&) = delete;

 private:
  std::unique_ptr<ZoomTool> fZoom;
  std::unique_ptr<HandTool> fHand;
  std::unique_ptr<RulerTool> fRuler;
};

class ToolSet : public Tarvo::CToolSet {
 public:
  ToolSet();
  ~ToolSet() override;
  ToolSet(const ToolSet&) = delete;
  ToolSet& operator=(const ToolSet&) = delete;

  void SelectToolByID(Tarvo::CObjID id);
  // The preview whose cursor follows the current tool.
  void SetPreview(ImagePreview* preview) { fPreview = preview; }
  void OnToolChanged(Tarvo::CToolGroup* group, Tarvo::CTool* tool, Tarvo::CToolGroup* oldGroup,
                     Tarvo::CTool* oldTool) override;

 private:
  std::unique_ptr<Tools> fTools;
  ImagePreview* fPreview = nullptr;
};

// Sets a module cursor, the arrow when it cannot be loaded.
void SetPreviewCursor(std::uint32_t id);

// The tool button of that identifier among the window's sub-views.
Tarvo::CToolButton* FindToolButton(Tarvo::CView* window, Tarvo::CObjID id, bool deep);

}  // namespace kst
