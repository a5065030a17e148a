/*
 * Keeps a drop-down list and the switch pane it controls in step, using the case index as the
 * popup's value. A changed value reaches the pane through ValueChanged, while SetCaseID and
 * SetCaseIndex change the pane first and then copy its index back with SyncValue. With no pane
 * found, the index is 0 and RebuildItems leaves the list empty.
 */
#include "framework/widgets/CSwitchPopup.h"

#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CCasePane.h"
#include "framework/widgets/CSwitchPane.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

CSwitchPopup::CSwitchPopup(CView* super, const CLayoutItem& item)
    : CRadioPopup(super, item), fSwitchID(item.GetID("switch_id", CObjID())) {}

CSwitchPopup::CSwitchPopup(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           CObjID switchID)
    : CRadioPopup(super, frame, options, binding, id, nullptr), fSwitchID(switchID) {}

CSwitchPane* CSwitchPopup::GetSwitchPane() const {
  CWindow* window = GetWindow();
  // An empty identifier or a popup outside a window yields null, which the callers treat as no
  // case.
  if (fSwitchID == CObjID() || !window) return nullptr;
  return dynamic_cast<CSwitchPane*>(window->FindSubViewByID(fSwitchID, true));
}

CObjID CSwitchPopup::GetCaseID() const {
  const CSwitchPane* pane = GetSwitchPane();
  return pane ? pane->GetCaseID() : CObjID();
}

void CSwitchPopup::SetCaseID(CObjID id) {
  if (CSwitchPane* pane = GetSwitchPane()) pane->SetCaseID(id);
  SyncValue();
}

std::int32_t CSwitchPopup::GetCaseIndex() const {
  const CSwitchPane* pane = GetSwitchPane();
  return pane ? pane->GetCurrentIndex() : 0;
}

void CSwitchPopup::SetCaseIndex(std::int32_t index) {
  if (CSwitchPane* pane = GetSwitchPane()) pane->SetCurrentIndex(index);
  SyncValue();
}

void CSwitchPopup::RebuildItems() {
  RemoveAllItems(false, false);
  if (const CSwitchPane* pane = GetSwitchPane()) {
    const std::int32_t n = pane->CountCases();
    for (std::int32_t i = 1; i <= n; ++i) {
      const CCasePane* c = pane->GetCase(i);
      // Items are added in index order; a missing case still gets an empty title, so the later
      // items keep their places.
      AppendTextItem(c ? c->Title() : CString(), 0, true, false, false);
    }
  }
  RefreshSelection(false);
}

void CSwitchPopup::SyncValue() { SetValue(static_cast<std::uint32_t>(GetCaseIndex()), false); }

void CSwitchPopup::Initialize() {
  CRadioPopup::Initialize();
  RebuildItems();
  SyncValue();
}

void CSwitchPopup::ValueChanged(std::uint32_t start, std::uint32_t previous, std::uint32_t value, bool tracking,
                                bool post) {
  // Changes during tracking neither switch the pane nor reach the base class.
  if (tracking || value == previous) return;
  // The pane switches before the base runs, so whatever the base sets off already finds the new
  // case.
  if (CSwitchPane* pane = GetSwitchPane()) pane->SetCurrentIndex(static_cast<std::int32_t>(value));
  CRadioPopup::ValueChanged(start, previous, value, tracking, post);
}

}  // namespace Tarvo
