#include "framework/windows/CSizeBar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CContext.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

namespace {

constexpr double kSnapSeconds = 0.10000000149011612;  // 0.1 in single precision
constexpr double kQuarterTurn = 1.5707963705062866;   // pi / 2 in single precision
// Frames are at least a millisecond apart, so that the slide lasts its
// time however fast drawing is; a frozen or stalled clock must not keep it
// going for ever.
constexpr int kMostSnapFrames = 240;

// The near edge (left or top) and the far edge along the axis.
std::int32_t& Near(CRectL& r, bool horizontal) { return horizontal ? r.left : r.top; }
std::int32_t& Far(CRectL& r, bool horizontal) { return horizontal ? r.right : r.bottom; }
std::int32_t NearOf(const CRectL& r, bool horizontal) { return horizontal ? r.left : r.top; }
std::int32_t FarOf(const CRectL& r, bool horizontal) { return horizontal ? r.right : r.bottom; }

CRectL Moved(CRectL r, std::int32_t d, bool horizontal) { return horizontal ? r.Offset(d, 0) : r.Offset(0, d); }

std::int32_t RoundAway(double v) { return static_cast<std::int32_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

// ------------------------------------------------------------ construction

CSizeBar::CSizeBar(CView* super, const CLayoutItem& item)
    : CPane(super, item),
      fOrientation(item.GetInt("orientation", kSizeBar_Vertical)),
      fSnapDirection(item.GetInt("snap_direction", kSizeBar_SnapNone)),
      fLimitKind(item.GetInt("limit_kind", kSizeBar_LimitNone)),
      fLeftID(item.GetID("left_id", CObjID())),
      fRightID(item.GetID("right_id", CObjID())),
      fLeftMin(item.GetInt("left_min", 0)),
      fRightMin(item.GetInt("right_min", 0)),
      fAnimated(item.GetBool("animated", false)) {}

CSizeBar::CSizeBar(CView* super, const CLayoutItem& item, const CRectL& frame, std::uint32_t options,
                   std::uint32_t binding, CObjID id, CObjID leftID, CObjID rightID, std::int32_t orientation,
                   std::int32_t snapDirection, std::int32_t limitKind, std::int32_t leftMin, std::int32_t rightMin,
                   bool animated)
    : CPane(super, item, frame, options | kView_InvalidOnActivate, binding, id),
      fOrientation(orientation),
      fSnapDirection(snapDirection),
      fLimitKind(limitKind),
      fLeftID(leftID),
      fRightID(rightID),
      fLeftMin(leftMin),
      fRightMin(rightMin),
      fAnimated(animated) {}

CSizeBar::CSizeBar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                   CObjID leftID, CObjID rightID, std::int32_t orientation, std::int32_t snapDirection,
                   std::int32_t limitKind, std::int32_t leftMin, std::int32_t rightMin, bool animated)
    : CPane(super, frame, options | kView_InvalidOnActivate, binding, id),
      fOrientation(orientation),
      fSnapDirection(snapDirection),
      fLimitKind(limitKind),
      fLeftID(leftID),
      fRightID(rightID),
      fLeftMin(leftMin),
      fRightMin(rightMin),
      fAnimated(animated) {}

CSizeBar::~CSizeBar() { CPane::Dispose(); }

// ------------------------------------------------------------ panes

CView* CSizeBar::FindPane(CObjID id) const {
  if (id == CObjID() || !GetContext()) return nullptr;
  CView* found = GetContext()->FindSubViewByID(id, true);
  return found == this ? nullptr : found;
}

CView* CSizeBar::FindLeftPane() const { return FindPane(fLeftID); }
CView* CSizeBar::FindRightPane() const { return FindPane(fRightID); }

std::int32_t CSizeBar::GetPosition() const { return NearOf(GetFrameInSuper(), MovesHorizontally()); }

void CSizeBar::SetPaneFrame(CView* pane, const CRectL& rect) {
  if (!pane) return;
  if (rect.left < rect.right && rect.top < rect.bottom) {
    pane->SetFrameInSuper(rect);
    pane->Show();
  } else {
    pane->Hide();
    pane->SetFrameInSuper(rect);
  }
}

void CSizeBar::PlaceAt(const CRectL& barFrom, const CRectL& leftFrom, const CRectL& rightFrom, std::int32_t d,
                       CView* left, CView* right) {
  const bool h = MovesHorizontally();
  const CRectL f = Moved(barFrom, d, h);
  SetFrameInSuper(f);
  CRectL l = leftFrom, r = rightFrom;
  Far(l, h) = NearOf(f, h);
  Near(r, h) = FarOf(f, h);
  SetPaneFrame(left, l);
  SetPaneFrame(right, r);
}

void CSizeBar::SetPosition(std::int32_t position) {
  CView* left = FindLeftPane();
  CView* right = FindRightPane();
  if (!left || !right) return;
  const CRectL f = GetFrameInSuper();
  PlaceAt(f, left->GetFrameInSuper(), right->GetFrameInSuper(), position - NearOf(f, MovesHorizontally()), left, right);
}

std::int32_t CSizeBar::SnapSideSize(const CRectL& bar, const CRectL& left, const CRectL& right) const {
  const bool h = MovesHorizontally();
  return fSnapDirection == kSizeBar_SnapLeft ? NearOf(bar, h) - NearOf(left, h) : FarOf(right, h) - FarOf(bar, h);
}

void CSizeBar::ToggleSnap() {
  CView* left = FindLeftPane();
  CView* right = FindRightPane();
  if (fSnapDirection == kSizeBar_SnapNone || !left || !right) return;
  const CRectL f = GetFrameInSuper(), l = left->GetFrameInSuper(), r = right->GetFrameInSuper();
  std::int32_t d = 0;
  const bool snapLeft = fSnapDirection == kSizeBar_SnapLeft;
  if (fSnapped) {
    fSnapped = false;
    d = snapLeft ? fSavedSize : -fSavedSize;
  } else {
    fSavedSize = SnapSideSize(f, l, r);
    fSnapped = true;
    d = snapLeft ? -fSavedSize : fSavedSize;
  }
  if (d == 0) return;
  if (fAnimated && IsVisible()) {
    const double start = CTimeStamp::Now().GetSeconds();
    double now = start;
    const double reach = std::abs(static_cast<double>(d));
    for (int frame = 0; now - start < kSnapSeconds && frame < kMostSnapFrames; ++frame) {
      const double t = (now - start) / kSnapSeconds;
      std::int32_t step =
          std::clamp(RoundAway(reach * std::sin(t * kQuarterTurn)), 0, static_cast<std::int32_t>(reach));
      if (d < 0) step = -step;
      PlaceAt(f, l, r, step, left, right);
      if (CContext* context = GetContext()) {
        context->Redraw(true);
        if (CSystemPort* port = GetPort()) port->Flush();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      now = CTimeStamp::Now().GetSeconds();
    }
  }
  PlaceAt(f, l, r, d, left, right);
}

CSizeBarTracker* CSizeBar::MakeTracker() {
  return new CSizeBarTracker(this, FindLeftPane(), FindRightPane(), MovesHorizontally());
}

// ------------------------------------------------------------ input

void CSizeBar::AdjustCursor(const CInputState& state) {
  if (!IsViewActive() || !IsEnabled()) return CPane::AdjustCursor(state);
  try {
    GetSystemCursor(MovesHorizontally() ? kVerticalBarCursor : kHorizontalBarCursor).Set();
  } catch (...) {
    GetArrowCursor().Set();  // a module without the cursor keeps the arrow
  }
}

void CSizeBar::PressPrimary(const CInputSample& sample) {
  if (!IsViewActive() || !IsEnabled()) return;
  CView* left = FindLeftPane();
  CView* right = FindRightPane();
  if (!left && !right) return;
  std::unique_ptr<CSizeBarTracker> tracker(MakeTracker());
  const CRectL before = GetFrameInSuper();
  const bool snapping = fSnapDirection != kSizeBar_SnapNone && left && right;
  const std::int32_t sizeBefore =
      snapping ? SnapSideSize(before, left->GetFrameInSuper(), right->GetFrameInSuper()) : 0;
  CInputSample start = sample;
  LocalToScreen(start.position);
  tracker->Track(start);
  const CRectL after = GetFrameInSuper();
  const std::int32_t sizeAfter = snapping ? SnapSideSize(after, left->GetFrameInSuper(), right->GetFrameInSuper()) : 0;
  if (!snapping || sizeAfter != 0 || sizeBefore < 1) {
    if (after != before) fSnapped = false;
  } else {
    // The drag itself closed the snap side: a toggle reopens it.
    fSnapped = true;
    fSavedSize = sizeBefore;
  }
}

bool CSizeBar::MultiClickPrimary(const CInputSample&, std::uint32_t count) {
  if (count != 2 || !IsViewActive() || !IsEnabled()) return false;
  ToggleSnap();
  return true;
}

// ------------------------------------------------------------ drawing

void CSizeBar::DrawBackground(const CViewRegion&) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const std::int32_t l = fBounds.left, t = fBounds.top, r = fBounds.right, b = fBounds.bottom;
  const std::int32_t mx = (r - l) / 2 + l, my = (b - t) / 2 + t;
  const CFillTool& dark = *tools->GetDarkShadowFill();
  const CFillTool& hilite = *tools->GetHiliteFill();
  const CFillTool& light = *tools->GetLightFill();
  const CFillTool& face = *tools->GetFaceFill();
  const CFillTool& shadow = *tools->GetShadowFill();
  if (!MovesHorizontally()) {
    port->FillRect(CRectL(l, t, r, t + 1), dark);
    port->FillRect(CRectL(l, t + 1, r, my), hilite);
    port->FillRect(CRectL(l, my, r, my + 1), light);
    port->FillRect(CRectL(l, my + 1, r, b - 1), face);
    port->FillRect(CRectL(l, b - 1, r, b), dark);
    if (IsEnabled()) {
      port->FillRect(CRectL(mx - 5, my - 1, mx + 6, my), shadow);
      port->FillRect(CRectL(mx - 5, my + 1, mx + 6, my + 2), shadow);
    }
  } else {
    port->FillRect(CRectL(l, t, l + 1, b), dark);
    port->FillRect(CRectL(l + 1, t, mx, b), hilite);
    port->FillRect(CRectL(mx, t, mx + 1, b), light);
    port->FillRect(CRectL(mx + 1, t, r - 1, b), face);
    port->FillRect(CRectL(r - 1, t, r, b), dark);
    if (IsEnabled()) {
      port->FillRect(CRectL(mx - 1, my - 5, mx, my + 6), shadow);
      port->FillRect(CRectL(mx + 1, my - 5, mx + 2, my + 6), shadow);
    }
  }
}

// ------------------------------------------------------------ tracker

CSizeBarTracker::CSizeBarTracker(CSizeBar* bar, CView* leftPane, CView* rightPane, bool movesHorizontally)
    : CTracker(0u, bar ? bar->GetContext() : nullptr),
      fBar(bar),
      fLeftPane(leftPane),
      fRightPane(rightPane),
      fMovesHorizontally(movesHorizontally) {}

std::int32_t CSizeBarTracker::SizeOf(const CRectL& r) const {
  return fMovesHorizontally ? r.right - r.left : r.bottom - r.top;
}
CRectL CSizeBarTracker::MoveFar(CRectL r, std::int32_t d) const {
  Far(r, fMovesHorizontally) += d;
  return r;
}
CRectL CSizeBarTracker::MoveNear(CRectL r, std::int32_t d) const {
  Near(r, fMovesHorizontally) += d;
  return r;
}
CRectL CSizeBarTracker::MoveBoth(CRectL r, std::int32_t d) const { return Moved(r, d, fMovesHorizontally); }

void CSizeBarTracker::SetLeftFrame(const CRectL& rect) {
  if (fLeftPane && fBar) fBar->SetPaneFrame(fLeftPane, rect);
}
void CSizeBarTracker::SetRightFrame(const CRectL& rect) {
  if (fRightPane && fBar) fBar->SetPaneFrame(fRightPane, rect);
}

bool CSizeBarTracker::OnBegin() {
  if (!fBar) return false;
  fBarFrame = fBar->GetFrameInSuper();
  if (fLeftPane) fLeftFrame = fLeftPane->GetFrameInSuper();
  if (fRightPane) fRightFrame = fRightPane->GetFrameInSuper();
  const std::int32_t left = fLeftPane ? SizeOf(fLeftFrame) : 0;
  const std::int32_t right = fRightPane ? SizeOf(fRightFrame) : 0;
  std::fill(std::begin(fLeftStart), std::end(fLeftStart), left);
  std::fill(std::begin(fRightStart), std::end(fRightStart), right);
  fLeftMinimum = fRightMinimum = 0;
  fLeftMaximum = fRightMaximum = 2147483647;
  fLastDelta = 0;
  if (CWindow* window = fBar->GetWindow()) window->SetResizing(true);
  return true;
}

void CSizeBarTracker::LimitDelta(std::int32_t& d) {
  if (!fBar) return;
  const bool hard = fBar->GetLimitKind() == kSizeBar_LimitHard;
  const std::int32_t reach = CSizeBar::kSoftLimitReach;
  bool leftAdjusted = false;
  if (const std::int32_t m = fBar->GetLeftMin(); m > 0 && fLeftPane) {
    const std::int32_t s = SizeOf(fLeftFrame) + d;
    if (hard) {
      if (s < m) d += m - s;
    } else if (std::abs(s - m) <= reach) {
      d += m - s;
      leftAdjusted = true;
    } else if (s > 0 && s <= reach) {
      d -= s;
      leftAdjusted = true;
    }
  }
  if (const std::int32_t m = fBar->GetRightMin(); m > 0 && fRightPane && !leftAdjusted) {
    const std::int32_t s = SizeOf(fRightFrame) - d;
    if (hard) {
      if (s < m) d -= m - s;
    } else if (std::abs(s - m) <= reach) {
      d -= m - s;
    } else if (s > 0 && s <= reach) {
      d += s;
    }
  }
}

void CSizeBarTracker::Place(std::int32_t d) {
  fBar->SetFrameInSuper(MoveBoth(fBarFrame, d));
  SetLeftFrame(MoveFar(fLeftFrame, d));
  SetRightFrame(MoveNear(fRightFrame, d));
}

bool CSizeBarTracker::OnContinue(bool, bool) {
  if (!fBar) return false;
  const CPointL& now = GetCurrentState().position;
  const CPointL& start = GetStart().position;
  std::int64_t d = fMovesHorizontally ? std::int64_t(now.x) - start.x : std::int64_t(now.y) - start.y;
  const std::int64_t leftStart = std::max(fLeftStart[2], 0), rightStart = std::max(fRightStart[2], 0);
  std::int64_t room = 2147483647;
  if (d < 0) {
    if (fLeftPane) room = std::min(room, leftStart - fLeftMinimum);
    if (fRightPane) room = std::min(room, std::int64_t(fRightMaximum) - rightStart);
    d = std::max(d, -std::max<std::int64_t>(room, 0));
  } else {
    if (fLeftPane) room = std::min(room, std::int64_t(fLeftMaximum) - leftStart);
    if (fRightPane) room = std::min(room, rightStart - fRightMinimum);
    d = std::min(d, std::max<std::int64_t>(room, 0));
  }
  std::int32_t delta = static_cast<std::int32_t>(d);
  LimitDelta(delta);
  if (delta == fLastDelta) return true;
  fLastDelta = delta;
  Place(delta);
  if (CContext* context = fBar->GetContext()) context->Redraw(true);
  return true;
}

void CSizeBarTracker::OnFinish(bool aborted) {
  if (!fBar) return;
  if (!aborted) SettleBelowMinimum();
  if (CWindow* window = fBar->GetWindow()) window->SetResizing(false);
}

void CSizeBarTracker::SettleBelowMinimum() {
  // A pane left open below its minimum closes or opens to it.
  const std::int32_t leftMin = fBar->GetLeftMin(), rightMin = fBar->GetRightMin();
  if (fLeftPane && leftMin > 0) {
    const std::int32_t a = SizeOf(fLeftPane->GetFrameInSuper());
    if (a > 0 && a < leftMin) {
      Place(fLastDelta + (a < leftMin / 2 ? -a : leftMin - a));
      return;
    }
  }
  if (fRightPane && rightMin > 0) {
    const std::int32_t a = SizeOf(fRightPane->GetFrameInSuper());
    if (a > 0 && a < rightMin) Place(fLastDelta + (a < rightMin / 2 ? a : a - rightMin));
  }
}

// ------------------------------------------------------------ builder

void CPaneBuilder<CSizeBar>::DefineConstants(CLayoutContext& context) {
  context.DefineConstant("kSizeBar_LimitNone", kSizeBar_LimitNone);
  context.DefineConstant("kSizeBar_LimitHard", kSizeBar_LimitHard);
  context.DefineConstant("kSizeBar_LimitSoft", kSizeBar_LimitSoft);
  context.DefineConstant("kSizeBar_SnapNone", kSizeBar_SnapNone);
  context.DefineConstant("kSizeBar_SnapLeft", kSizeBar_SnapLeft);
  context.DefineConstant("kSizeBar_SnapRight", kSizeBar_SnapRight);
  context.DefineConstant("kSizeBar_Vertical", kSizeBar_Vertical);
  context.DefineConstant("kSizeBar_Horizontal", kSizeBar_Horizontal);
}

void CPaneBuilder<CSizeBar>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  const bool vertical = item.GetInt("orientation", kSizeBar_Vertical) == kSizeBar_Vertical;
  if (item.width == kLayoutUnset) item.width = vertical ? 7 : 11;
  if (item.height == kLayoutUnset) item.height = vertical ? 11 : 7;
  CPaneClassBuilder::AdjustSize(super, context);
}

CPaneBuilder<CSizeBar>& GetSizeBarBuilder() {
  static CPaneBuilder<CSizeBar> builder("CSizeBar");
  return builder;
}

}  // namespace Tarvo
