/*
 * Computes a dragged tab's outline once, at construction, from the tab's region and its dock's
 * bounds. A refused drop ends here as a posted tab event carrying the pane and a screen point.
 */
#include "framework/widgets/CTabDrag.h"

#include "framework/widgets/CTabDock.h"
#include "framework/widgets/CTabEvent.h"
#include "framework/widgets/CTabPane.h"
#include "framework/widgets/CDockHost.h"
#include "framework/widgets/CTabRecord.h"

namespace Tarvo {

namespace {

// The tab's border without the body strip its region includes, and a ring
// just outside the dock above its grip, in screen coordinates.
CRegion TabOutline(const CTabPane* pane) {
  const CTabDock* dock = pane ? pane->GetDock() : nullptr;
  if (!dock) return CRegion();
  const CRegion& tab = pane->GetTabRegion();
  // Four shifted copies shrink the tab to its core, and what lies outside the core is the border.
  // A tab spanning x 10 to 60 gives copies at 11 to 61 and 8 to 58, so the core is 11 to 58: the
  // border is one pixel wide on the left and two on the right.
  CRegion right(tab), left(tab), down(tab), up(tab), core, border;
  right.Offset(CPointL{1, 0});
  left.Offset(CPointL{-2, 0});
  down.Offset(CPointL{0, 1});
  up.Offset(CPointL{0, -1});
  CRegion a, b;
  CRegion::Intersect(right, left, a);
  CRegion::Intersect(down, up, b);
  CRegion::Intersect(a, b, core);
  CRegion::Subtract(tab, core, border);
  const CRectL bounds = dock->GetBounds();
  CRegion top;
  CRegion::Intersect(border, CRegion(CRectL{-1000000, -1000000, 1000000, bounds.top + 16}), top);
  const CRectL body{bounds.left, bounds.top, bounds.right, bounds.bottom - CTabDock::kGripHeight};
  CRegion ring;
  ring.SetFrame(CRectL{body.left - 1, body.top - 1, body.right + 1, body.bottom + 1}, body);
  CRegion outline;
  CRegion::Union(top, ring, outline);
  // Both parts are built in the dock's coordinates, so one conversion at the end keeps them
  // aligned.
  dock->LocalToScreenRegion(outline);
  return outline;
}

}  // namespace

CTabDrag::CTabDrag(CTabPane* pane, const CPointL& grabOffset)
    : CDrag(pane ? pane->GetDock() : nullptr, kDrag_Move), fPane(pane), fGrabOffset(grabOffset) {
  const CRegion outline = TabOutline(pane);
  if (!outline.IsEmpty()) CDrag::SetOutline(outline);
}

void CTabDrag::OnDropRefused() {
  CDockHost* host = fPane ? fPane->GetHost() : nullptr;
  if (!host || !host->CanTearOff()) return;
  // Subtracting the grab offset yields the new top-left corner: mouse (500, 300) with grab (30, 8)
  // gives (470, 292).
  const CPointL mouse = GetCurrentState().position;
  PostTabEvent(fPane, CPointL{mouse.x - fGrabOffset.x, mouse.y - fGrabOffset.y});
}

}  // namespace Tarvo
