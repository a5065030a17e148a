// One page of a tabbed frame: a case pane whose title is its tab's text,
// with an icon for the icon-bar style, an option menu the frame's flyout
// button opens, and the tab's geometry, which the frame lays out and keeps
// here for drawing and hit testing (in the frame's coordinates).
#pragma once

#include <cstdint>

#include "framework/draw/CRegion.h"
#include "framework/draw/CStateImage.h"
#include "framework/widgets/CCasePane.h"

namespace Tarvo {

class CMenu;

class CTabbedPane : public CCasePane {
 public:
  // The icon from "icon"; a pane without tip keys gets its title as tip.
  CTabbedPane(CView* super, const CLayoutItem& item);
  CTabbedPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              const CString& title, bool tabShown);
  CTabbedPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              const CString& title, bool tabShown, const CStateImage& icon);

  virtual const CStateImage& GetIcon() const { return fIcon; }
  virtual void SetIcon(const CStateImage& icon) { fIcon = icon; }
  virtual CMenu* GetOptionMenu() const { return fOptionMenu; }
  virtual void SetOptionMenu(CMenu* menu) { fOptionMenu = menu; }
  virtual void UpdateTitleTip();

  const CRectL& GetTabRect() const { return fTabRect; }
  void SetTabRect(const CRectL& rect) { fTabRect = rect; }
  const CRegion& GetTabRegion() const { return fTabRegion; }
  void SetTabRegion(const CRegion& region) { fTabRegion = region; }
  bool IsTabShown() const { return fTabShown; }
  // Hiding the tab hides the page; showing it leaves the page to the frame.
  void SetTabShown(bool shown);

  // The title tip belongs to the tab: hovering the page shows none.
  void UpdateTip(const CInputState& state) override;
  void GetTipRect(const CTip* tip, CRectL& rect) const override;

 private:
  void InitTab(bool tabShown);

  CMenu* fOptionMenu = nullptr;
  CStateImage fIcon;
  CRectL fTabRect{0, 0, 0, 0};
  CRegion fTabRegion;
  bool fTabShown = true;
};

template <>
class CPaneBuilder<CTabbedPane> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CTabbedPane") : CPaneClassBuilder(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CTabbedPane(super, context.GetItem()); }
};

}  // namespace Tarvo
