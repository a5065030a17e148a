#include "framework/widgets/CZoomProgressCombo.h"

#include "framework/controls/CZoomPanel.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CSystemProgress.h"

namespace Tarvo {

namespace {

std::int32_t gProgressWidth = 120;  // UI thread only

}  // namespace

std::int32_t GetZoomProgressWidth() { return gProgressWidth; }
void SetZoomProgressWidth(std::int32_t width) { gProgressWidth = width; }

CZoomProgressCombo::CZoomProgressCombo(CView* super, const CLayoutItem& item)
    : CPane(super, GetLayoutInterior(item, super), ReadViewOptions(item, 0, kView_Target, 0),
            ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID())),
      fInScrollGap(item.GetBool("in_scroll_gap", false)),
      fSize(DefaultSize(fInScrollGap)) {
  MakeParts();
}

CZoomProgressCombo::CZoomProgressCombo(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
                                       CObjID id, bool inScrollGap)
    : CPane(super, frame, options | kView_Target, binding, id),
      fInScrollGap(inScrollGap),
      fSize(DefaultSize(inScrollGap)) {
  MakeParts();
}

CZoomProgressCombo::~CZoomProgressCombo() = default;

CObjID CZoomProgressCombo::ZoomID() { return CObjID("Tarvo/ZoomProgressCombo/Zoom"); }
CObjID CZoomProgressCombo::ProgressID() { return CObjID("Tarvo/ZoomProgressCombo/Progress"); }

std::int32_t CZoomProgressCombo::ZoomPartWidth(bool inScrollGap) { return GetZoomPanelWidth(inScrollGap); }

CPointL CZoomProgressCombo::DefaultSize(bool inScrollGap) {
  return CPointL{ZoomPartWidth(inScrollGap) + gProgressWidth, inScrollGap ? 16 : 18};
}

void CZoomProgressCombo::MakeParts() {
  const CRectL b = GetBounds();
  const std::int32_t zoomWidth = ZoomPartWidth(fInScrollGap);
  // A failure part-way takes back what was made before it.
  try {
    new CZoomPanel(this, CRectL(b.left, b.top, b.left + zoomWidth, b.bottom), 0, kBind_Left | kBind_YSizeable, ZoomID(),
                   fInScrollGap);
    new CSystemProgress(this, CRectL(b.left + zoomWidth + 1, b.top + 2, b.right - 1, b.top + 16), 0,
                        kBind_Top | kBind_XSizeable, ProgressID());
  } catch (...) {
    DeleteAllSubViews();
    throw;
  }
}

CRectL CZoomProgressCombo::GetFrameRect() const {
  CRectL r = GetBounds();
  if (fInScrollGap) --r.left;
  return r;
}

CZoomPanel* CZoomProgressCombo::GetZoomPanel() const {
  return dynamic_cast<CZoomPanel*>(FindSubViewByID(ZoomID(), true));
}

CSystemProgress* CZoomProgressCombo::GetProgress() const {
  return dynamic_cast<CSystemProgress*>(FindSubViewByID(ProgressID(), true));
}

void CZoomProgressCombo::GetBackground(CFillTool& fill, CPointL* origin) const {
  fill = *GetDrawTools(true)->GetFaceFill();
  if (origin) *origin = CPointL{0, 0};
}

void CZoomProgressCombo::DrawContents(const CViewRegion&) {
  CSystemPort* port = GetPort();
  if (!port) return;
  CRectL r = GetFrameRect();
  port->FrameRect(r, *GetDrawTools(true)->GetShadowLine());
  r = CRectL(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
  CFillTool fill;
  GetBackground(fill, nullptr);
  port->FillRect(r, fill);
}

void CPaneBuilder<CZoomProgressCombo>::DefineConstants(CLayoutContext& context) {
  context.DefineConstant("kZoomCombo_DefaultWidth", CZoomProgressCombo::DefaultSize(true).x);
}

void CPaneBuilder<CZoomProgressCombo>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  if (item.width == kLayoutUnset || item.height == kLayoutUnset) {
    const CPointL size = CZoomProgressCombo::DefaultSize(item.GetBool("in_scroll_gap", false));
    if (item.width == kLayoutUnset) item.width = size.x;
    if (item.height == kLayoutUnset) item.height = size.y;
  }
  CPaneClassBuilder::AdjustSize(super, context);
}

CPane* CPaneBuilder<CZoomProgressCombo>::Create(CView* super, CLayoutContext& context) {
  return new CZoomProgressCombo(super, context.GetItem());
}

}  // namespace Tarvo
