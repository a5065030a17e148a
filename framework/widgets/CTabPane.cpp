/*
 * Ties a page to its tab record and its dock. Construction comes either from a layout item, with
 * the record passed through a scoped global, or directly from a record and its stored size; both
 * paths end in Construct(), which attaches the pane to the record. From then on number and size
 * changes are written back to the record, and Dispose() breaks the link.
 */
#include "framework/widgets/CTabPane.h"

#include <stdexcept>

#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CTabDock.h"
#include "framework/widgets/CTabEnclosure.h"
#include "framework/widgets/CTabRecord.h"
#include "framework/widgets/CTabStack.h"

namespace Tarvo {

namespace {

// Passes the record to the layout constructor, whose signature has no room for it. A RecordScope
// must be alive around the build; otherwise this is null and construction throws.
CTabRecord* gLayoutRecord = nullptr;

CTabRecord* RequireRecord(CTabRecord* record) {
  if (!record) throw std::invalid_argument("a tab pane needs a tab record");
  return record;
}

// Under a dock the page sits just below its tab bar at the layout's
// content size; elsewhere it takes the ordinary layout frame.
CRectL TabPaneFrame(CView* super, const CLayoutItem& item) {
  const CRectL r = GetLayoutInterior(item, super);
  if (auto* dock = dynamic_cast<CTabDock*>(super)) {
    CRectL frame;
    dock->ContentFrame(frame, r.right - r.left, r.bottom - r.top);
    return frame;
  }
  return r;
}

}  // namespace

CObjID CTabPane::FamilyID(const char* family, std::int32_t n) {
  // The family name gives a base number and `n` is added to it, so pane 3 gets base + 3.
  return CObjID::FromNumber(CObjID(family, kFamilySize).GetNumber() + static_cast<std::uint32_t>(n));
}

// Saving the previous record lets scopes nest: an inner build restores the outer one's record when
// it ends.
CTabPane::RecordScope::RecordScope(CTabRecord* record) : fPrevious(gLayoutRecord) { gLayoutRecord = record; }
CTabPane::RecordScope::~RecordScope() { gLayoutRecord = fPrevious; }

CTabPane::CTabPane(CView* super, const CLayoutItem& item) : CTabPane(super, item, gLayoutRecord) {}

CTabPane::CTabPane(CView* super, const CLayoutItem& item, CTabRecord* record)
    : CPane(super, item, TabPaneFrame(super, item), ReadViewOptions(item, 0, 0, 0), ReadViewBinding(item, 0, 0, 0),
            ReadViewID(item, CObjID())),
      fRecord(RequireRecord(record)) {
  Construct(super, &item);
}

CTabPane::CTabPane(CTabRecord* record, CTabDock* dock, std::uint32_t options, CObjID id)
    : CPane(
          dock,
          [&] {
            CRectL frame{0, 0, 0, 0};
            // This runs before RequireRecord(), so a null record has to be tolerated here for the
            // exception to be reached.
            if (dock && record) dock->ContentFrame(frame, record->GetStoredSize().x, record->GetStoredSize().y);
            return frame;
          }(),
          options, 0, id),
      fRecord(RequireRecord(record)) {
  Construct(dock, nullptr);
}

CTabPane::~CTabPane() { CTabPane::Dispose(); }

void CTabPane::Construct(CView* super, const CLayoutItem* item) {
  // Under any other parent the cast gives null, and the pane then has neither dock nor host.
  fDock = dynamic_cast<CTabDock*>(super);
  fHost = fDock ? fDock->GetHost() : nullptr;
  fNumber = fRecord->GetLocation().position;
  fTabRect = CRectL{0, 0, 0, 0};
  fTabRegion.MakeEmpty();
  if (item) {
    CRectL interior;
    GetInterior(interior, 0);
    const CPointL size{interior.right - interior.left, interior.bottom - interior.top};
    // A missing limit falls back to the built size: a 200 by 150 page without these keys has
    // minimum and maximum 200 by 150, so it is fixed in both directions.
    const CPointL minimum{item->GetInt("panel_min_x", size.x), item->GetInt("panel_min_y", size.y)};
    const CPointL maximum{item->GetInt("panel_max_x", size.x), item->GetInt("panel_max_y", size.y)};
    fRecord->SetSizeLimits(size, minimum, maximum);
  }
  fRecord->Attach(this);
  // An ID given by the layout or caller is kept; only an unset one is taken from the family.
  if (GetID() == CObjID()) SetID(FamilyID("tarvo/tab/pane", fNumber));
}

void CTabPane::SetDock(CTabDock* dock) {
  fDock = dock;
  if (dock) return;
  // Without a dock the old tab geometry means nothing, so it is emptied.
  fTabRect = CRectL{0, 0, 0, 0};
  fTabRegion.MakeEmpty();
}

void CTabPane::SetNumber(std::int32_t n) {
  fNumber = n;
  const std::uint32_t first = FamilyID("tarvo/tab/pane", 0).GetNumber();
  // Only IDs inside the family's range follow the number; one assigned explicitly survives
  // renumbering.
  if (GetID().InRange(first, first + kFamilySize - 1)) SetID(FamilyID("tarvo/tab/pane", n));
  if (fRecord) fRecord->NumberChanged(n);
}

void CTabPane::Activate() {
  if (!fDock || fDock->GetCurrentPane() == this) return;
  fDock->SelectPane(this);
  if (CTabStack* stack = fDock->GetStack()) {
    // The layout runs after the selection so that it works with the new current pane.
    stack->LayoutToEnclosure();
    if (CTabEnclosure* enclosure = stack->GetEnclosure()) enclosure->OnLayoutChanged();
  }
  fDock->Expand();
}

void CTabPane::StoreSize() {
  if (!fRecord) return;
  const CRectL frame = GetFrame();
  CPointL size{frame.right - frame.left, frame.bottom - frame.top};
  // A collapsed dock does not show the page's real height, so the stored height is kept and only
  // the width is updated.
  if (fDock && fDock->IsCollapsed()) size.y = fRecord->GetStoredSize().y;
  fRecord->SetSize(size);
}

bool CTabPane::IsLast() const { return fDock && fNumber + 1 == fDock->CountPanes(); }

bool CTabPane::IsOnly() const { return fDock && fNumber == 0 && fDock->CountPanes() == 1; }

bool CTabPane::IsAlone() const { return IsOnly() && fDock->GetStack() && fDock->GetStack()->CountDocks() == 1; }

void CTabPane::SetFrameInSuper(const CRectL& rect) {
  CPane::SetFrameInSuper(rect);
  // Frame changes outside size tracking, such as those from plain layout, leave the stored size
  // alone.
  if (IsVisible() && fDock && fDock->GetStack() && fDock->GetStack()->IsSizeTracking()) StoreSize();
}

void CTabPane::Dispose() {
  if (fRecord) {
    // The record may already point to another pane, so each link is cleared only if it still names
    // this one. Nulling fRecord makes the destructor's repeated Dispose() skip this block.
    if (fRecord->GetPane() == this) fRecord->Attach(nullptr);
    if (fRecord->GetHeldPane() == this) fRecord->Detach(nullptr);
    fRecord = nullptr;
  }
  CPane::Dispose();
}

void CPaneBuilder<CTabPane>::DefineConstants(CLayoutContext& context) {
  CPaneClassBuilder::DefineConstants(context);
  // Makes the default page size available to layouts by name.
  context.DefineConstant("kTab_DefaultPanelWidth", CTabPane::kDefaultWidth);
  context.DefineConstant("kTab_DefaultPanelHeight", CTabPane::kDefaultHeight);
}

}  // namespace Tarvo
