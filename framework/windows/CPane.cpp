#include "framework/windows/CPane.h"

#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFrameGraphic.h"
#include "framework/draw/CPortState.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CContext.h"
#include "framework/windows/CFrameBorder.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

namespace {

CSystemPort* ContextPortOf(CContext* context) { return context ? static_cast<CSystemPort*>(context) : nullptr; }

}  // namespace

// ------------------------------------------------------------ construction

CPane::CPane(CView* super, const CLayoutItem& item)
    : CView(super, super ? super->GetContext() : nullptr, GetLayoutInterior(item, super),
            ReadViewOptions(item, 0, 0, 0), ReadViewBinding(item, 0, 0, 0), ReadViewBoundsWidth(item, 0),
            ReadViewBoundsHeight(item, 0), ReadViewID(item, CObjID())) {
  Attach(super, -1);
  ReadViewTips(item, *this);
}

CPane::CPane(CView* super, const CLayoutItem& item, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
             CObjID id)
    : CView(super, super ? super->GetContext() : nullptr, frame, options, binding, frame.right - frame.left,
            frame.bottom - frame.top, id) {
  Attach(super, -1);
  ReadViewTips(item, *this);
}

CPane::CPane(CView* super, const CLayoutItem& item, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
             std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id)
    : CView(super, super ? super->GetContext() : nullptr, frame, options, binding, boundsWidth, boundsHeight, id) {
  Attach(super, -1);
  ReadViewTips(item, *this);
}

CPane::CPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id)
    : CView(super, super ? super->GetContext() : nullptr, frame, options, binding, frame.right - frame.left,
            frame.bottom - frame.top, id) {
  Attach(super, -1);
}

CPane::CPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, std::int32_t boundsWidth,
             std::int32_t boundsHeight, CObjID id)
    : CView(super, super ? super->GetContext() : nullptr, frame, options, binding, boundsWidth, boundsHeight, id) {
  Attach(super, -1);
}

CPane::CPane(CView* super, std::int32_t index, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
             std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id)
    : CView(super, super ? super->GetContext() : nullptr, frame, options, binding, boundsWidth, boundsHeight, id) {
  Attach(super, index);
}

void CPane::Attach(CView* super, std::int32_t index) {
  // The view constructor linked the messenger; attaching links the rest.
  SetSuper(nullptr);
  if (!super) return;
  if (index < 0) {
    super->AddSubView(this);
  } else {
    super->InsertSubView(index, this);
  }
}

CPane::~CPane() { CPane::Dispose(); }

void CPane::Dispose() {
  if (CMessenger* super = GetSuper()) {
    CCommandMessage message(this, CObjID("Tarvo/Message/DisposePane"));
    super->DispatchCommand(message);
  }
  DeleteAllSubViews();
  delete fTargetRing;
  fTargetRing = nullptr;
  SetKeyEquivalent(0);
  if (fSuperView) {
    fSuperView->RemoveSubView(this);
    fSuperView = nullptr;
  }
}

// ------------------------------------------------------------ attachment

void CPane::SetSuperView(CView* view) {
  CWindow* window = GetWindow();
  if (view) {
    if (CMessenger* super = GetSuper()) super->ForgetSubTarget(this);
    SetSuper(view);
    fSuperView = view;
    fContext = view->GetContext();
    fPort = ContextPortOf(fContext);
    SetStateBit(kState_SuperVisible, view->IsVisible());
    SetStateBit(kState_SuperEnabled, view->IsEnabled());
    SetStateBit(kState_Active, view->IsViewActive());
    SetStateBit(kState_Minimized, view->IsMinimized());
    SetStateBit(kState_Maximized, view->IsMaximized());
    window = GetWindow();
    if (fKeyEquivalent != 0 && window) window->RegisterKeyEquivalent(this);
    FollowSuperBounds(CRectL{0, 0, 0, 0});
    if (IsVisible()) Refresh();
    UpdateTargeting();
    return;
  }
  if (fKeyEquivalent != 0 && window) window->UnregisterKeyEquivalent(this);
  if (CMessenger* super = GetSuper()) super->ForgetSubTarget(this);
  SetSuper(nullptr);
  fSuperView = nullptr;
  fContext = nullptr;
  fPort = nullptr;
  fState &= ~(kState_SuperVisible | kState_SuperEnabled | kState_Active | kState_Minimized | kState_Maximized);
}

void CPane::ForgetSuperView(CView* view) {
  if (view == fSuperView) SetSuperView(nullptr);
}

std::int32_t CPane::GetIndexInSuperView() const { return fSuperView ? fSuperView->IndexOfSubView(this) : 0; }

// ------------------------------------------------------------ regions

void CPane::GetOuterRegion(CRegion& region) const {
  if (fTargetRing) return fTargetRing->GetOuterRegion(fFrame, region);
  GetDefaultOuterRegion(region);
}

void CPane::GetRingRegion(CRegion& region) const {
  if (fTargetRing) return fTargetRing->GetRingRegion(fFrame, region);
  GetDefaultRingRegion(region);
}

void CPane::GetFrameRegion(CRegion& region) const {
  if (fTargetRing) return fTargetRing->GetInnerRegion(fFrame, region);
  GetDefaultFrameRegion(region);
}

void CPane::GetClipRegion(CRegion& region) const {
  if (!fSuperView) return region.MakeEmpty();
  fSuperView->GetVisibleRegion(region);
  fSuperView->ExcludeSubViews(region, this);
  region.OffsetBack(GetSuperOffset());
}

void CPane::GetVisibleRegion(CRegion& region) const {
  GetClipRegion(region);
  CRegion frame;
  GetFrameRegion(frame);
  region_intersect_in_place(region, frame);
}

void CPane::GetVisibleOuterRegion(CRegion& region) const {
  GetClipRegion(region);
  CRegion outer;
  GetOuterRegion(outer);
  region_intersect_in_place(region, outer);
}

void CPane::GetVisibleRingRegion(CRegion& region) const {
  GetClipRegion(region);
  CRegion ring;
  GetRingRegion(ring);
  region_intersect_in_place(region, ring);
}

CPointL CPane::GetPortOffset() const {
  const CPointL own = GetSuperOffset();
  if (!fSuperView) return own;
  const CPointL up = fSuperView->GetPortOffset();
  return CPointL{up.x + own.x, up.y + own.y};
}

CRectL CPane::GetSuperBounds() const { return fSuperView ? fSuperView->GetBounds() : CRectL(0, 0, 0, 0); }

void CPane::GetBackground(CFillTool& fill, CPointL* origin) const {
  if (!fSuperView) return CView::GetBackground(fill, origin);
  fSuperView->GetBackground(fill, origin);
  if (origin) {
    const CPointL o = GetSuperOffset();
    origin->x -= o.x;
    origin->y -= o.y;
  }
}

CFont* CPane::GetFont() const { return fSuperView ? fSuperView->GetFont() : CView::GetFont(); }
CFont* CPane::GetAlternateFont() const {
  return fSuperView ? fSuperView->GetAlternateFont() : CView::GetAlternateFont();
}
CFont* CPane::GetFont3() const { return fSuperView ? fSuperView->GetFont3() : CView::GetFont3(); }
CFont* CPane::GetFont4() const { return fSuperView ? fSuperView->GetFont4() : CView::GetFont4(); }

// ------------------------------------------------------------ keyboard equivalents

void CPane::SetKeyEquivalent(std::int32_t key) {
  if (key == fKeyEquivalent) return;
  if (CWindow* window = fSuperView ? GetWindow() : nullptr) {
    if (fKeyEquivalent == 0) window->RegisterKeyEquivalent(this);
    if (key == 0) window->UnregisterKeyEquivalent(this);
  }
  fKeyEquivalent = key;
}

bool CPane::HandleKeyEquivalent(const CKeyboardMessage&) {
  if (!IsVisible() || !IsViewActive() || !IsEnabled()) return false;
  if (CMessenger::IsAvailable() && CMessenger::GetCurrentTarget() != this) return TakeTarget(IsSupressSurrenders());
  return true;
}

// ------------------------------------------------------------ target ring

void CPane::SetTargetRing(CFrameBorder* border, bool refresh) {
  if (border == fTargetRing) return;
  if (!IsVisible()) {
    delete fTargetRing;
    fTargetRing = border;
    if (border) border->SetOwner(this);
    return;
  }
  try {
    CRegion oldRing, oldFrame, newRing, newFrame;
    GetRingRegion(oldRing);
    GetFrameRegion(oldFrame);
    CFrameBorder* old = fTargetRing;
    fTargetRing = border;
    if (border) border->SetOwner(this);
    try {
      GetRingRegion(newRing);
      GetFrameRegion(newFrame);
    } catch (...) {
      fTargetRing = old;
      throw;
    }
    delete old;
    CRegion area(oldRing, newRing, &CRegion::Union);
    CRegion frames(oldFrame, newFrame, &CRegion::Xor);
    area.UnionWith(frames);
    CRegion clip;
    GetClipRegion(clip);
    if (region_intersect_in_place(area, clip)) InvalidateRegion(area);
    if (refresh) UpdateClipNow();
  } catch (...) {
    if (fTargetRing != border) delete border;
    throw;
  }
}

void CPane::OnViewActivate() {
  CView::OnViewActivate();
  if (IsInTargetChain() && HasTargetRing()) SetTargetRing(new CFrameBorder(kFrameTargetRing), true);
}

void CPane::OnViewDeactivate() {
  if (HasTargetRing()) SetTargetRing(nullptr, true);
  CView::OnViewDeactivate();
}

void CPane::OnBecomeTarget() {
  CView::OnBecomeTarget();
  if (IsViewActive() && HasTargetRing()) SetTargetRing(new CFrameBorder(kFrameTargetRing), true);
}

void CPane::OnResignTarget() {
  if (HasTargetRing()) SetTargetRing(nullptr, true);
  CView::OnResignTarget();
}

// ------------------------------------------------------------ port

void CPane::ShiftPortOrigin() {
  CSystemPort* port = ContextPortOf(fContext);
  if (!port) return;
  CPointL origin;
  port->GetOrigin(origin);
  const CPointL o = GetSuperOffset();
  port->SetOrigin(CPointL{origin.x + o.x, origin.y + o.y});
}

void CPane::ClipToVisibleOuter() {
  CSystemPort* port = ContextPortOf(fContext);
  if (!port) return;
  CRegion r;
  GetVisibleOuterRegion(r);
  LocalToPortRegion(r);
  port->SetClip(r);
}

void CPane::ClipToVisibleRing() {
  CSystemPort* port = ContextPortOf(fContext);
  if (!port) return;
  CRegion r;
  GetVisibleRingRegion(r);
  LocalToPortRegion(r);
  port->SetClip(r);
}

// ------------------------------------------------------------ invalidation and immediate drawing

namespace {

void RefreshPart(CPane& pane, CRegion part, const CRegion* limit) {
  if (limit && !region_intersect_in_place(part, *limit)) return;
  if (CContext* context = pane.GetContext()) {
    pane.LocalToPortRegion(part);
    context->InvalidatePortRegion(part);
  }
}

void UpdatePart(CPane& pane, CRegion part) {
  if (CContext* context = pane.GetContext()) {
    pane.LocalToPortRegion(part);
    context->UpdatePortRegionNow(part);
  }
}

}  // namespace

void CPane::RefreshClipRegion(const CRegion& region) {
  CRegion r;
  GetClipRegion(r);
  RefreshPart(*this, r, &region);
}
void CPane::RefreshClip() {
  CRegion r;
  GetClipRegion(r);
  RefreshPart(*this, r, nullptr);
}
void CPane::RefreshOuterRegion(const CRegion& region) {
  CRegion r;
  GetVisibleOuterRegion(r);
  RefreshPart(*this, r, &region);
}
void CPane::RefreshOuter() {
  CRegion r;
  GetVisibleOuterRegion(r);
  RefreshPart(*this, r, nullptr);
}
void CPane::RefreshRingRegion(const CRegion& region) {
  CRegion r;
  GetVisibleRingRegion(r);
  RefreshPart(*this, r, &region);
}
void CPane::RefreshRing() {
  CRegion r;
  GetVisibleRingRegion(r);
  RefreshPart(*this, r, nullptr);
}
void CPane::UpdateClipNow() {
  CRegion r;
  GetClipRegion(r);
  UpdatePart(*this, r);
}
void CPane::UpdateOuterNow() {
  CRegion r;
  GetVisibleOuterRegion(r);
  UpdatePart(*this, r);
}
void CPane::UpdateRingNow() {
  CRegion r;
  GetVisibleRingRegion(r);
  UpdatePart(*this, r);
}

// Draws what of `region` lies in the visible part `r`, clipped to it, with
// the port's state restored afterwards.
void CPane::DrawClippedNow(CRegion& r, const CRegion& region, void (CPane::*draw)(const CViewRegion&)) {
  if (!region_intersect_in_place(r, region)) return;
  CSystemPort* port = ContextPortOf(fContext);
  if (!port) return;
  CPortState state(*port);
  FocusPort();
  port->SetClip(r);
  (this->*draw)(CViewRegion(this, r));
}

void CPane::DrawOuterRegionNow(const CRegion& region, bool now) {
  if (!IsVisible()) return;
  if (!now) return RefreshOuterRegion(region);
  CRegion r;
  GetVisibleOuterRegion(r);
  DrawClippedNow(r, region, &CPane::DrawPane);
}

void CPane::DrawOuterNow(bool now) {
  if (!IsVisible()) return;
  if (!now) return RefreshOuter();
  CRegion r;
  GetVisibleOuterRegion(r);
  if (r.IsEmpty()) return;
  DrawOuterRegionNow(r, true);
}

void CPane::DrawRingRegionNow(const CRegion& region, bool now) {
  if (!IsVisible()) return;
  if (!now) return RefreshRingRegion(region);
  CRegion r;
  GetVisibleRingRegion(r);
  DrawClippedNow(r, region, &CPane::DrawPaneFrame);
}

void CPane::DrawRingNow(bool now) {
  if (!IsVisible()) return;
  if (!now) return RefreshRing();
  CRegion r;
  GetVisibleRingRegion(r);
  if (r.IsEmpty()) return;
  DrawRingRegionNow(r, true);
}

// ------------------------------------------------------------ drawing

void CPane::DrawPane(const CViewRegion& region) {
  if (CViewDrawDelegate* d = OwnDrawDelegate()) return d->DrawPane(region);
  DrawPaneSelf(region);
}

void CPane::DrawPaneFrame(const CViewRegion& region) {
  if (CViewDrawDelegate* d = OwnDrawDelegate()) return d->DrawPaneFrame(region);
  DrawPaneFrameSelf(region);
}

void CPane::DrawPaneSelf(const CViewRegion& region) {
  CSystemPort* port = ContextPortOf(fContext);
  if (!port) return;
  CRegion frame;
  GetFrameRegion(frame);
  CRegion f;
  if (CRegion::Intersect(frame, region.GetRegion(), f)) {
    CPortState state(*port);
    port->SetClip(f);
    Draw(CViewRegion(this, f));
  }
  CRegion r;
  if (CRegion::Subtract(region.GetRegion(), frame, r)) {
    CPortState state(*port);
    port->SetClip(r);
    DrawPaneFrame(CViewRegion(this, r));
  }
}

void CPane::DrawPaneFrameSelf(const CViewRegion& region) {
  if (fTargetRing) return fTargetRing->Draw(region, fFrame);
  DrawRingBackground(region);
}

void CPane::DrawUnder(const CViewRegion& region) {
  if (fSuperView && !fSuperView->DrawsSelfFirst()) DrawSuperUnder(region);
}

void CPane::DrawSuperUnder(const CViewRegion& region) {
  CSystemPort* port = ContextPortOf(fContext);
  if (!fSuperView || !port) return;
  CRegion r(region.GetRegion());
  const CPointL o = GetSuperOffset();
  r.Offset(o);
  CPortState state(*port);
  CPointL origin;
  port->GetOrigin(origin);
  port->SetOrigin(CPointL{origin.x + o.x, origin.y + o.y});
  port->SetClip(r);
  fSuperView->DrawSelf(CViewRegion(fSuperView, r));
}

void CPane::DrawContextUnder(const CViewRegion& region) {
  CSystemPort* port = ContextPortOf(fContext);
  if (!fContext || !port) return;
  CRegion r(region.GetRegion());
  const CPointL mine = GetPortOffset(), theirs = fContext->GetPortOffset();
  const CPointL by{mine.x - theirs.x, mine.y - theirs.y};
  r.Offset(by);
  CPortState state(*port);
  CPointL origin;
  port->GetOrigin(origin);
  port->SetOrigin(CPointL{origin.x + by.x, origin.y + by.y});
  port->SetClip(r);
  fContext->DrawSelf(CViewRegion(fContext, r));
}

}  // namespace Tarvo
