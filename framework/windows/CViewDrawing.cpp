// The view's drawing chain, invalidation, immediate drawing and scrolling.
#include <cstdlib>

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CImagePort.h"
#include "framework/draw/CPortState.h"
#include "framework/windows/CContext.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CView.h"

namespace Tarvo {

namespace {

CSystemPort& ContextPort(CContext* context) { return *static_cast<CSystemPort*>(context); }

}  // namespace

// ------------------------------------------------------------ port focus

CPointL CView::GetPortOrigin() const {
  const CPointL o = GetPortOffset();
  return CPointL{-o.x, -o.y};
}

void CView::FocusPort() {
  if (fContext) ContextPort(fContext).SetOrigin(GetPortOrigin());
}

void CView::FocusPortOn(const CView& subView) {
  if (!fContext) return;
  CSystemPort& port = ContextPort(fContext);
  CPointL origin;
  port.GetOrigin(origin);
  const CPointL o = subView.GetSuperOffset();
  port.SetOrigin(CPointL{origin.x - o.x, origin.y - o.y});
}

void CView::ClipToVisible() {
  if (!fContext) return;
  CRegion r;
  GetVisibleRegion(r);
  ContextPort(fContext).SetClip(r);
}

void CView::ClipToUncovered() {
  if (!fContext) return;
  CRegion r;
  GetUncoveredRegion(r);
  ContextPort(fContext).SetClip(r);
}

void CView::ClipToBounds() {
  if (!fContext) return;
  CRegion r;
  GetUncoveredRegion(r);
  region_intersect_in_place(r, CRegion(Intersection(fBounds, fFrame)));
  ContextPort(fContext).SetClip(r);
}

CRectL CView::Intersection(const CRectL& a, const CRectL& b) {
  return CRectL{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// ------------------------------------------------------------ invalidation

void CView::ValidateRegion(const CRegion& region) {
  if (!fContext) return;
  CRegion r(region);
  LocalToPortRegion(r);
  fContext->ValidatePortRegion(r);
}

void CView::InvalidateRegion(const CRegion& region) {
  if (!fContext) return;
  CRegion r(region);
  LocalToPortRegion(r);
  fContext->InvalidatePortRegion(r);
}

void CView::RefreshRegion(const CRegion& region) {
  CRegion r;
  GetVisibleRegion(r);
  if (region_intersect_in_place(r, region)) InvalidateRegion(r);
}

void CView::RefreshAll() {
  CRegion r;
  GetVisibleRegion(r);
  InvalidateRegion(r);
}

void CView::RefreshUncoveredRegion(const CRegion& region) {
  CRegion r;
  GetUncoveredRegion(r);
  if (region_intersect_in_place(r, region)) InvalidateRegion(r);
}

void CView::RefreshUncovered() {
  CRegion r;
  GetUncoveredRegion(r);
  InvalidateRegion(r);
}

// ------------------------------------------------------------ immediate drawing

void CView::UpdateRegionNow(const CRegion& region) {
  if (!fContext) return;
  CRegion r(region);
  LocalToPortRegion(r);
  fContext->UpdatePortRegionNow(r);
}

void CView::UpdateNow() {
  CRegion r;
  GetVisibleRegion(r);
  UpdateRegionNow(r);
}

void CView::UpdateUncoveredNow() {
  CRegion r;
  GetUncoveredRegion(r);
  UpdateRegionNow(r);
}

void CView::DrawAreaNow(const CRegion& area, bool self) {
  if (!fContext || area.IsEmpty()) return;
  CSystemPort& port = ContextPort(fContext);
  CPortState state(port);
  FocusPort();
  port.SetClip(area);
  const CViewRegion vr(this, area);
  self ? DrawSelf(vr) : Draw(vr);
  port.Flush();
}

void CView::DrawRegionNow(const CRegion& region, bool immediately) {
  if (!IsVisible()) return;
  if (!immediately) return RefreshRegion(region);
  CRegion r;
  GetVisibleRegion(r);
  if (region_intersect_in_place(r, region)) DrawAreaNow(r, false);
}

void CView::DrawAllNow(bool immediately) {
  if (!IsVisible()) return;
  if (!immediately) return RefreshAll();
  CRegion r;
  GetVisibleRegion(r);
  DrawAreaNow(r, false);
}

void CView::DrawUncoveredRegionNow(const CRegion& region, bool immediately) {
  if (!IsVisible()) return;
  if (!immediately) return RefreshUncoveredRegion(region);
  CRegion r;
  GetUncoveredRegion(r);
  if (region_intersect_in_place(r, region)) DrawAreaNow(r, true);
}

void CView::DrawUncoveredNow(bool immediately) {
  if (!IsVisible()) return;
  if (!immediately) return RefreshUncovered();
  CRegion r;
  GetUncoveredRegion(r);
  DrawAreaNow(r, true);
}

void CView::DrawSelfRegionNow(const CRegion& region) {
  if (!IsVisible()) return;
  CRegion r;
  GetUncoveredRegion(r);
  if (region_intersect_in_place(r, region)) DrawAreaNow(r, true);
}

void CView::DrawSelfNow() {
  if (!IsVisible()) return;
  CRegion r;
  GetUncoveredRegion(r);
  DrawAreaNow(r, true);
}

void CView::DrawBoundsRegionNow(const CRegion& region, bool immediately) {
  CRegion r(Intersection(fBounds, fFrame));
  if (region_intersect_in_place(r, region)) DrawUncoveredRegionNow(r, immediately);
}

void CView::DrawBoundsNow(bool immediately) {
  const CRectL b = Intersection(fBounds, fFrame);
  if (b.IsEmpty()) return;
  DrawUncoveredRegionNow(CRegion(b), immediately);
}

// ------------------------------------------------------------ drawing chain

void CView::Draw(const CViewRegion& region) {
  if (CViewDrawDelegate* d = OwnDrawDelegate()) return d->DrawTree(region);
  DrawTree(region);
}

void CView::DrawTree(const CViewRegion& v) {
  if (!fContext) return;
  CSystemPort& port = ContextPort(fContext);
  CPortState state(port);
  if (fSubViews.empty()) {
    port.SetClip(v.GetRegion());
    DrawSelf(v);
    return;
  }
  const CRegion r(v.GetRegion());
  CRegion covered;
  CPointL o0;
  port.GetOrigin(o0);
  CRegion s;
  for (std::size_t i = 0; i < fSubViews.size(); ++i) {
    CPane* pane = fSubViews[i];
    if (!pane->IsVisible()) continue;
    pane->GetOuterRegion(s);
    const CPointL o = pane->GetSuperOffset();
    s.Offset(o);
    if (!region_intersect_in_place(s, r)) continue;
    if (!region_subtract_in_place(s, covered)) continue;
    covered.UnionWith(s);
    s.OffsetBack(o);
    port.SetOrigin(CPointL{o0.x - o.x, o0.y - o.y});
    pane->DrawPane(CViewRegion(pane, s));
  }
  port.SetOrigin(o0);
  CRegion u;
  if (CRegion::Subtract(r, covered, u)) {
    port.SetClip(u);
    DrawSelf(CViewRegion(this, u));
  }
}

void CView::DrawSelf(const CViewRegion& v) {
  CViewDrawDelegate* d = OwnDrawDelegate();
  if (!fContext) return;
  CSystemPort* windowPort = &ContextPort(fContext);
  if (!IsDrawBuffered()) {
    fPort = windowPort;
    d ? d->DrawContents(v) : DrawContents(v);
    return;
  }
  const CRectL box = v.GetBounds();
  try {
    CImage* image = nullptr;
    {
      CPortState state(*windowPort);
      if (CDrawTools* tools = GetDrawTools()) image = tools->GetDrawBuffer(fFrame);
    }
    if (!image) {
      fPort = windowPort;
      d ? d->DrawContents(v) : DrawContents(v);
      return;
    }
    fPort = image;
    {
      CPortState imageState(*image);
      image->SetClip(v.GetRegion());
      d ? d->DrawContents(v) : DrawContents(v);
    }
    windowPort->CopyBits(*image, box, box);
    fPort = windowPort;
  } catch (...) {
    fPort = windowPort;
    throw;
  }
}

void CView::DrawInParts(const CViewRegion& v) {
  const CRectL b = Intersection(fBounds, fFrame);
  if (b.IsEmpty()) return DrawOutsidePart(v);
  CRegion inside(b);
  if (!region_intersect_in_place(inside, v.GetRegion())) return DrawOutsidePart(v);
  if (!fContext) return;
  CPortState state(ContextPort(fContext));
  CRegion outside;
  if (CRegion::Subtract(v.GetRegion(), inside, outside)) {
    CPortState inner(*fPort);
    fPort->SetClip(outside);
    DrawOutsidePart(CViewRegion(this, outside));
  }
  fPort->SetClip(inside);
  DrawBoundsPart(CViewRegion(this, inside));
}

void CView::DrawWhole(const CViewRegion& v) {
  if (CViewDrawDelegate* d = OwnDrawDelegate()) return d->DrawBackground(v);
  DrawBackground(v);
}

void CView::DrawBoundsPart(const CViewRegion& v) {
  if (CViewDrawDelegate* d = OwnDrawDelegate()) return d->DrawBoundsBackground(v);
  DrawBoundsBackground(v);
}

void CView::DrawOutsidePart(const CViewRegion& v) {
  if (CViewDrawDelegate* d = OwnDrawDelegate()) return d->DrawOutsideBackground(v);
  DrawOutsideBackground(v);
}

void CView::DrawContents(const CViewRegion& v) { (fState & kState_DrawParts) ? DrawInParts(v) : DrawWhole(v); }

void CView::DrawBackground(const CViewRegion& v) {
  if (!fPort) return;
  CFillTool fill;
  GetBackground(fill, nullptr);
  fPort->FillRegion(v.GetRegion(), fill);
}

void CView::DrawBoundsBackground(const CViewRegion& v) { CView::DrawBackground(v); }
void CView::DrawOutsideBackground(const CViewRegion& v) { CView::DrawBackground(v); }

// ------------------------------------------------------------ scrolling

void CView::ClampScrollPosition(CPointL& p) const {
  const CPointL range = GetScrollRange();
  p.x = p.x < 0 ? 0 : std::min(p.x, range.x);
  p.y = p.y < 0 ? 0 : std::min(p.y, range.y);
}

void CView::MoveCoordinates(std::int32_t dx, std::int32_t dy) {
  if (HasBigCoordinates()) {
    fScrollArea.Offset(-dx, -dy);
    fBounds.Offset(-dx, -dy);
  } else {
    fFrame.Offset(dx, dy);
  }
}

void CView::SetScrollPosition(const CPointL& position) {
  CPointL p = position;
  ClampScrollPosition(p);
  if (p == GetScrollPosition()) return;
  const CRectL old = fBounds;
  if (HasBigCoordinates()) {
    const std::int32_t mx = fFrame.left - p.x - fScrollArea.left, my = fFrame.top - p.y - fScrollArea.top;
    fScrollArea.Offset(mx, my);
    fBounds.Offset(mx, my);
  } else {
    fFrame.Offset(fScrollArea.left + p.x - fFrame.left, fScrollArea.top + p.y - fFrame.top);
  }
  BoundsChanged(old);
  if (IsVisible()) RefreshAll();
}

void CView::BroadcastWillScroll(std::int32_t dx, std::int32_t dy) {
  WillScroll(dx, dy);
  for (std::size_t i = fSubViews.size(); i-- > 0;) fSubViews[i]->BroadcastWillScroll(dx, dy);
}

bool CView::BroadcastDidScroll(std::int32_t dx, std::int32_t dy) {
  bool any = DidScroll(dx, dy);
  for (std::size_t i = fSubViews.size(); i-- > 0;) any = fSubViews[i]->BroadcastDidScroll(dx, dy) || any;
  return any;
}

void CView::ScrollBy(std::int32_t dx, std::int32_t dy, bool notify, bool focused) {
  if (dx == 0 && dy == 0) return;
  const CRectL oldBounds = fBounds;
  const bool visible = IsVisible();
  const bool big = HasBigCoordinates();
  if (!visible || !fContext) {
    BroadcastWillScroll(dx, dy);
    MoveCoordinates(dx, dy);
    BoundsChanged(oldBounds);
  } else {
    CSystemPort& port = ContextPort(fContext);
    CPortState outer(port);
    CPointL u;
    CRegion p;
    if (focused) {
      port.GetOrigin(u);
      port.GetClip(p);
    } else {
      u = GetPortOrigin();
      GetVisibleRegion(p);
      port.SetState(u, p);
    }
    BroadcastWillScroll(dx, dy);
    CRegion m(p);
    AdjustScrollRegion(m, dx, dy);
    const CRectL v = m.GetBounds();
    CRegion q(m);
    q.OffsetBack(u);  // local -> port: port = local - origin
    CRegion d, e;
    const bool blit =
        !(fState & kState_EntireScroll) && std::abs(dx) < v.right - v.left && std::abs(dy) < v.bottom - v.top;
    if (blit) {
      CPortState inner(port);
      fContext->UpdatePortRegionNow(q);
      port.SetState(u, m);
      port.Scroll(v, -dx, -dy, q);
      if (fState & kState_ChunkyScroll) {
        CRectL dr{0, 0, 0, 0}, er{0, 0, 0, 0};
        if (dx > 0) dr = CRectL{v.right - dx, v.top, v.right, v.bottom};
        if (dx < 0) dr = CRectL{v.left, v.top, v.left - dx, v.bottom};
        if (dy > 0) {
          er = CRectL{v.left, v.bottom - dy, v.right, v.bottom};
          dr.bottom -= dy;
        }
        if (dy < 0) {
          er = CRectL{v.left, v.top, v.right, v.top - dy};
          dr.top += -dy;
        }
        d.SetRect(dr);
        e.SetRect(er);
        region_intersect_in_place(d, m);
        region_intersect_in_place(e, m);
        region_subtract_in_place(q, d);
        region_subtract_in_place(q, e);
      }
    } else {
      CRegion portQ(q);
      fContext->ValidatePortRegion(portQ);
      q = m;
    }
    MoveCoordinates(dx, dy);
    if (!big) u = CPointL{u.x + dx, u.y + dy};
    BoundsChanged(oldBounds);
    auto drawPart = [&](CRegion part) {
      if (part.IsEmpty()) return;
      if (!big) part.Offset(dx, dy);
      CPortState s(port);
      port.SetState(u, part);
      Draw(CViewRegion(this, part));
    };
    if (dy < 0) drawPart(e);
    if (dx != 0) drawPart(d);
    drawPart(q);
    if (dy > 0) drawPart(e);
    if (focused) {
      if (!big) p.Offset(dx, dy);
      port.SetState(u, p);
    }
  }
  if (notify) ScrollPositionChanged(CPointL{dx, dy}, GetScrollPosition(), GetScrollRange(), GetFrameSize());
  if (BroadcastDidScroll(dx, dy) && visible) UpdateNow();
  AfterScroll(dx, dy);
}

void CView::ScrollTo(const CPointL& position, bool notify, bool focused) {
  CPointL p = position;
  ClampScrollPosition(p);
  const CPointL now = GetScrollPosition();
  ScrollBy(p.x - now.x, p.y - now.y, notify, focused);
}

namespace {

std::int32_t IntoViewAxis(std::int32_t rLo, std::int32_t rHi, std::int32_t fLo, std::int32_t fHi, bool partly) {
  const bool narrower = (rHi - rLo) < (fHi - fLo);
  if (rLo < fLo && (partly || rHi <= fLo)) return narrower ? rLo - fLo : rHi - fHi;
  if (fHi < rHi && (partly || fHi <= rLo)) return narrower ? rHi - fHi : rLo - fLo;
  return 0;
}

std::int32_t CenterAxis(std::int32_t rLo, std::int32_t rHi, std::int32_t fLo, std::int32_t fHi) {
  const bool narrower = (rHi - rLo) < (fHi - fLo);
  const bool outLeft = rLo < fLo && rHi < fHi;
  const bool outRight = fHi < rHi && rLo >= fLo;
  if (!outLeft && !outRight) return 0;
  if (narrower) return (rLo + rHi) / 2 - (fLo + fHi) / 2;
  return outLeft ? rHi - fHi : rLo - fLo;
}

}  // namespace

void CView::ScrollToCenter(const CRectL& r, bool notify, bool focused) {
  const std::int32_t dx = CenterAxis(r.left, r.right, fFrame.left, fFrame.right);
  const std::int32_t dy = CenterAxis(r.top, r.bottom, fFrame.top, fFrame.bottom);
  if (dx == 0 && dy == 0) return;
  const CPointL p = GetScrollPosition();
  ScrollTo(CPointL{p.x + dx, p.y + dy}, notify, focused);
}

void CView::RevealRect(const CRectL& rect, bool notify, bool focused) { ScrollIntoView(rect, false, notify, focused); }

void CView::ScrollIntoView(const CRectL& r, bool partly, bool notify, bool focused) {
  const std::int32_t dx = IntoViewAxis(r.left, r.right, fFrame.left, fFrame.right, partly);
  const std::int32_t dy = IntoViewAxis(r.top, r.bottom, fFrame.top, fFrame.bottom, partly);
  if (dx == 0 && dy == 0) return;
  const CPointL p = GetScrollPosition();
  ScrollTo(CPointL{p.x + dx, p.y + dy}, notify, focused);
}

bool CView::IsOutsideFrame(const CPointL& p) const {
  return !(p.x >= fFrame.left && p.x < fFrame.right && p.y >= fFrame.top && p.y < fFrame.bottom);
}

}  // namespace Tarvo
