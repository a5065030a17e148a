/*
 * Draws a button's icon and, for the drop-down kind, an arrow and a menu. Both kinds paint through
 * DrawIconAt, which picks the image from the button's current state and centres it; the icon
 * setters store their value and then ask RedrawIcon for a repaint. A press on the drop-down goes
 * to OpenMenu, which shows the button pressed for as long as the menu's Popup call runs and then
 * puts the earlier flags back, apart from the hot one.
 */
#include "framework/widgets/CIconButton.h"

#include "framework/controls/CMenu.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/widgets/CButtonGraphic.h"

namespace Tarvo {

namespace {

CStateImage IconOf(const CLayoutItem& item) {
  CStateImage icon;
  FindLayoutStateImage(item, "icon", icon);
  return icon;
}

// The common key is the fallback for each axis: an "icon_offset" of 3 with an "icon_offset_y" of 0
// gives (3, 0).
CPointL OffsetOf(const CLayoutItem& item) {
  const std::int32_t both = item.GetInt("icon_offset", 0);
  return CPointL{item.GetInt("icon_offset_x", both), item.GetInt("icon_offset_y", both)};
}

// The cast drops the half: edges 10 and 21 give 15.5, stored as 15.
CPointL Centre(const CRectL& r) {
  return CPointL{static_cast<std::int32_t>(r.left + 0.5 * (r.right - r.left)),
                 static_cast<std::int32_t>(r.top + 0.5 * (r.bottom - r.top))};
}

}  // namespace

CIconButton::CIconButton(CView* super, const CLayoutItem& item)
    : CButton(super, item), fIcon(IconOf(item)), fOffset(OffsetOf(item)) {}

CIconButton::CIconButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         const CStateImage& icon, const CPointL& offset, EKind kind, EButtonValue value,
                         std::int32_t style)
    : CButton(super, frame, options, binding, id, kind, value, style), fIcon(icon), fOffset(offset) {}

void CIconButton::RedrawIcon(bool now) {
  if (!IsVisible()) return;
  if (now)
    DrawAllNow(true);
  else
    RefreshAll();
}

void CIconButton::SetIcon(const CStateImage& icon, bool redraw) {
  fIcon = icon;
  RedrawIcon(redraw);
}

void CIconButton::SetIconOffset(const CPointL& offset, bool redraw) {
  fOffset = offset;
  RedrawIcon(redraw);
}

// The icon offset is not counted. A 16 by 16 icon with insets of 3 and outsets of 1 on all sides
// needs 16 + 3 + 3 + 1 + 1 = 24 each way.
CPointL CIconButton::GetMinSize() const {
  CPointL size{fIcon.GetWidth(), fIcon.GetHeight()};
  if (const CButtonGraphic* graphic = GetGraphic()) {
    CRectL in, out;
    graphic->GetInsets(in);
    graphic->GetOutsets(out);
    size.x += in.left + in.right + out.left + out.right;
    size.y += in.top + in.bottom + out.top + out.bottom;
  }
  return size;
}

// The caller decides `hot`, so the drop-down can light the icon while its value is on.
void CIconButton::DrawIconAt(const CRectL& rect, bool hot) {
  CSystemPort* port = GetPort();
  if (!port) return;
  CPointL p = Centre(rect);
  p.x += fOffset.x;
  p.y += fOffset.y;
  port->DrawPicture(fIcon.GetImage(IsEnabled(), IsViewActive(), IsPressedFlag(), hot), p, 0.5, 0.5, nullptr);
}

void CIconButton::DrawContent(const CRegion&, const CRectL& content) { DrawIconAt(content, IsHotFlag()); }

// ------------------------------------------------------------ drop-down

CIconButtonDropDown::CIconButtonDropDown(CView* super, const CLayoutItem& item)
    : CIconButton(super, item),
      fPopupX(item.GetDouble("popup_pos_x", 0.0)),
      fPopupY(item.GetDouble("popup_pos_y", 1.0)),
      fMenuX(item.GetDouble("menu_pos_x", 0.0)),
      fMenuY(item.GetDouble("menu_pos_y", 0.0)) {}

CIconButtonDropDown::CIconButtonDropDown(CView* super, const CRectL& frame, std::uint32_t options,
                                         std::uint32_t binding, CObjID id, const CStateImage& icon,
                                         const CPointL& offset, EKind kind, EButtonValue value, std::int32_t style)
    : CIconButton(super, frame, options, binding, id, icon, offset, kind, value, style) {}

// The menu is held by a bare pointer that this class never deletes, so its owner must keep it
// alive or set null here first.
void CIconButtonDropDown::SetMenu(CMenu* menu) {
  if (menu == fMenu) return;
  fMenu = menu;
  if (IsVisible()) RefreshAll();
}

void CIconButtonDropDown::SetPositions(double popupX, double popupY, double menuX, double menuY) {
  fPopupX = popupX;
  fPopupY = popupY;
  fMenuX = menuX;
  fMenuY = menuY;
}

void CIconButtonDropDown::GetPopupPlacement(const CRectL& rect, CPointL& point, double& menuX, double& menuY) const {
  point = rect.PointAt(fPopupX, fPopupY);
  menuX = fMenuX;
  menuY = fMenuY;
}

void CIconButtonDropDown::DrawContent(const CRegion&, const CRectL& content) {
  // The last 12 units belong to the arrow: content from 0 to 40 puts the icon in 0 to 28.
  const std::int32_t split = content.right - 12;
  DrawIconAt(CRectL{content.left, content.top, split, content.bottom}, IsHotFlag() || GetValue() == EButtonValue::kOn);
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const CRectL arrow{split, content.top, content.right, content.bottom};
  const CPicture picture = tools->GetPopupDnArrowMdImage()->GetImage(IsEnabled(), IsViewActive(), IsPressedFlag(),
                                                                     IsHotFlag() || GetValue() == EButtonValue::kOn);
  port->DrawPicture(picture, Centre(arrow), 0.5, 0.5, nullptr);
}

void CIconButtonDropDown::OpenMenu(const CInputSample& sample) {
  if (!fMenu || !IsViewActive() || !IsEnabled()) return;
  // The click that closed the open menu must not open it again.
  if (fMenu->ClosedSince(sample.time.GetSeconds())) return;
  // Work on a copy, because the position is replaced by the menu's point, first in the frame's
  // coordinates and then in the port's.
  CInputSample at(sample);
  double menuX = 0.0, menuY = 0.0;
  GetPopupPlacement(GetFrame(), at.position, menuX, menuY);
  LocalToPort(at.position);
  // Taken before the pressed flag goes on. The hot flag is dropped because the pointer may have
  // left the button by the time the menu closes.
  const std::uint32_t restore = GetFlags() & ~std::uint32_t{kFlag_Hot};
  SetState(GetValue(), GetFlags() | kFlag_Pressed, true);
  try {
    fMenu->Popup(this, at, menuX, menuY);
  } catch (...) {
    // Without this a throwing Popup would leave the button in its pressed state.
    SetState(GetValue(), restore, true);
    throw;
  }
  SetState(GetValue(), restore, true);
}

}  // namespace Tarvo
