// A menu bar drawn inside a pane: the titles of a framework menu bar in a
// row, the one under the mouse raised, the open one sunk, and a click on a
// title opening its menu below it. Without a bar the pane is only its
// background. It has no keyboard handling of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CFont;
class CMenuBar;

class CMenuBarPane : public CPane {
 public:
  // "menu_bar_font", else "control_font"; no bar.
  CMenuBarPane(CView* super, const CLayoutItem& item);
  CMenuBarPane(CView* super, const CRectL& frame, CObjID id, std::uint32_t binding, std::uint32_t options,
               const CFont* font, CMenuBar* bar);
  ~CMenuBarPane() override;

  // The bar is not owned.
  virtual void SetMenuBar(CMenuBar* bar, bool redraw);
  CMenuBar* GetMenuBar() const { return fMenuBar; }
  virtual void InvalidateLayout(bool redraw);
  // The menus' command target: none, the current target.
  virtual CMessenger* GetMenuTarget() const { return nullptr; }
  // A title's text rectangle; past the titles an empty one at the left.
  virtual CRectL GetTitleRect(std::int32_t index) const;
  // The title widened by the spacing, top to bottom of the pane.
  virtual CRectL GetItemRect(std::int32_t index) const;
  virtual void InvalidateItem(std::int32_t index, bool redraw);
  virtual void GetStates(std::int32_t& hot, std::int32_t& open) const;
  virtual void SetStates(std::int32_t hot, std::int32_t open, bool redraw);
  // The title under a point, or -1.
  virtual std::int32_t HitTest(const CPointL& point) const;
  virtual void ClearHot();
  virtual void TrackHot(const CPointL& point);
  virtual void Layout(bool force);

  std::int32_t GetSpacing() const { return fSpacing; }
  std::int32_t GetLineHeight() const { return fLineHeight; }
  std::int32_t GetTitleCount() const { return static_cast<std::int32_t>(fTitles.size()); }

  void GetBackground(CFillTool& fill, CPointL* origin) const override;
  void DrawContents(const CViewRegion& region) override;
  void MouseEnter(const CPointL& point) override;
  void MouseOver(const CInputState& state) override;
  void MouseHover(const CInputState& state) override;
  void MouseLeave() override;
  void AdjustCursor(const CInputState& state) override;
  void AdjustCursor2(const CInputState& state) override;
  void PressPrimary(const CInputSample& sample) override { OpenTitle(sample); }
  void PressContext(const CInputSample& sample) override { OpenTitle(sample); }

 private:
  struct Title {
    std::int32_t x;
    std::int32_t width;
  };
  void OpenTitle(const CInputSample& sample);
  const CFont& BarFont() const;

  CMenuBar* fMenuBar = nullptr;
  const CFont* fFont = nullptr;
  std::vector<Title> fTitles;
  std::int32_t fHot = -1;
  std::int32_t fOpen = -1;
  std::int32_t fLeftMargin = 0;
  std::int32_t fTopOffset = 0;
  std::int32_t fLineHeight = 0;
  std::int32_t fSpacing = 0;
  bool fLayoutValid = false;
};

// Unset sizes: 100 by 23.
template <>
class CPaneBuilder<CMenuBarPane> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CMenuBarPane") : CPaneClassBuilder(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override;
};

}  // namespace Tarvo
