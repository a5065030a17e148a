/*
 * Opens a gap in a frame pane's line for the controls held here. Construction picks a side and
 * widens the frame pane's margin there. When drawing, GetInsertRegions splits the pane in two: the
 * outer part gets the normal background, and the inner part is painted with what lies beneath the
 * frame pane.
 */
#include "framework/widgets/CFrameInsert.h"

#include <algorithm>

#include "framework/draw/CFillTool.h"
#include "framework/draw/CPortState.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CFramePane.h"

namespace Tarvo {

namespace {

// The layout language's alignments: 4 left or top, 5 right or bottom.
constexpr std::int32_t kAlignNear = 4, kAlignFar = 5;

// Vertical alignment is tested first, so an item aligned both top and left goes to the top.
std::int32_t SideOf(const CLayoutItem& item) {
  if (item.vertical == kAlignNear) return kInsertSide_Top;
  if (item.vertical == kAlignFar) return kInsertSide_Bottom;
  if (item.horizontal == kAlignNear) return kInsertSide_Left;
  if (item.horizontal == kAlignFar) return kInsertSide_Right;
  return kInsertSide_Top;
}

}  // namespace

CFrameInsert::CFrameInsert(CView* super, const CLayoutItem& item)
    : CPane(super, item, GetLayoutInterior(item, super), ReadViewOptions(item, 0, kView_Target, 0),
            ReadViewBinding(item, 0, 0, 0), ReadViewBoundsWidth(item, 0), ReadViewBoundsHeight(item, 0),
            ReadViewID(item, CObjID())),
      fSide(SideOf(item)) {
  WidenMargin();
}

CFrameInsert::CFrameInsert(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           std::int32_t side)
    : CPane(super, frame, options | kView_Target, binding, id), fSide(side) {
  WidenMargin();
}

void CFrameInsert::WidenMargin() {
  auto* frame = dynamic_cast<CFramePane*>(GetSuperView());
  // Under any other kind of parent there is no margin to widen, and the pane works without one.
  if (!frame) return;
  CRectL size;
  frame->GetFrameSize(size);
  const CRectL before = size;
  switch (fSide) {
    // The margin only grows: an insert 18 wide turns 4 into 18 but leaves 20 alone, so several
    // inserts can share a side.
    case kInsertSide_Left: size.left = std::max(size.left, GetFrameWidth()); break;
    case kInsertSide_Right: size.right = std::max(size.right, GetFrameWidth()); break;
    case kInsertSide_Bottom: size.bottom = std::max(size.bottom, GetFrameHeight()); break;
    default: size.top = std::max(size.top, GetFrameHeight()); break;
  }
  if (!(size == before)) frame->SetFrameSize(size);
}

void CFrameInsert::GetInsertRegions(CRegion& outer, CRegion& inner) const {
  outer.SetRect(GetBounds());
  inner.MakeEmpty();
  for (std::int32_t i = 0; i < CountSubViews(); ++i) {
    const CPane* view = GetSubView(i);
    if (!view->IsVisible()) continue;
    CRegion frame;
    view->GetFrameRegion(frame);
    CRectL box = frame.GetBounds();
    // The frame is in the sub-view's own coordinates and must be converted before it can be joined
    // with the others.
    view->LocalToSuperRect(box);
    box = CRectL{box.left - 2, box.top - 2, box.right + 2, box.bottom + 2};
    CRegion grown;
    CRegion::Union(inner, CRegion(box), grown);
    inner = grown;
  }
  CRegion clipped;
  // Clipping comes before the subtraction, since the 2 extra pixels may reach past this pane's
  // edge.
  CRegion::Intersect(inner, outer, clipped);
  inner = clipped;
  CRegion rest;
  CRegion::Subtract(outer, inner, rest);
  outer = rest;
}

void CFrameInsert::DrawContents(const CViewRegion& region) {
  CRegion outer, inner;
  GetInsertRegions(outer, inner);
  CRegion part;
  CRegion::Intersect(region.GetRegion(), outer, part);
  if (part.IsNotEmpty()) DrawBackground(CViewRegion(region, part));
  auto* super = dynamic_cast<CPane*>(GetSuperView());
  CRegion gap;
  CRegion::Intersect(region.GetRegion(), inner, gap);
  if (!super || gap.IsEmpty()) return;
  // The frame pane's container shows through the gap, erasing the line.
  CSystemPort* port = GetPort();
  if (!port) return;
  // Focused on the frame pane, whose container draws under the gap.
  const CPointL o = GetSuperOffset();
  // The region and the port's origin move by the same offset, so the gap stays in place on screen
  // while being expressed in the parent's coordinates.
  gap.Offset(o);
  CPortState state(*port);
  CPointL origin;
  port->GetOrigin(origin);
  port->SetOrigin(CPointL{origin.x + o.x, origin.y + o.y});
  super->DrawSuperUnder(CViewRegion(super, gap));
}

void CFrameInsert::GetBackground(CFillTool& fill, CPointL* origin) const {
  CView* super = GetSuperView();
  CView* container = super ? super->GetSuperView() : nullptr;
  if (!container) {
    CPane::GetBackground(fill, origin);
    return;
  }
  // The container is two levels up, so the frame pane's own background is skipped. Its origin is
  // then shifted by both offsets: (10, 20) and (5, 0) add (15, 20).
  container->GetBackground(fill, origin);
  if (origin) {
    const CPointL a = super->GetSuperOffset(), b = GetSuperOffset();
    origin->x += a.x + b.x;
    origin->y += a.y + b.y;
  }
}

}  // namespace Tarvo
