/*
 * Gives a page its empty tab geometry and title tip, and answers the frame's coordinates in the
 * page's own when the tip asks where it belongs.
 */
#include "framework/widgets/CTabbedPane.h"

#include "framework/controls/CTip.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"

namespace Tarvo {

CTabbedPane::CTabbedPane(CView* super, const CLayoutItem& item) : CCasePane(super, item) {
  FindLayoutStateImage(item, "icon", fIcon);
  InitTab(true);
}

CTabbedPane::CTabbedPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         const CString& title, bool tabShown)
    : CCasePane(super, frame, options, binding, id, title) {
  InitTab(tabShown);
}

CTabbedPane::CTabbedPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         const CString& title, bool tabShown, const CStateImage& icon)
    : CCasePane(super, frame, options, binding, id, title), fIcon(icon) {
  InitTab(tabShown);
}

void CTabbedPane::InitTab(bool tabShown) {
  fTabRect = CRectL{0, 0, 0, 0};
  fTabRegion.MakeEmpty();
  fTabShown = tabShown;
  if (!GetTips()) UpdateTitleTip();
}

void CTabbedPane::UpdateTitleTip() {
  // Existing tips go first, so a second call after a title change replaces the tip instead of
  // adding another.
  DeleteTips();
  AddTip(Title(), kTip_General);
}

void CTabbedPane::SetTabShown(bool shown) {
  // Hiding an already hidden tab ends here, without a second Hide.
  if (shown == fTabShown) return;
  fTabShown = shown;
  if (!shown) Hide();
}

void CTabbedPane::UpdateTip(const CInputState&) { CTip::SetCurrent(nullptr); }

void CTabbedPane::GetTipRect(const CTip*, CRectL& rect) const {
  // The stored rectangle is in the super view's coordinates, hence the conversion; until a layout
  // sets it, it is empty.
  rect = fTabRect;
  SuperToLocalRect(rect);
}

}  // namespace Tarvo
