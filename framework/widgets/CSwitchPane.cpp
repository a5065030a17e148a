/*
 * Counts, finds and switches the case panes among a pane's sub-views, picking them out by dynamic
 * type on every call, so no separate list has to be kept in step with the view tree. The shown
 * case is remembered as an identifier in fCaseID, and the current case and index are looked up
 * from it. Index 0 means no case, and the virtual PositionToIndex and IndexToPosition translate
 * between indices and positions.
 */
#include "framework/widgets/CSwitchPane.h"

#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CCasePane.h"

namespace Tarvo {

CSwitchPane::CSwitchPane(CView* super, const CLayoutItem& item)
    : CPane(super, item), fCaseID(item.GetID("case_id", CObjID())) {}

CSwitchPane::CSwitchPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         CObjID caseID)
    : CPane(super, frame, options, binding, id), fCaseID(caseID) {}

void CSwitchPane::Initialize() {
  CPane::Initialize();
  // The constructors merely store the identifier; showing and hiding waits until the base has
  // initialised.
  SetCaseID(fCaseID);
}

CObjID CSwitchPane::GetCaseIDAt(std::int32_t index) const {
  const CCasePane* c = GetCase(index);
  return c ? c->GetID() : CObjID();
}

std::int32_t CSwitchPane::IndexOfCase(CObjID id) const {
  if (id == CObjID()) return 0;
  std::int32_t position = 0;
  for (std::int32_t i = 0; i < CountSubViews(); ++i) {
    const auto* c = dynamic_cast<const CCasePane*>(GetSubView(i));
    if (!c) continue;
    // Other sub-views don't count: with a label, case A and case B as sub-views, B is at position
    // 2.
    ++position;
    if (c->GetID() == id) return PositionToIndex(position);
  }
  return 0;
}

std::int32_t CSwitchPane::CountCases() const {
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < CountSubViews(); ++i) n += dynamic_cast<const CCasePane*>(GetSubView(i)) ? 1 : 0;
  return n;
}

CCasePane* CSwitchPane::GetCaseAtPosition(std::int32_t position) const {
  if (position <= 0) return nullptr;
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < CountSubViews(); ++i) {
    auto* c = dynamic_cast<CCasePane*>(GetSubView(i));
    if (c && ++n == position) return c;
  }
  return nullptr;
}

CCasePane* CSwitchPane::GetCase(std::int32_t index) const {
  return index == 0 ? nullptr : GetCaseAtPosition(IndexToPosition(index));
}

CCasePane* CSwitchPane::FindCase(CObjID id) const {
  if (id == CObjID()) return nullptr;
  for (std::int32_t i = 0; i < CountSubViews(); ++i) {
    auto* c = dynamic_cast<CCasePane*>(GetSubView(i));
    if (c && c->GetID() == id) return c;
  }
  return nullptr;
}

void CSwitchPane::SetCaseID(CObjID id) {
  // Stays empty unless a case matches, so an unknown identifier hides every case and is not
  // remembered.
  fCaseID = CObjID();
  for (std::int32_t i = 0; i < CountSubViews(); ++i) {
    auto* c = dynamic_cast<CCasePane*>(GetSubView(i));
    if (!c) continue;
    if (id != CObjID() && c->GetID() == id) {
      fCaseID = id;
      c->Show();
    } else {
      c->Hide();
    }
  }
}

void CSwitchPane::SetCurrentIndex(std::int32_t index) {
  fCaseID = CObjID();
  // Position 0 matches nothing because n is already 1 at the first comparison, so index 0 hides
  // every case.
  const std::int32_t position = index == 0 ? 0 : IndexToPosition(index);
  std::int32_t n = 0;
  for (std::int32_t i = 0; i < CountSubViews(); ++i) {
    auto* c = dynamic_cast<CCasePane*>(GetSubView(i));
    if (!c) continue;
    if (++n == position) {
      fCaseID = c->GetID();
      c->Show();
    } else {
      c->Hide();
    }
  }
}

}  // namespace Tarvo
