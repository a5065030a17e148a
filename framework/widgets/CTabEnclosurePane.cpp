/*
 * Owns the tab stack of an enclosure that lives in a pane: creates and fills it when a host is
 * given, lays it out again when the frame changes, and deletes it on disposal.
 */
#include "framework/widgets/CTabEnclosurePane.h"

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CTabPane.h"
#include "framework/widgets/CDockHost.h"
#include "framework/widgets/CTabRecord.h"
#include "framework/widgets/CTabStack.h"

namespace Tarvo {

CTabEnclosurePane::CTabEnclosurePane(CView* super, const CLayoutItem& item)
    : CPane(super, item), fIndex(item.GetInt("enclosure_index", 0)) {}

CTabEnclosurePane::CTabEnclosurePane(CView* super, const CLayoutItem& item, CDockHost* host)
    : CPane(super, item), fHost(host), fIndex(item.GetInt("enclosure_index", 0)) {
  CRectL interior;
  GetInterior(interior, 0);
  fStack = new CTabStack(this, this, interior, fIndex);
  std::int32_t docks = host ? host->DockCount(fIndex) : 0;
  // A host that reports no docks for this index, or a null host, still yields one dock, so the
  // stack does not start empty.
  if (docks <= 0) docks = 1;
  for (std::int32_t i = 0; i < docks; ++i) fStack->AppendNewDock();
  fStack->LayoutToEnclosure();
  OnLayoutChanged();
}

CTabEnclosurePane::~CTabEnclosurePane() { CTabEnclosurePane::Dispose(); }

void CTabEnclosurePane::SetFrameInSuper(const CRectL& rect) {
  CPane::SetFrameInSuper(rect);
  // A pane built from a layout has no stack, hence the null test.
  if (!IsFloating() && fStack) fStack->LayoutToEnclosure();
}

void CTabEnclosurePane::DrawContents(const CViewRegion& region) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (port && tools) port->FillRegion(region.GetRegion(), *tools->GetAppWorkspaceFill());
}

void CTabEnclosurePane::Dispose() {
  // The member is cleared before the delete, so GetStack() answers null while the stack is torn
  // down, and a second Dispose() from the destructor deletes nothing.
  CTabStack* stack = fStack;
  fStack = nullptr;
  delete stack;
  CPane::Dispose();
}

void CPaneBuilder<CTabEnclosurePane>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // An explicit width is kept; the default must be in place before the base class adjusts the
  // item.
  if (item.width == kLayoutUnset) item.width = CTabPane::kDefaultWidth;
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
