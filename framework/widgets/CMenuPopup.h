// A pane that opens a menu when clicked, at a point of its rectangle given
// by two fractions, the menu aligned against it by two more. It draws
// nothing itself: it keeps a hover and a pressed state for subclasses. The
// flyout popup draws it as a small flyout arrow button.
#pragma once

#include <cstdint>

#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CMenu;

class CMenuPopup : public CPane {
 public:
  static constexpr std::uint32_t kState_Pressed = 2, kState_Hover = 4;

  // "popup_pos_x" (0), "popup_pos_y" (1), "menu_pos_x" (0), "menu_pos_y" (0).
  CMenuPopup(CView* super, const CLayoutItem& item);
  CMenuPopup(CView* super, const CLayoutItem& item, const CRectL& frame, CObjID id, std::uint32_t binding,
             std::uint32_t options, CMenu* menu);
  CMenuPopup(CView* super, const CRectL& frame, CObjID id, std::uint32_t binding, std::uint32_t options, CMenu* menu);

  virtual void SetMenu(CMenu* menu);
  virtual void SetPositions(double popupX, double popupY, double menuX, double menuY);
  virtual std::uint32_t GetState() const { return fState; }
  virtual void SetState(std::uint32_t state, bool redraw);
  virtual bool HitTest(const CPointL& point) const;
  virtual void MakeRegion(CRegion& region) const { region.SetRect(GetFrame()); }
  // The point at (popup x, popup y) of `rect`, truncated, and the menu's
  // alignment fractions.
  virtual void GetPopupPlacement(const CRectL& rect, CPointL& point, double& menuX, double& menuY) const;

  CMenu* GetMenu() const { return fMenu; }

  void MouseEnter(const CPointL& point) override;
  void MouseHover(const CInputState& state) override;
  void MouseLeave() override;
  void PressPrimary(const CInputSample& sample) override { OpenMenu(sample); }
  void PressContext(const CInputSample& sample) override { OpenMenu(sample); }

 protected:
  void OpenMenu(const CInputSample& sample);

 private:
  CMenu* fMenu = nullptr;
  std::uint32_t fState = 0;
  double fPopupX = 0, fPopupY = 1, fMenuX = 0, fMenuY = 0;
};

class CFlyoutPopup : public CMenuPopup {
 public:
  // "control_size" (0; 1 is the small flyout).
  CFlyoutPopup(CView* super, const CLayoutItem& item);

  // The flyout's look: disabled without a menu.
  std::int32_t GetDrawState() const;
  CPointL GetMinSize() const override;
  void DrawContents(const CViewRegion& region) override;

 private:
  std::int32_t fControlSize = 0;
};

template <>
class CPaneBuilder<CMenuPopup> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CMenuPopup") : CPaneClassBuilder(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CMenuPopup(super, context.GetItem()); }
};

// Unset sizes: the flyout graphic's for "control_size".
template <>
class CPaneBuilder<CFlyoutPopup> : public CPaneBuilder<CMenuPopup> {
 public:
  explicit CPaneBuilder(const char* name = "CFlyoutPopup") : CPaneBuilder<CMenuPopup>(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CFlyoutPopup(super, context.GetItem()); }
};

}  // namespace Tarvo
