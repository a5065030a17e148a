/*
 * Keeps a tree of views consistent in structure, state and geometry. A change of visibility or
 * enabling combines the view's own bit with the one its super-view passes down, updates the
 * messenger flags that decide targeting, calls the hook and walks the sub-views. A geometry change
 * moves fLocation first, then runs ResizeFrameBy, AdjustScrollArea and BoundsChanged, which sends
 * the edge changes to each sub-view's FollowSuperBounds, so one resize travels down the whole
 * tree. The hover, drag-target and last-click views are process-wide pointers that own nothing, so
 * the destructor must clear them.
 */
#include "framework/windows/CView.h"

#include <algorithm>

#include "framework/controls/CTip.h"
#include "framework/core/process/CExecutable.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/windows/CContext.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

namespace {

CView* gHoverView = nullptr;
CView* gDragTargetView = nullptr;
CView* gLastClickView = nullptr;
// Not cleared by ~CView: whoever installs a delegate must also take it out through SetCurrent.
CViewDrawDelegate* gDrawDelegate = nullptr;

// The result never holds kState_SuperVisible or kState_SuperEnabled, so a new view is neither
// visible nor enabled until those are passed down to it. Targeting options imply each other:
// kView_TabStop alone gives Shown 0x1, Enabled 0x4, Target 0x80, Bullseye 0x100 and TabStop 0x200,
// together 0x385.
std::uint32_t StateFromOptions(std::uint32_t options) {
  std::uint32_t state = 0;
  if (!(options & kView_Invisible)) state |= CView::kState_Shown;
  if (!(options & kView_Disabled)) state |= CView::kState_Enabled;
  if (options & (kView_Target | kView_Bullseye | kView_TabStop)) state |= CView::kState_Target;
  if (options & (kView_Bullseye | kView_TabStop)) state |= CView::kState_Bullseye;
  if (options & kView_TabStop) state |= CView::kState_TabStop;
  struct Pair {
    std::uint32_t option, bit;
  };
  // Option and state values differ (kView_ContextClick is 64, its state bit 0x20000), so the bits
  // are mapped pair by pair and cannot be copied or shifted across.
  static constexpr Pair kPairs[] = {
      {kView_TargetRing, CView::kState_TargetRing},
      {kView_ContextClick, CView::kState_ContextClick},
      {kView_InvalidOnActivate, CView::kState_InvalidOnActivate},
      {kView_DrawBuffer, CView::kState_DrawBuffer},
      {kView_DrawParts, CView::kState_DrawParts},
      {kView_ChunkyScroll, CView::kState_ChunkyScroll},
      {kView_EntireScroll, CView::kState_EntireScroll},
      {kView_BigCoordinates, CView::kState_BigCoordinates},
      {kView_IgnoreMouseEvents, CView::kState_IgnoreMouseEvents},
      {kView_MultiOnMouseUp, CView::kState_MultiOnMouseUp},
      {kView_NoFocusOnClick, CView::kState_NoFocusOnClick},
      {kView_NoTabNavigate, CView::kState_NoTabNavigate},
      {kView_SupressSurrenders, CView::kState_SupressSurrenders},
  };
  for (const Pair& p : kPairs)
    if (options & p.option) state |= p.bit;
  return state;
}

}  // namespace

// ------------------------------------------------------------ delegate

void CViewDrawDelegate::DrawTree(const CViewRegion& r) { GetDrawView()->DrawTree(r); }
void CViewDrawDelegate::DrawContents(const CViewRegion& r) { GetDrawView()->DrawContents(r); }
void CViewDrawDelegate::DrawBackground(const CViewRegion& r) { GetDrawView()->DrawBackground(r); }
void CViewDrawDelegate::DrawBoundsBackground(const CViewRegion& r) { GetDrawView()->DrawBoundsBackground(r); }
void CViewDrawDelegate::DrawOutsideBackground(const CViewRegion& r) { GetDrawView()->DrawOutsideBackground(r); }
// Only a CPane has these two steps, so for a view that is no pane, such as the root, the cast
// gives null and nothing is drawn.
void CViewDrawDelegate::DrawPane(const CViewRegion& r) {
  if (auto* pane = dynamic_cast<CPane*>(GetDrawView())) pane->DrawPaneSelf(r);
}
void CViewDrawDelegate::DrawPaneFrame(const CViewRegion& r) {
  if (auto* pane = dynamic_cast<CPane*>(GetDrawView())) pane->DrawPaneFrameSelf(r);
}
CViewDrawDelegate* CViewDrawDelegate::GetCurrent() { return gDrawDelegate; }
void CViewDrawDelegate::SetCurrent(CViewDrawDelegate* delegate) { gDrawDelegate = delegate; }

// A delegate whose draw view is null matches no view, so the view then draws for itself.
CViewDrawDelegate* CView::OwnDrawDelegate() const {
  return gDrawDelegate && gDrawDelegate->GetDrawView() == this ? gDrawDelegate : nullptr;
}

// ------------------------------------------------------------ life

CView::CView(CMessenger* super, CContext* context, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
             std::int32_t boundsWidth, std::int32_t boundsHeight, CObjID id)
    : fContext(context),
      fPort(context ? static_cast<CSystemPort*>(context) : nullptr),
      fLocation{frame.left, frame.top},
      fFrame(0, 0, frame.right - frame.left, frame.bottom - frame.top),
      fScrollArea(0, 0, boundsWidth, boundsHeight),
      fBounds(0, 0, boundsWidth, boundsHeight),
      fState(StateFromOptions(options)),
      fBinding(binding) {
  // CMessenger is a virtual base, which the most derived class constructs; arguments given to it
  // in this initializer list would be ignored there, so super and ID are set in the body.
  SetSuper(super);
  SetID(id);
  fSubViews.reserve(4);
  // On an axis without the scrollable bit this replaces the given bounds size with the frame's
  // size.
  CView::AdjustScrollArea();
}

// The subclass part is already gone here, so virtual calls on this view, including those made
// while its sub-views are deleted, reach CView's versions.
CView::~CView() {
  if (gHoverView == this) gHoverView = nullptr;
  if (gDragTargetView == this) gDragTargetView = nullptr;
  if (gLastClickView == this) gLastClickView = nullptr;
  DeleteTips();
  DeleteAllSubViews();
}

CView* CView::GetHoverView() { return gHoverView; }
void CView::SetHoverView(CView* view) { gHoverView = view; }
CView* CView::GetDragTargetView() { return gDragTargetView; }
void CView::SetDragTargetView(CView* view) { gDragTargetView = view; }
CView* CView::GetLastClickView() { return gLastClickView; }
void CView::SetLastClickView(CView* view) { gLastClickView = view; }

CWindow* CView::GetWindow() const { return dynamic_cast<CWindow*>(fContext); }
CExecutable* CView::GetExecutable() const { return dynamic_cast<CExecutable*>(fContext); }

// ------------------------------------------------------------ tree

void CView::InitializeAll() {
  // Sub-views come before their super, from the back of the list. The index is checked again
  // because an Initialize may shrink the list. A second call descends again but initializes only
  // views whose bit is still clear, such as ones added since.
  for (std::size_t i = fSubViews.size(); i-- > 0;)
    if (i < fSubViews.size()) fSubViews[i]->InitializeAll();
  if (!(fState & kState_Initialized)) {
    Initialize();
    fState |= kState_Initialized;
  }
}

CPane* CView::GetSubView(std::int32_t index) const {
  return index >= 0 && index < CountSubViews() ? fSubViews[std::size_t(index)] : nullptr;
}

std::int32_t CView::IndexOfSubView(const CView* view) const {
  for (std::size_t i = 0; i < fSubViews.size(); ++i)
    if (view && fSubViews[i] == view) return static_cast<std::int32_t>(i);
  // Not found, or null, gives the count and not -1; GetSubView turns that index into null.
  return CountSubViews();
}

CView* CView::FindSuperViewByID(CObjID id, bool deep) const {
  CView* super = GetSuperView();
  if (!super) return nullptr;
  if (super->GetID() == id) return super;
  return deep ? super->FindSuperViewByID(id, deep) : nullptr;
}

CView* CView::FindSubViewByID(CObjID id, bool deep) const {
  // All direct sub-views are compared before any of them is searched deeper, so a near match wins
  // over a deep one further forward.
  for (CPane* pane : fSubViews)
    if (pane->GetID() == id) return pane;
  if (deep)
    for (CPane* pane : fSubViews)
      if (CView* found = pane->FindSubViewByID(id, deep)) return found;
  return nullptr;
}

CMessenger* CView::FindChild(CObjID id) const {
  for (CPane* pane : fSubViews)
    if (CMessenger* found = pane->FindByID(id)) return found;
  return nullptr;
}

void CView::InsertSubView(std::int32_t index, CPane* pane) {
  if (!pane) return;
  // An index out of range is clamped: below zero the pane becomes the front-most, past the end the
  // back-most.
  index = std::clamp(index, 0, CountSubViews());
  fSubViews.insert(fSubViews.begin() + index, pane);
  pane->SetSuperView(this);
}

void CView::RemoveSubView(CPane* pane) {
  if (!pane) return;
  // The pane loses its targeting flags and refreshes its area while it is still attached. It is
  // not deleted, so ownership passes to the caller.
  pane->CMessenger::SetActive(false);
  pane->CMessenger::SetEnabled(false);
  if (pane->IsVisible()) pane->Refresh();
  pane->ForgetSuperView(this);
  // Searched for only after ForgetSuperView, and a pane that is no longer listed is tolerated.
  auto it = std::find(fSubViews.begin(), fSubViews.end(), pane);
  if (it != fSubViews.end()) fSubViews.erase(it);
}

void CView::RemoveAllSubViews() {
  while (!fSubViews.empty()) RemoveSubView(fSubViews.back());
}

void CView::DeleteAllSubViews() {
  while (!fSubViews.empty()) {
    CPane* last = fSubViews.back();
    delete last;  // its disposal removes it from the list
    // Covers a pane whose destructor left it in the list; without this the loop would delete it
    // twice. Only the pointer's value is compared.
    if (!fSubViews.empty() && fSubViews.back() == last) fSubViews.pop_back();
  }
}

// ------------------------------------------------------------ tips

CTip* CView::FindTip(std::int32_t preferredKind, std::int32_t fallbackKind) const {
  // The first tip of the preferred kind ends the search, while the fallback is overwritten by
  // later matches. As AttachTip adds at the head, that means the newest preferred tip or the
  // oldest fallback one.
  CTip* fallback = nullptr;
  for (CTip* tip = fTips; tip; tip = tip->GetNext()) {
    if (tip->GetKind() == preferredKind) return tip;
    if (tip->GetKind() == fallbackKind) fallback = tip;
  }
  return fallback;
}

CTip* CView::AddTip(const CString& text, std::int32_t kind) {
  auto* tip = new CTip(this, text, kind);
  AttachTip(tip);
  return tip;
}

CTip* CView::AddTipInRect(const CString& text, const CRectL& rect, std::int32_t kind) {
  auto* tip = new CTip(this, text, rect, kind);
  AttachTip(tip);
  return tip;
}

CTip* CView::AddPlacedTip(const CString& text, std::int32_t placement, std::int32_t kind) {
  auto* tip = new CTip(this, text, CRectL(0, 0, 0, 0), placement, kind);
  AttachTip(tip);
  return tip;
}

// Takes ownership: DeleteTips deletes whatever is in this list.
void CView::AttachTip(CTip* tip) {
  if (!tip) return;
  tip->SetNext(fTips);
  fTips = tip;
}

void CView::DeleteTips() {
  while (fTips) {
    CTip* next = fTips->GetNext();
    delete fTips;
    fTips = next;
  }
}

// ------------------------------------------------------------ offsets and regions

CPointL CView::GetScreenOffset() const {
  // For a port offset of (10, 20) in a context at screen position (300, 200) the result is (310,
  // 220). Without a context the port offset is returned alone.
  CPointL offset = GetPortOffset();
  if (fContext) {
    CPointL screen;
    static_cast<const CSystemPort*>(fContext)->GetScreenPosition(screen);
    offset.x += screen.x;
    offset.y += screen.y;
  }
  return offset;
}

void CView::GetFrameRegion(CRegion& region) const { region.SetRect(fFrame); }

void CView::GetUncoveredFrameRegion(CRegion& region) const {
  GetFrameRegion(region);
  ExcludeSubViews(region, nullptr);
}

void CView::ExcludeSubViews(CRegion& region, const CPane* stop) const {
  // Index 0 is the front-most, so stopping at a pane removes just what lies in front of it; a null
  // stop removes every visible sub-view.
  if (fSubViews.empty() || region.GetBounds().IsEmpty()) return;
  CRegion outer;
  for (CPane* pane : fSubViews) {
    if (pane == stop) break;
    if (!pane->IsVisible()) continue;
    pane->GetOuterRegion(outer);
    // The outer region arrives in the pane's own coordinates and must be moved into this view's
    // before it is compared. The bounds test spares the subtraction for panes that lie elsewhere.
    outer.Offset(pane->GetSuperOffset());
    const CRectL a = outer.GetBounds(), b = region.GetBounds();
    if (!Intersection(a, b).IsEmpty()) {
      if (!region_subtract_in_place(region, outer)) return;
    }
  }
}

void CView::GetVisibleRegion(CRegion& region) const { region.SetRect(fFrame); }

void CView::GetUncoveredRegion(CRegion& region) const {
  GetVisibleRegion(region);
  ExcludeSubViews(region, nullptr);
}

// ------------------------------------------------------------ options

void CView::GetScrollMode(bool& entire, bool& chunky) const {
  entire = (fState & kState_EntireScroll) != 0;
  chunky = (fState & kState_ChunkyScroll) != 0;
}

void CView::SetScrollMode(bool entire, bool chunky) {
  SetStateBit(kState_EntireScroll, entire);
  SetStateBit(kState_ChunkyScroll, chunky);
}

// ------------------------------------------------------------ visibility and state

void CView::SetSuperVisible(bool on) {
  // Compares the combined state before and after, because the super's bit alone may change
  // nothing. A hidden view told true stays invisible and passes false on, which keeps its whole
  // subtree invisible.
  const bool was = IsVisible();
  SetStateBit(kState_SuperVisible, on);
  const bool now = IsVisible();
  if (now && !was) {
    UpdateTargeting();
    OnShow();
  }
  // Showing runs from the view to its sub-views, hiding the other way round, so a sub-view's
  // OnHide comes before its super's. Indexing, not iterators, survives a hook that changes the
  // list.
  for (std::size_t i = 0; i < fSubViews.size(); ++i) fSubViews[i]->SetSuperVisible(now);
  if (was && !now) {
    if (gHoverView == this) gHoverView = nullptr;
    OnHide();
    UpdateTargeting();
  }
}

void CView::Show() {
  if (fState & kState_Shown) return;
  fState |= kState_Shown;
  // Under an invisible super only the view's own bit is recorded; SetSuperVisible does the rest
  // when the super appears.
  if (!(fState & kState_SuperVisible)) return;
  UpdateTargeting();
  OnShow();
  Refresh();
  for (std::size_t i = 0; i < fSubViews.size(); ++i) fSubViews[i]->SetSuperVisible(true);
}

void CView::Hide() {
  if (!(fState & kState_Shown)) return;
  fState &= ~kState_Shown;
  if (!(fState & kState_SuperVisible)) return;
  for (std::size_t i = 0; i < fSubViews.size(); ++i) fSubViews[i]->SetSuperVisible(false);
  if (gHoverView == this) gHoverView = nullptr;
  Refresh();
  OnHide();
  UpdateTargeting();
}

void CView::SetSuperEnabled(bool on) {
  // Same scheme as SetSuperVisible, for the enabled pair of bits; the sub-views receive the
  // combined result, not the argument.
  const bool was = IsEnabled();
  SetStateBit(kState_SuperEnabled, on);
  const bool now = IsEnabled();
  if (now && !was) {
    UpdateTargeting();
    OnEnable();
  }
  for (std::size_t i = 0; i < fSubViews.size(); ++i) fSubViews[i]->SetSuperEnabled(now);
  if (was && !now) {
    OnDisable();
    UpdateTargeting();
  }
}

void CView::Enable() {
  if (fState & kState_Enabled) return;
  fState |= kState_Enabled;
  if (!(fState & kState_SuperEnabled)) return;
  UpdateTargeting();
  OnEnable();
  if (IsVisible()) Refresh();
  for (std::size_t i = 0; i < fSubViews.size(); ++i) fSubViews[i]->SetSuperEnabled(true);
}

void CView::Disable() {
  if (!(fState & kState_Enabled)) return;
  fState &= ~kState_Enabled;
  if (!(fState & kState_SuperEnabled)) return;
  for (std::size_t i = 0; i < fSubViews.size(); ++i) fSubViews[i]->SetSuperEnabled(false);
  if (IsVisible()) Refresh();
  OnDisable();
  UpdateTargeting();
}

void CView::ActivateView() {
  if (fState & kState_Active) return;
  fState |= kState_Active;
  if ((fState & kState_InvalidOnActivate) && IsVisible()) Refresh();
  OnViewActivate();
  // A view that became the messenger target while inactive takes up that role now.
  if (CMessenger::IsTarget()) DoBecomeTarget();
  for (std::size_t i = 0; i < fSubViews.size(); ++i) fSubViews[i]->ActivateView();
}

void CView::DeactivateView() {
  if (!(fState & kState_Active)) return;
  fState &= ~kState_Active;
  if ((fState & kState_InvalidOnActivate) && IsVisible()) Refresh();
  // Reverse of ActivateView: the sub-views are deactivated before this view's own hook runs.
  for (std::size_t i = 0; i < fSubViews.size(); ++i) fSubViews[i]->DeactivateView();
  if (gHoverView == this) gHoverView = nullptr;
  OnViewDeactivate();
}

void CView::SetRestored() {
  if (!(fState & (kState_Minimized | kState_Maximized))) return;
  fState &= ~(kState_Minimized | kState_Maximized);
  OnRestored();
  for (std::size_t i = 0; i < fSubViews.size(); ++i) fSubViews[i]->SetRestored();
}

void CView::SetMinimized() {
  if (fState & kState_Minimized) return;
  // Minimized and maximized exclude each other, and restored means that neither bit is set.
  fState = (fState | kState_Minimized) & ~kState_Maximized;
  for (std::size_t i = 0; i < fSubViews.size(); ++i) fSubViews[i]->SetMinimized();
  OnMinimized();
}

void CView::SetMaximized() {
  if (fState & kState_Maximized) return;
  fState = (fState | kState_Maximized) & ~kState_Minimized;
  OnMaximized();
  for (std::size_t i = 0; i < fSubViews.size(); ++i) fSubViews[i]->SetMaximized();
}

// ------------------------------------------------------------ targeting

bool CView::IsTabTarget() const {
  // UpdateTargeting sets these messenger flags only on a visible and enabled view, so a hidden or
  // disabled tab stop is no tab target.
  const std::uint32_t both = CMessenger::kActive | CMessenger::kEnabled;
  return IsTabStop() && (GetFlags() & both) == both;
}

void CView::SetTargeting(bool target, bool bullseye, bool tabStop) {
  // A tab stop must be a bullseye and a bullseye must be a target, so (false, false, true) sets
  // all three bits.
  bullseye = bullseye || tabStop;
  target = target || bullseye;
  SetStateBit(kState_Target, target);
  SetStateBit(kState_Bullseye, bullseye);
  SetStateBit(kState_TabStop, tabStop);
  UpdateTargeting();
}

// Must run after every change to a visibility, enabling or targeting bit, or the messenger keeps
// offering a view that cannot take input.
void CView::UpdateTargeting() {
  const bool base = IsVisible() && IsEnabled();
  CMessenger::SetActive(base && IsViewTarget());
  CMessenger::SetEnabled(base && IsBullseye());
}

// ------------------------------------------------------------ geometry

void CView::ResizeSubViews(const CRectL& delta) {
  for (std::size_t i = 0; i < fSubViews.size(); ++i) fSubViews[i]->FollowSuperBounds(delta);
}

void CView::BoundsChanged(const CRectL& old) {
  // Holds the movement of each edge, not a size: bounds going from 0..100 to 0..120 give left 0
  // and right 20.
  const CRectL delta{fBounds.left - old.left, fBounds.top - old.top, fBounds.right - old.right,
                     fBounds.bottom - old.bottom};
  ResizeSubViews(delta);
}

void CView::ResizeFrameBy(const CRectL& d) {
  const CRectL oldBounds = fBounds;
  // The caller has already moved fLocation. With this binding the local coordinates are the port's
  // own, so the frame is rebuilt from the location instead of being adjusted.
  if (fBinding & kBind_PortCoordinates) {
    const std::int32_t w = GetFrameWidth() + d.right - d.left, h = GetFrameHeight() + d.bottom - d.top;
    CRectL frame{fLocation.x, fLocation.y, fLocation.x + w, fLocation.y + h};
    if (CView* super = GetSuperView()) super->LocalToPortRect(frame);
    fFrame = frame;
  } else {
    // Pins decide which local edge takes the change. For d.left 5 and d.right 15, both pins move
    // the edges by 5 and 15, so the contents keep their place in the super; the right pin alone
    // moves the left edge by -10; otherwise the right edge moves by 10.
    CRectL e{0, 0, 0, 0};
    const bool pinLeft = fBinding & kBind_PinLeft, pinRight = fBinding & kBind_PinRight;
    if (pinLeft && pinRight) {
      e.left = d.left, e.right = d.right;
    } else if (pinRight) {
      e.left = d.left - d.right;
    } else {
      e.right = d.right - d.left;
    }
    const bool pinTop = fBinding & kBind_PinTop, pinBottom = fBinding & kBind_PinBottom;
    if (pinTop && pinBottom) {
      e.top = d.top, e.bottom = d.bottom;
    } else if (pinBottom) {
      e.top = d.top - d.bottom;
    } else {
      e.bottom = d.bottom - d.top;
    }
    fFrame.left += e.left, fFrame.top += e.top, fFrame.right += e.right, fFrame.bottom += e.bottom;
  }
  // Has to precede BoundsChanged, since it may itself change fBounds.
  AdjustScrollArea();
  BoundsChanged(oldBounds);
}

namespace {

// One axis of FollowSuperBounds: lo/hi are the frame's edges in super
// coordinates, dLo/dHi the super bounds' edge changes, sLo/sHi the super
// bounds after the change.
void FollowAxis(std::int32_t& lo, std::int32_t& hi, bool sizeable, bool center, bool first, bool second,
                std::int32_t dLo, std::int32_t dHi, std::int32_t sLo, std::int32_t sHi) {
  // Without centering, a sizeable view moves the edge that is bound, or both if neither is; a
  // fixed one shifts whole with the bound edge, or stays. If both edges are bound, the first wins.
  std::int32_t w = hi - lo;
  if (!center) {
    if (sizeable) {
      if (first) {
        lo += dLo;
      } else if (second) {
        hi += dHi;
      } else {
        lo += dLo, hi += dHi;
      }
    } else if (first) {
      lo += dLo, hi += dLo;
    } else if (second) {
      lo += dHi, hi += dHi;
    }
    return;
  }
  // A centered view bound to the first side ends at the middle, one bound to the second side
  // starts there.
  const std::int32_t m = (sLo + sHi) / 2;
  if (!sizeable) {
    if (first) {
      hi = m, lo = m - w;
    } else if (second) {
      lo = m, hi = m + w;
    } else {
      lo = m - w / 2, hi = lo + w;
    }
    return;
  }
  // The old middle is recovered from the edge changes, then each half's growth is taken
  // separately. Super bounds going from 0..100 to 0..120 move the middle from 50 to 60, so gl and
  // gr are 10 each and a centered 30..70 becomes 30..90. Together gl and gr equal the super's
  // change in size, however the middle was rounded.
  const std::int32_t m0 = ((sLo - dLo) + (sHi - dHi)) / 2;
  const std::int32_t gl = (m - sLo) - (m0 - (sLo - dLo));
  const std::int32_t gr = (sHi - m) - ((sHi - dHi) - m0);
  if (first) {
    w += gl, hi = m, lo = m - w;
  } else if (second) {
    w += gr, lo = m, hi = m + w;
  } else {
    w += gl + gr, lo = m - w / 2, hi = lo + w;
  }
}

}  // namespace

void CView::FollowSuperBounds(const CRectL& d) {
  std::int32_t l = fLocation.x, r = l + GetFrameWidth(), t = fLocation.y, b = t + GetFrameHeight();
  const std::int32_t l0 = l, r0 = r, t0 = t, b0 = b;
  CRectL s{0, 0, 0, 0};
  // Needed for centering only; the super must already hold its new bounds.
  if (fBinding & (kBind_XCenter | kBind_YCenter)) s = GetSuperBounds();
  FollowAxis(l, r, fBinding & kBind_XSizeable, fBinding & kBind_XCenter, fBinding & kBind_Left, fBinding & kBind_Right,
             d.left, d.right, s.left, s.right);
  FollowAxis(t, b, fBinding & kBind_YSizeable, fBinding & kBind_YCenter, fBinding & kBind_Top, fBinding & kBind_Bottom,
             d.top, d.bottom, s.top, s.bottom);
  const CRectL delta{l - l0, t - t0, r - r0, b - b0};
  fLocation.x += delta.left;
  fLocation.y += delta.top;
  ResizeFrameBy(delta);
}

void CView::ResizeFrameTo(std::int32_t width, std::int32_t height) {
  MoveFrameBy(CRectL{0, 0, width - GetFrameWidth(), height - GetFrameHeight()});
}

CRectL CView::GetFrameInSuper() const {
  return CRectL{fLocation.x, fLocation.y, fLocation.x + GetFrameWidth(), fLocation.y + GetFrameHeight()};
}

void CView::SetFrameInSuper(const CRectL& rect) {
  const CRectL now = GetFrameInSuper();
  MoveFrameBy(CRectL{rect.left - now.left, rect.top - now.top, rect.right - now.right, rect.bottom - now.bottom});
}

void CView::MoveFrameBy(const CRectL& d) {
  if (d.left == 0 && d.top == 0 && d.right == 0 && d.bottom == 0) return;
  // Refreshed before and after the move, so that both the old and the new area are repainted.
  if (IsVisible()) Refresh();
  fLocation.x += d.left;
  fLocation.y += d.top;
  ResizeFrameBy(d);
  if (IsVisible()) Refresh();
}

void CView::SetBounds(const CRectL& rect, bool refresh) {
  // Keeps the scroll position. With big coordinates the frame cannot move, so the anchor is the
  // point of the new rectangle as far from its left edge as the frame now is: bounds from -50,
  // frame at 0 and a rectangle from 0 give 50.
  CPointL anchor{fFrame.left, fFrame.top};
  if (HasBigCoordinates())
    anchor = CPointL{rect.left + fFrame.left - fBounds.left, rect.top + fFrame.top - fBounds.top};
  SetBoundsAnchored(rect, anchor, 0.0, 0.0, nullptr, refresh);
}

void CView::SetBoundsAnchored(const CRectL& rect, const CPointL& anchor, double fx, double fy, RoundingFunction round,
                              bool refresh) {
  CRectL p;
  p.Place(anchor, GetFrameWidth(), GetFrameHeight(), fx, fy, round);
  const CRectL old = fBounds;
  if (refresh && IsVisible()) Refresh();
  const bool big = HasBigCoordinates();
  if (IsXScrollable()) {
    // Small coordinates take the rectangle as it is and slide the frame over it. Big ones leave
    // the frame alone and shift the rectangle by the same distance, so only its size survives
    // unchanged.
    if (!big) {
      fBounds.left = rect.left, fBounds.right = rect.right;
      fFrame.left = p.left, fFrame.right = p.right;
    } else {
      fBounds.left = fFrame.left + rect.left - p.left;
      fBounds.right = fBounds.left + (rect.right - rect.left);
    }
  }
  if (IsYScrollable()) {
    if (!big) {
      fBounds.top = rect.top, fBounds.bottom = rect.bottom;
      fFrame.top = p.top, fFrame.bottom = p.bottom;
    } else {
      fBounds.top = fFrame.top + rect.top - p.top;
      fBounds.bottom = fBounds.top + (rect.bottom - rect.top);
    }
  }
  AdjustScrollArea();
  BoundsChanged(old);
}

void CView::GetInterior(CRectL& rect, std::int32_t) const { rect = fBounds; }

void CView::GetInteriorRect(CRectL& rect, std::int32_t kind) const {
  // Filled in beforehand, so an override of GetInterior can start from the bounds and adjust them.
  rect = fBounds;
  GetInterior(rect, kind);
}

std::int32_t CView::GetInteriorLeft(std::int32_t kind) const {
  CRectL r;
  GetInteriorRect(r, kind);
  return r.left;
}
std::int32_t CView::GetInteriorTop(std::int32_t kind) const {
  CRectL r;
  GetInteriorRect(r, kind);
  return r.top;
}
std::int32_t CView::GetInteriorRight(std::int32_t kind) const {
  CRectL r;
  GetInteriorRect(r, kind);
  return r.right;
}
std::int32_t CView::GetInteriorBottom(std::int32_t kind) const {
  CRectL r;
  GetInteriorRect(r, kind);
  return r.bottom;
}

void CView::AdjustScrollAreaAxis(bool horizontal) {
  // References into the rectangles, so assignments below change the members directly.
  std::int32_t& bLo = horizontal ? fBounds.left : fBounds.top;
  std::int32_t& bHi = horizontal ? fBounds.right : fBounds.bottom;
  std::int32_t& sLo = horizontal ? fScrollArea.left : fScrollArea.top;
  std::int32_t& sHi = horizontal ? fScrollArea.right : fScrollArea.bottom;
  std::int32_t& fLo = horizontal ? fFrame.left : fFrame.top;
  std::int32_t& fHi = horizontal ? fFrame.right : fFrame.bottom;
  const bool scrollable = fBinding & (horizontal ? kBind_XScrollable : kBind_YScrollable);
  if (!scrollable) {
    bLo = sLo = fLo;
    bHi = sHi = fHi;
    return;
  }
  const std::int32_t fw = fHi - fLo, bw = bHi - bLo;
  // The scroll area is never smaller than the frame. A frame of 100 over bounds of 60 puts the
  // spare 40 after the contents with the left or top limit, before them with the right or bottom
  // one, and 20 on either side with none.
  if (bw >= fw) {
    sLo = bLo, sHi = bHi;
  } else if (fBinding & (horizontal ? kBind_LimitLeft : kBind_LimitTop)) {
    sLo = bLo, sHi = bLo + fw;
  } else if (fBinding & (horizontal ? kBind_LimitRight : kBind_LimitBottom)) {
    sHi = bHi, sLo = bHi - fw;
  } else {
    sLo = bLo - (fw - bw) / 2, sHi = sLo + fw;
  }
  // Brings a frame that sticks out back inside; one correction is enough because the area is at
  // least as large. A frame at 350..450 over 0..400 gives -50: the frame goes to 300..400, or with
  // big coordinates the bounds and scroll area go to 50..450.
  std::int32_t move = 0;
  if (fLo < sLo) {
    move = sLo - fLo;
  } else if (fHi > sHi) {
    move = sHi - fHi;
  }
  if (move == 0) return;
  if (HasBigCoordinates()) {
    // The contents move under a fixed frame.
    sLo -= move, sHi -= move, bLo -= move, bHi -= move;
  } else {
    fLo += move, fHi += move;
  }
}

void CView::AdjustScrollArea() {
  AdjustScrollAreaAxis(true);
  AdjustScrollAreaAxis(false);
}

void CView::ResetView() {
  // Both messenger links are cut before the state is wiped. No hooks run, while sub-views, tips
  // and binding stay; the initialized bit is cleared too, so InitializeAll would call Initialize
  // again.
  if (CMessenger* sub = GetSubTarget()) ForgetSubTarget(sub);
  if (CMessenger* super = GetSuper()) super->ForgetSubTarget(this);
  fState = 0;
  fLocation = CPointL{0, 0};
  fFrame = fScrollArea = fBounds = CRectL(0, 0, 0, 0);
}

// ------------------------------------------------------------ fonts and background

void CView::GetBackground(CFillTool& fill, CPointL* origin) const {
  // Without draw tools the caller's fill stays as it was.
  if (CDrawTools* tools = GetDrawTools()) fill = *tools->GetWhiteFill();
  if (origin) *origin = CPointL{0, 0};
}

void CView::ApplyBackground() {
  if (!fPort) return;
  CFillTool fill;
  CPointL origin;
  GetBackground(fill, &origin);
  fPort->SetPatternOrigin(origin.x, origin.y);
  fPort->SelectFill(fill);
}

// The four getters are separate so that a subclass can replace one alone; here all but the
// alternate give the same font.
CFont* CView::GetFont() const { return GetFontByKind(kFont_UI); }
CFont* CView::GetAlternateFont() const { return GetFontByKind(kFont_UI + 1); }
CFont* CView::GetFont3() const { return GetFontByKind(kFont_UI); }
CFont* CView::GetFont4() const { return GetFontByKind(kFont_UI); }

}  // namespace Tarvo
