// Drawn buttons whose content is an icon: a set of state images drawn
// centred in the graphic's content rectangle (moved by the icon offset) in
// the image of the button's state. The drop-down variant adds a small down
// arrow at its right end and opens a menu instead of sending a click.
#pragma once

#include <cstdint>

#include "framework/draw/CStateImage.h"
#include "framework/widgets/CButton.h"

namespace Tarvo {

class CMenu;

class CIconButton : public CButton {
 public:
  // "icon", "icon_offset" ("icon_offset_x", "icon_offset_y").
  CIconButton(CView* super, const CLayoutItem& item);
  CIconButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              const CStateImage& icon, const CPointL& offset, EKind kind, EButtonValue value, std::int32_t style);

  virtual void SetIcon(const CStateImage& icon, bool redraw);
  virtual void SetIconOffset(const CPointL& offset, bool redraw);
  const CStateImage& GetIcon() const { return fIcon; }
  const CPointL& GetIconOffset() const { return fOffset; }

  CPointL GetMinSize() const override;
  CPointL GetDefaultSize() const override { return GetMinSize(); }
  void DrawContent(const CRegion& region, const CRectL& content) override;

 protected:
  void DrawIconAt(const CRectL& rect, bool hot);
  void RedrawIcon(bool now);

 private:
  CStateImage fIcon;
  CPointL fOffset{0, 0};
};

class CIconButtonDropDown : public CIconButton {
 public:
  // Also "popup_pos_x", "popup_pos_y", "menu_pos_x" and "menu_pos_y".
  CIconButtonDropDown(CView* super, const CLayoutItem& item);
  CIconButtonDropDown(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                      const CStateImage& icon, const CPointL& offset, EKind kind, EButtonValue value,
                      std::int32_t style);

  virtual void SetMenu(CMenu* menu);
  CMenu* GetMenu() const { return fMenu; }
  virtual void SetPositions(double popupX, double popupY, double menuX, double menuY);
  // The menu's point on `rect` and its alignment fractions there.
  virtual void GetPopupPlacement(const CRectL& rect, CPointL& point, double& menuX, double& menuY) const;

  void DrawContent(const CRegion& region, const CRectL& content) override;
  void PressPrimary(const CInputSample& sample) override { OpenMenu(sample); }
  void PressContext(const CInputSample& sample) override { OpenMenu(sample); }

 private:
  void OpenMenu(const CInputSample& sample);

  CMenu* fMenu = nullptr;
  double fPopupX = 0.0;
  double fPopupY = 1.0;
  double fMenuX = 0.0;
  double fMenuY = 0.0;
};

// Sized as "CButton" is; the icon is not consulted.
template <>
class CPaneBuilder<CIconButton> : public CPaneBuilder<CButton> {
 public:
  explicit CPaneBuilder(const char* name = "CIconButton") : CPaneBuilder<CButton>(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CIconButton(super, context.GetItem()); }
};

template <>
class CPaneBuilder<CIconButtonDropDown> : public CPaneBuilder<CButton> {
 public:
  explicit CPaneBuilder(const char* name = "CIconButtonDropDown") : CPaneBuilder<CButton>(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override {
    return new CIconButtonDropDown(super, context.GetItem());
  }
};

}  // namespace Tarvo
