/*
 * Sizes and fills the pop-up window that holds a combo box's list. GetPopupSize works out the size
 * from the owner's text rectangle and item counts, and OnNativeCreated builds the scroller and the
 * sheet. Both pointers are null until then and again from OnHideForDispose on.
 */
#include "framework/widgets/CComboPopdown.h"

#include <algorithm>

#include "framework/widgets/CComboBox.h"
#include "framework/widgets/CComboSheet.h"
#include "framework/windows/CScroller.h"

namespace Tarvo {

CComboPopdown::CComboPopdown(CComboBox* owner)
    : CPopup(owner, 0x100, CWindowPlacement(kWinState_Normal, CRectL{0, 0, 100, 100}), PopdownID()), fOwner(owner) {}

CComboPopdown::~CComboPopdown() = default;

CObjID CComboPopdown::PopdownID() { return CObjID("Tarvo/ComboBox/Popdown"); }
CObjID CComboPopdown::ScrollerID() { return CObjID("Tarvo/ComboPopdown/Scroller"); }

CPointL CComboPopdown::GetPopupSize() const {
  const CRectL text = fOwner->GetTextRect();
  // Thirty items with a maximum of 8 and a text rectangle 20 high give 8 rows and a height of 160.
  // A maximum below 1 counts as 1, and an empty list gives height 0.
  const auto rows = static_cast<std::int32_t>(
      std::min<std::uint32_t>(fOwner->CountItems(), static_cast<std::uint32_t>(std::max(fOwner->GetMaxItems(), 1))));
  return CPointL{fOwner->GetFrameWidth(), rows * (text.bottom - text.top)};
}

void CComboPopdown::OnNativeCreated() {
  CPopup::OnNativeCreated();
  const CRectL b = GetFrame();
  fScroller =
      new CScroller(this, b, 0, kBind_Sizeable, ScrollerID(), CRectL(0, 0, 0, 0), CScroller::kBar_XHidden, 0, 0);
  // The sheet lies inside the scroller, so the scroller must exist first and supply its bounds.
  const CRectL inside = fScroller->GetBounds();
  fSheet = new CComboSheet(fOwner, this, fScroller, inside, kBind_XSizeable | kBind_YScrollable);
}

void CComboPopdown::OnHideForDispose() {
  fScroller = nullptr;
  fSheet = nullptr;
  CPopup::OnHideForDispose();
}

void CComboPopdown::Close() { RequestEnd(true); }

}  // namespace Tarvo
