#include "framework/windows/CFramePane.h"

#include <algorithm>

#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutFrameReaders.h"

namespace Tarvo {

CRectL EffectiveFrameThickness(std::int32_t kind, const CRectL& frameSize) {
  const CRectL i = GetFrameInsets(kind);
  return CRectL(std::max(frameSize.left, i.left), std::max(frameSize.top, i.top), std::max(frameSize.right, i.right),
                std::max(frameSize.bottom, i.bottom));
}

CFrameRects ComputeFrameRects(const CRectL& b, std::int32_t kind, const CRectL& frameSize) {
  const CRectL i = GetFrameInsets(kind);
  const CRectL t = EffectiveFrameThickness(kind, frameSize);
  // The drawn frame sits in the middle of its band; the odd pixel goes in.
  const auto near = [](std::int32_t edge, std::int32_t band, std::int32_t inset) {
    const std::int32_t spare = band - inset;
    return edge + spare - spare / 2;
  };
  const auto far = [](std::int32_t edge, std::int32_t band, std::int32_t inset) {
    const std::int32_t spare = band - inset;
    return edge - spare + spare / 2;
  };
  CFrameRects r;
  r.outer = CRectL(near(b.left, t.left, i.left), near(b.top, t.top, i.top), far(b.right, t.right, i.right),
                   far(b.bottom, t.bottom, i.bottom));
  r.inner = CRectL(r.outer.left + i.left, r.outer.top + i.top, r.outer.right - i.right, r.outer.bottom - i.bottom);
  r.interior = CRectL(b.left + t.left, b.top + t.top, b.right - t.right, b.bottom - t.bottom);
  return r;
}

// ------------------------------------------------------------ construction

CFramePane::CFramePane(CView* super, const CLayoutItem& item)
    : CPane(super, item, GetLayoutInterior(item, super), ReadViewOptions(item, 0, kView_Target, 0),
            ReadViewBinding(item, 0, 0, 0), ReadViewBoundsWidth(item, 0), ReadViewBoundsHeight(item, 0),
            ReadViewID(item, CObjID())),
      fFrameKind(ReadFrameStyle(item, kFrameEmpty)),
      fFrameSize(ReadFrameSize(item, CRectL(0, 0, 0, 0))) {}

CFramePane::CFramePane(CView* super, const CLayoutItem& item, const CRectL& frame, const CRectL& frameSize,
                       std::uint32_t options, std::uint32_t binding, CObjID id, std::int32_t frameKind)
    : CPane(super, item, frame, options | kView_Target, binding, id), fFrameKind(frameKind), fFrameSize(frameSize) {}

CFramePane::CFramePane(CView* super, const CLayoutItem& item, const CRectL& frame, const CRectL& frameSize,
                       std::uint32_t options, std::uint32_t binding, std::int32_t boundsWidth,
                       std::int32_t boundsHeight, CObjID id, std::int32_t frameKind)
    : CPane(super, item, frame, options | kView_Target, binding, boundsWidth, boundsHeight, id),
      fFrameKind(frameKind),
      fFrameSize(frameSize) {}

CFramePane::CFramePane(CView* super, const CRectL& frame, const CRectL& frameSize, std::uint32_t options,
                       std::uint32_t binding, CObjID id, std::int32_t frameKind)
    : CPane(super, frame, options | kView_Target, binding, id), fFrameKind(frameKind), fFrameSize(frameSize) {}

CFramePane::~CFramePane() { CPane::Dispose(); }

// ------------------------------------------------------------ frame

void CFramePane::SetFrameSize(const CRectL& size) {
  fFrameSize = size;
  if (IsVisible()) RefreshUncovered();
}

void CFramePane::GetFrameInsets(CRectL& insets) const {
  const CRectL c = GetFrameRects().interior;
  insets = CRectL(c.left - fBounds.left, c.top - fBounds.top, fBounds.right - c.right, fBounds.bottom - c.bottom);
}

void CFramePane::GetInterior(CRectL& rect, std::int32_t kind) const {
  const CRectL c = GetFrameRects().interior;
  rect = fBounds;
  switch (kind) {
    case kInterior_FrameInsertTop: rect.bottom = c.top; return;
    case kInterior_FrameInsertLeft: rect.right = c.left; return;
    case kInterior_FrameInsertBottom: rect.top = c.bottom; return;
    case kInterior_FrameInsertRight: rect.left = c.right; return;
    default: rect = c; return;
  }
}

void CFramePane::DrawBackground(const CViewRegion& region) {
  if (fFrameKind == kFrameEmpty) return DrawFrameUnder(region);
  const CFrameRects rects = GetFrameRects();
  const CFrameGraphic graphic(rects.outer, fFrameKind);
  if (graphic.IsThemedKind()) {
    DrawFrameUnder(region);
  } else {
    CRegion band;
    band.SetFrame(rects.outer, rects.inner);
    CRegion rest;
    CRegion::Subtract(region.GetRegion(), band, rest);
    if (rest.IsNotEmpty()) DrawFrameUnder(CViewRegion(region, rest));
  }
  if (CSystemPort* port = GetPort()) graphic.Draw(*port);
}

// ------------------------------------------------------------ builder

namespace {

bool MarginSet(const CLayoutItem& item, const char* axisKey, const char* sideKey, std::int32_t sideField) {
  return item.Has("margin") || item.Has(axisKey) || item.Has(sideKey) || sideField != kLayoutUnset;
}

}  // namespace

// Completes the item's margins with the band thicknesses (shared with the
// scroller's builder, which adds its bar room first).
void ApplyFrameMargins(CLayoutItem& item, const CRectL& t) {
  if (!MarginSet(item, "margin_width", "margin_left", item.marginLeft)) item.marginLeft = t.left;
  if (!MarginSet(item, "margin_width", "margin_right", item.marginRight)) item.marginRight = t.right;
  if (!MarginSet(item, "margin_height", "margin_top", item.marginTop)) item.marginTop = t.top;
  if (!MarginSet(item, "margin_height", "margin_bottom", item.marginBottom)) item.marginBottom = t.bottom;
}

void CFramePaneBuilder::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  const CRectL t = EffectiveFrameThickness(ReadFrameStyle(item, kFrameEmpty), ReadFrameSize(item, CRectL(0, 0, 0, 0)));
  if (item.width == kLayoutUnset) item.width = t.left + t.right;
  if (item.height == kLayoutUnset) item.height = t.top + t.bottom;
  ApplyFrameMargins(item, t);
  CPaneClassBuilder::AdjustSize(super, context);
}

CPane* CFramePaneBuilder::Create(CView* super, CLayoutContext& context) {
  return new CFramePane(super, context.GetItem());
}

CPaneBuilder<CFramePane>& GetFramePaneBuilder() {
  static CPaneBuilder<CFramePane> builder("CFramePane");
  return builder;
}

}  // namespace Tarvo
