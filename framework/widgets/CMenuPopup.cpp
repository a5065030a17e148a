/*
 * Opens a menu from a press on a pane and keeps the hover and pressed bits that a subclass draws.
 * The mouse handlers change those bits through SetState, which repaints only on a real change. A
 * press runs OpenMenu, which takes the opening point from GetPopupPlacement and holds the pressed
 * bit while the menu's Popup runs. The flyout subclass turns the same bits into the look of its
 * button.
 */
#include "framework/widgets/CMenuPopup.h"

#include "framework/controls/CMenu.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/widgets/CButtonGraphic.h"
#include "framework/widgets/CFlyoutGraphic.h"

namespace Tarvo {

// No menu is set here, so presses do nothing until SetMenu supplies one.
CMenuPopup::CMenuPopup(CView* super, const CLayoutItem& item)
    : CPane(super, item),
      fPopupX(item.GetDouble("popup_pos_x", 0)),
      fPopupY(item.GetDouble("popup_pos_y", 1)),
      fMenuX(item.GetDouble("menu_pos_x", 0)),
      fMenuY(item.GetDouble("menu_pos_y", 0)) {}

CMenuPopup::CMenuPopup(CView* super, const CLayoutItem& item, const CRectL& frame, CObjID id, std::uint32_t binding,
                       std::uint32_t options, CMenu* menu)
    : CPane(super, item, frame, options, binding, id),
      fMenu(menu),
      fPopupX(item.GetDouble("popup_pos_x", 0)),
      fPopupY(item.GetDouble("popup_pos_y", 1)),
      fMenuX(item.GetDouble("menu_pos_x", 0)),
      fMenuY(item.GetDouble("menu_pos_y", 0)) {}

// The position fractions keep their defaults from the class, which put the menu at the bottom left
// corner of the pane.
CMenuPopup::CMenuPopup(CView* super, const CRectL& frame, CObjID id, std::uint32_t binding, std::uint32_t options,
                       CMenu* menu)
    : CPane(super, frame, options, binding, id), fMenu(menu) {}

void CMenuPopup::SetMenu(CMenu* menu) {
  if (menu == fMenu) return;
  fMenu = menu;
  if (IsVisible()) RefreshAll();
}

// Nothing is repainted, since the fractions are read only when a menu opens.
void CMenuPopup::SetPositions(double popupX, double popupY, double menuX, double menuY) {
  fPopupX = popupX, fPopupY = popupY, fMenuX = menuX, fMenuY = menuY;
}

void CMenuPopup::SetState(std::uint32_t state, bool redraw) {
  // Other bits in `state` are ignored. With fState 4, a request for 14 stores 6, and a second one
  // returns early, so repeated hover events do not redraw.
  constexpr std::uint32_t kBits = kState_Pressed | kState_Hover;
  if ((state & kBits) == (fState & kBits)) return;
  fState = (fState & ~kBits) | (state & kBits);
  if (!IsVisible()) return;
  CRegion region;
  // MakeRegion is virtual and HitTest uses it too, so an override changes the repainted and the
  // sensitive area together.
  MakeRegion(region);
  if (redraw)
    DrawRegionNow(region, true);
  else
    RefreshRegion(region);
}

bool CMenuPopup::HitTest(const CPointL& point) const {
  CRegion region;
  MakeRegion(region);
  return region.Contains(point);
}

void CMenuPopup::GetPopupPlacement(const CRectL& rect, CPointL& point, double& menuX, double& menuY) const {
  // The cast drops the fraction of the offset. For a rectangle from (10, 20) to (35, 40) and
  // fractions 0.5 and 1, the point is 10 + 12 = 22 and 20 + 20 = 40.
  point = CPointL{rect.left + static_cast<std::int32_t>((rect.right - rect.left) * fPopupX),
                  rect.top + static_cast<std::int32_t>((rect.bottom - rect.top) * fPopupY)};
  menuX = fMenuX;
  menuY = fMenuY;
}

void CMenuPopup::MouseEnter(const CPointL&) { SetState(fState | kState_Hover, true); }
void CMenuPopup::MouseHover(const CInputState&) { SetState(fState | kState_Hover, true); }
void CMenuPopup::MouseLeave() { SetState(fState & ~kState_Hover, true); }

void CMenuPopup::OpenMenu(const CInputSample& sample) {
  if (!fMenu || !IsViewActive() || !IsEnabled()) return;
  // The click that closed this menu (a second click on the pane) does not
  // open it again.
  if (fMenu->ClosedSince(sample.time.GetSeconds())) return;
  CInputSample event = sample;
  double menuX = 0, menuY = 0;
  GetPopupPlacement(GetFrame(), event.position, menuX, menuY);
  LocalToPort(event.position);
  // Hover is left out of the state to return to, as the mouse may have moved off while the menu
  // was open. From 4 the state goes to 6 during Popup and then to 0; the next hover event sets 4
  // again.
  const std::uint32_t before = fState & ~kState_Hover;
  SetState(fState | kState_Pressed, true);
  try {
    fMenu->Popup(this, event, menuX, menuY);
  } catch (...) {
    // Undoes the pressed look before passing the exception on, or the pane would stay pressed.
    SetState(before, true);
    throw;
  }
  SetState(before, true);
}

// ------------------------------------------------------------ flyout

CFlyoutPopup::CFlyoutPopup(CView* super, const CLayoutItem& item)
    : CMenuPopup(super, item), fControlSize(ReadControlSize(item, 0)) {}

// A missing menu counts as disabled, matching OpenMenu, which ignores presses then.
std::int32_t CFlyoutPopup::GetDrawState() const {
  return ComputeDrawState(GetMenu() && IsEnabled(), IsViewActive(), (GetState() & kState_Pressed) != 0,
                          (GetState() & kState_Hover) != 0);
}

CPointL CFlyoutPopup::GetMinSize() const { return CFlyoutGraphic::SizeFor(fControlSize); }

void CFlyoutPopup::DrawContents(const CViewRegion& region) {
  DrawBackground(region);
  if (CSystemPort* port = GetPort()) CFlyoutGraphic(GetFrame(), GetDrawState(), fControlSize).Draw(*port);
}

void CPaneBuilder<CFlyoutPopup>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // Reads the same key with the same default as the constructor, so an unset size equals what
  // GetMinSize later reports.
  const CPointL size = CFlyoutGraphic::SizeFor(ReadControlSize(item, 0));
  if (item.width == kLayoutUnset) item.width = size.x;
  if (item.height == kLayoutUnset) item.height = size.y;
  CPaneBuilder<CMenuPopup>::AdjustSize(super, context);
}

}  // namespace Tarvo
