// View input: hit testing, hover with cursor, tips and help, presses and
// releases with click counting, the wheel and Tab navigation.
#include "framework/windows/CViewInput.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "framework/controls/CTip.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CPortState.h"
#include "framework/draw/CRegion.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/windows/CMouseWait.h"
#include "framework/windows/CPane.h"
#include "framework/windows/CView.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

namespace {

// The counting record of the last press.
struct ClickRecord {
  // Counts presses by default. With kState_MultiOnMouseUp set, the first press makes it 1 and each
  // timely release adds one, so a double click ends at 3.
  std::uint32_t count = 0;
  CObjID button;
  double time = 0.0;
  CPointL point;
};
ClickRecord g_click;

constexpr std::uint32_t kContextMenuCursor = 25046;

// True when a press follows on from the recorded one: same view, same button, close enough and
// soon enough. The distance test is strict, so a drift of 2 on either axis still counts and a
// drift of 3 does not, while a press exactly at the time limit does.
bool ContinuesClick(const CView* view, const CInputSample& sample) {
  return std::abs(g_click.point.x - sample.position.x) < 3 && std::abs(g_click.point.y - sample.position.y) < 3 &&
         CView::GetLastClickView() == view && g_click.button == sample.button &&
         sample.time.GetSeconds() - g_click.time <= DoubleClickSeconds();
}

}  // namespace

double DoubleClickSeconds() { return static_cast<double>(GetDoubleClickTime()) / 1000.0; }

void SetHoverView(CView* view, const CPointL& point) {
  CView* old = CView::GetHoverView();
  if (old == view) return;
  UpdateTips();
  // The new view is stored before either handler runs, so a MouseLeave or MouseEnter that asks for
  // the hover view already gets the new one.
  CView::SetHoverView(view);
  if (old) old->MouseLeave();
  if (view) view->MouseEnter(point);
}

void ClearHoverView() { SetHoverView(nullptr, CPointL{0, 0}); }

// With no last-click view, ContinuesClick fails for whichever view is pressed next, so that press
// starts again at 1.
void ResetClickCount() {
  CView::SetLastClickView(nullptr);
  g_click = ClickRecord{};
}

std::uint32_t GetClickCount() { return g_click.count; }

CView* FindViewAtScreenPoint(const CPointL& screenPoint) {
  CWindow* window = CWindow::FromHandleOrParent(WindowFromPoint(POINT{screenPoint.x, screenPoint.y}));
  if (!window) return nullptr;
  CPointL local = screenPoint;
  // The window's visible region and its view tree are both searched in window coordinates, so the
  // point is converted once, before either is asked.
  window->CView::ScreenToLocal(local);
  CRegion visible;
  window->GetVisibleRegion(visible);
  if (!visible.Contains(local)) return nullptr;
  return window->FindViewAt(local);
}

void ShowTip(CTip* tip) { CTip::SetCurrent(tip); }
void UpdateTips() { CTip::Update(); }

// ------------------------------------------------------------ hit testing

CView* CView::FindViewAt(const CPointL& point) {
  // The first sub-view in list order whose outer region holds the point wins, and the search goes
  // on inside it. AcceptsMouse is not asked here, unlike in MouseMoved and RouteButton, so a view
  // that ignores the mouse can still be found.
  for (CPane* sub : fSubViews) {
    if (!sub->IsVisible()) continue;
    CPointL inner = point;
    sub->SuperToLocal(inner);
    CRegion outer;
    sub->GetOuterRegion(outer);
    if (outer.Contains(inner)) return sub->FindViewAt(inner);
  }
  return this;
}

// ------------------------------------------------------------------ hover

void CView::MouseMoved(const CInputState& state) {
  for (CPane* sub : fSubViews) {
    if (!sub->AcceptsMouse() || !sub->IsVisible()) continue;
    CInputState inner = state;
    // Each sub-view gets its own copy of the state, because the position is rewritten into that
    // sub-view's coordinates and the next one must start from the original.
    sub->SuperToLocal(inner.position);
    CRegion outer;
    sub->GetOuterRegion(outer);
    if (!outer.Contains(inner.position)) continue;
    sub->MouseMovedIn(inner);
    return;
  }
  // Reached only when no sub-view took the move, so the hover view is the deepest one under the
  // pointer and not its parents.
  Tarvo::SetHoverView(this, state.position);
  MouseOver(state);
}

void CView::MouseOver(const CInputState& state) {
  AdjustCursor(state);
  UpdateHelp(state);
  UpdateTip(state);
  MouseHover(state);
}

void CView::AdjustCursor(const CInputState&) { GetArrowCursor().Set(); }

void CView::AdjustCursor2(const CInputState&) {
  try {
    GetSystemCursor(kContextMenuCursor).Set();
  } catch (...) {
    GetArrowCursor().Set();  // a module without the cursor keeps the arrow
  }
}

// Climbs from this view to the root until some view has a tip. Each step applies that view's own
// enabled state and turns the position into its coordinates. The root clears the current tip, so
// one left by another view does not linger.
void CView::UpdateTip(const CInputState& state) {
  CTip* tip = IsEnabled() ? FindTip(2, 1) : FindTip(3, 0);
  if (tip) {
    CTip::SetCurrent(tip);
    return;
  }
  if (CView* super = GetSuperView()) {
    CInputState outer = state;
    LocalToSuper(outer.position);
    super->UpdateTip(outer);
    return;
  }
  CTip::SetCurrent(nullptr);
}

void CView::GetTipRect(const CTip*, CRectL& rect) const { rect = GetFrame(); }

// The same climb as UpdateTip with separate tip numbers, so help and tip may come from different
// views.
void CView::UpdateHelp(const CInputState& state) {
  CTip* help = IsEnabled() ? FindTip(11, 10) : FindTip(12, 10);
  if (help) {
    CTip::SetCurrentHelp(help);
    return;
  }
  if (CView* super = GetSuperView()) {
    CInputState outer = state;
    LocalToSuper(outer.position);
    super->UpdateHelp(outer);
    return;
  }
  CTip::ClearHelp();
}

// -------------------------------------------------------- presses, releases

// Presses and releases go to the front-most visible sub-view that takes
// the mouse and lies under the point, with the port focused on it and
// clipped to what of it the sub-views before it leave uncovered; else the
// view itself gets them, clipped to what no sub-view covers.
void CView::RouteButton(const CInputSample& sample, bool down) {
  auto self = [&](const CInputSample& s) { down ? Click(s) : Release(s); };
  if (fSubViews.empty()) {
    self(sample);
    return;
  }
  CSystemPort* port = fContext ? static_cast<CSystemPort*>(fContext) : nullptr;
  std::optional<CPortState> held;
  CPointL origin{0, 0};
  CRegion uncovered;
  if (port) {
    held.emplace(*port);
    origin = held->GetOrigin();
    uncovered = held->GetClip();
  }
  for (CPane* sub : fSubViews) {
    if (!sub->IsVisible()) continue;
    const CPointL o = sub->GetSuperOffset();
    CRegion outer;
    sub->GetOuterRegion(outer);
    // The outer region comes in the sub-view's coordinates. It is moved into this view's, where
    // both the point and the uncovered region are expressed.
    outer.Offset(o);
    if (sub->AcceptsMouse() && outer.Contains(sample.position)) {
      CInputSample inner = sample;
      sub->SuperToLocal(inner.position);
      std::optional<CPortState> focused;
      if (port) {
        CRegion clip;
        CRegion::Intersect(outer, uncovered, clip);
        // Back into the sub-view's coordinates, since the clip is set together with the sub-view's
        // origin. With a port origin of (0, 0) and a sub-view offset of (10, 20), the new origin
        // is (-10, -20).
        clip.OffsetBack(o);
        focused.emplace(*port);
        port->SetState(CPointL{origin.x - o.x, origin.y - o.y}, clip);
      }
      down ? sub->MouseDownIn(inner) : sub->MouseUpIn(inner);
      // Leaving at once also means the loop does not go on over fSubViews after a handler has run,
      // which may have changed the list.
      return;
    }
    // One that ignores the mouse lets presses through but still covers
    // what lies behind it.
    if (port) {
      // Sub-views passed over are cut out one by one, so whichever view takes the event is clipped
      // to what those in front of it leave free.
      CRegion rest;
      CRegion::Subtract(uncovered, outer, rest);
      uncovered = rest;
    }
  }
  std::optional<CPortState> clipped;
  if (port) {
    clipped.emplace(*port);
    port->SetClip(uncovered);
  }
  self(sample);
}

void CView::MouseDown(const CInputSample& sample) { RouteButton(sample, true); }

void CView::MouseUp(const CInputSample& sample) { RouteButton(sample, false); }

void CView::Click(const CInputSample& sample) {
  // Targeting first: a click that cannot move the target goes no further.
  if (!IsNoFocusOnClick() && IsAvailable()) {
    // A refusal returns before the click record is touched, so the refused press is neither
    // counted nor passed to a Press method.
    if (CMessenger::GetCurrentTarget() != static_cast<CMessenger*>(this) && !BecomeTarget(IsSupressSurrenders()))
      return;
  } else if (!IsSupressSurrenders()) {
    CMessenger* target = CMessenger::GetCurrentTarget();
    if (target && !target->CanResignTarget(false)) return;
  }
  const bool countOnPress = (fState & kState_MultiOnMouseUp) == 0;
  if (ContinuesClick(this, sample)) {
    if (countOnPress) {
      // Time and point move along with each counted press, so the limits apply between
      // neighbouring presses and not from the first one.
      ++g_click.count;
      g_click.time = sample.time.GetSeconds();
      g_click.point = sample.position;
    }
  } else {
    StartClickCount(sample);
  }
  const CObjID b = sample.button;
  // The second press in time gives count 2 and calls MultiClickPrimary(sample, 2). If that returns
  // false, the press is handled as a plain one.
  const bool multi = countOnPress && g_click.count >= 2;
  const std::uint32_t n = g_click.count;
  if (b == PrimaryButtonID()) {
    if (!multi || !MultiClickPrimary(sample, n)) PressPrimary(sample);
  } else if (b == ContextButtonID()) {
    if (!multi || !MultiClickContext(sample, n)) PressContext(sample);
  } else if (b == TertiaryButtonID()) {
    if (!multi || !MultiClickTertiary(sample, n)) PressTertiary(sample);
  } else if (b == BackwardButtonID()) {
    if (!multi || !MultiClickBackward(sample, n)) PressBackward(sample);
  } else if (b == ForwardButtonID()) {
    if (!multi || !MultiClickForward(sample, n)) PressForward(sample);
  }
}

void CView::Release(const CInputSample& sample) {
  const bool multiUp = (fState & kState_MultiOnMouseUp) != 0;
  // When releases count, the interval has to cover a whole press and release, so it gets 0.2 s
  // more: a system setting of 500 ms allows 0.7 s.
  const double limit = DoubleClickSeconds() + (multiUp ? 0.2 : 0.0);
  if (CView::GetLastClickView() != this || !(g_click.button == sample.button) ||
      sample.time.GetSeconds() - g_click.time > limit) {
    // This also happens when the button is held too long: the next press then starts at 1 even if
    // it follows the release at once.
    ResetClickCount();
  } else if (multiUp) {
    ++g_click.count;
    // The first release leaves the time at the first press, so the second release is measured from
    // there. From the second release on, the time moves forward.
    if (g_click.count > 2) g_click.time = sample.time.GetSeconds();
  }
  const CObjID b = sample.button;
  const bool multi = multiUp && g_click.count >= 3;
  // The first press also counted, so one is taken off: press 1, release 2, second release 3 gives
  // n = 2, a double click. After a reset the count is 0 and this wraps round, but multi is then
  // false and n is not used.
  const std::uint32_t n = g_click.count - 1;
  if (b == PrimaryButtonID()) {
    if (!multi || !MultiClickPrimary(sample, n)) ReleasePrimary(sample);
  } else if (b == ContextButtonID()) {
    if (!multi || !MultiClickContext(sample, n)) ReleaseContext(sample);
  } else if (b == TertiaryButtonID()) {
    if (!multi || !MultiClickTertiary(sample, n)) ReleaseTertiary(sample);
  } else if (b == BackwardButtonID()) {
    if (!multi || !MultiClickBackward(sample, n)) ReleaseBackward(sample);
  } else if (b == ForwardButtonID()) {
    if (!multi || !MultiClickForward(sample, n)) ReleaseForward(sample);
  }
}

// When presses count, the view, button, time and point stay, so another press in time becomes the
// second click. When releases count, the whole record is dropped.
void CView::RestartClickCount() {
  if (fState & kState_MultiOnMouseUp)
    ResetClickCount();
  else
    g_click.count = 1;
}

void CView::StartClickCount(const CInputSample& sample) {
  CView::SetLastClickView(this);
  g_click.count = 1;
  g_click.button = sample.button;
  g_click.time = sample.time.GetSeconds();
  g_click.point = sample.position;
}

bool CView::WaitMouse(const CInputSample& sample, const CPointL& distance) {
  CMouseWait wait(this);
  return wait.WaitFor(sample, distance);
}

bool CView::HandleWheel(const CInputState& state, std::int32_t axis, std::int32_t lines) {
  return AcceptsMouse() && Wheel(state, axis, lines);
}

bool CView::HandleInput2(const CInputState& state, std::int32_t value) {
  return AcceptsMouse() && Input2(state, value);
}

// --------------------------------------------------------------- keyboard

bool CView::HandleKey(const CKeyboardMessage& message) {
  const MSG& native = message.GetNative();
  const bool tab = native.message == WM_CHAR && native.wParam == 9;
  const std::uint32_t blocking = CKeyModifiers::kCommand | CKeyModifiers::kOption | CKeyModifiers::kControl;
  if (tab && IsVisible() && IsAvailable() && !IsNoTabNavigate() && !message.GetModifiers().Has(blocking)) {
    const bool forward = !message.GetModifiers().Has(CKeyModifiers::kShift);
    if (CView* next = NextTabView(nullptr, forward)) {
      if (CanResignTarget(false)) next->TakeTab(forward);
    }
    // The key is used up even if no next view was found or this one may not give up the target.
    return true;
  }
  return CMessenger::HandleKey(message);
}

// ------------------------------------------------------------- Tab order

CView* CView::FirstTabView() {
  // An inactive view hides its whole subtree from the Tab order.
  if (!IsActive()) return nullptr;
  if (IsTabTarget()) return this;
  for (CPane* sub : fSubViews)
    if (CView* found = sub->FirstTabView()) return found;
  return nullptr;
}

// The mirror of FirstTabView: that one offers a view before its sub-views, this one after them, so
// Shift+Tab visits the views in exactly the reverse order.
CView* CView::LastTabView() {
  if (!IsActive()) return nullptr;
  for (auto it = fSubViews.rbegin(); it != fSubViews.rend(); ++it)
    if (CView* found = (*it)->LastTabView()) return found;
  return IsTabTarget() ? this : nullptr;
}

namespace {

// The sub-view search both the root and panes make; `stop` is set when
// `from` was given but is not a sub-view.
CView* SearchSubViews(const std::vector<CPane*>& subs, CView* from, bool forward, bool& fromMissing) {
  fromMissing = false;
  if (forward) {
    auto it = subs.begin();
    if (from) {
      it = std::find(subs.begin(), subs.end(), from);
      if (it == subs.end()) {
        fromMissing = true;
        return nullptr;
      }
      ++it;
    }
    for (; it != subs.end(); ++it)
      if (CView* found = (*it)->FirstTabView()) return found;
    return nullptr;
  }
  // Going backward from the view itself, its sub-views come later in the order, so none of them is
  // a candidate.
  if (!from) return nullptr;
  auto it = std::find(subs.begin(), subs.end(), from);
  if (it == subs.end()) {
    fromMissing = true;
    return nullptr;
  }
  while (it != subs.begin()) {
    --it;
    if (CView* found = (*it)->LastTabView()) return found;
  }
  return nullptr;
}

}  // namespace

CView* CView::NextTabView(CView* from, bool forward) {
  if (!IsActive()) return nullptr;
  bool missing = false;
  if (CView* found = SearchSubViews(fSubViews, from, forward, missing)) return found;
  // An unknown starting view ends the search here instead of wrapping.
  if (missing) return nullptr;
  if (forward) return FirstTabView();  // wraps to the beginning
  // Coming backward out of a sub-view, this view is the one just before it, so it is offered
  // before the wrap.
  if (from) {
    if (IsTabTarget()) return this;
  }
  return LastTabView();  // wraps to the end
}

void CView::TakeTab(bool) { BecomeTarget(false); }

void CView::ForgetHover() {
  // ClearHoverView sends this view MouseLeave, so call this while the view can still handle it.
  if (CView::GetHoverView() == this) ClearHoverView();
}

bool CView::TabToFirst(bool forward) {
  CView* first = NextTabView(nullptr, forward);
  if (first) first->TakeTab(forward);
  // True means a view was found, not that it became the target.
  return first != nullptr;
}

// ---------------------------------------------------------------- panes

void CPane::MouseMovedIn(const CInputState& state) {
  CRegion frame;
  GetFrameRegion(frame);
  if (frame.Contains(state.position)) {
    MouseMoved(state);
    return;
  }
  // The point is inside the outer region but off the frame, on the ring. The pane becomes the
  // hover view, but MouseOver is not run.
  Tarvo::SetHoverView(this, state.position);
  GetArrowCursor().Set();
}

void CPane::MouseDownIn(const CInputSample& sample) {
  CRegion frame;
  GetFrameRegion(frame);
  if (frame.Contains(sample.position)) {
    MouseDown(sample);
    return;
  }
  // On the ring: the target may move here first.
  if (IsAvailable() && CMessenger::GetCurrentTarget() != static_cast<CMessenger*>(this)) {
    CMessenger* target = CMessenger::GetCurrentTarget();
    if (target && !target->CanResignTarget(false)) return;
  }
  // A ring press breaks the click series, so a press in the frame just after it counts as the
  // first.
  ResetClickCount();
  RingMouseDown(sample);
}

void CPane::MouseUpIn(const CInputSample& sample) {
  CRegion frame;
  GetFrameRegion(frame);
  if (frame.Contains(sample.position)) {
    MouseUp(sample);
    return;
  }
  RingMouseUp(sample);
}

CView* CPane::NextTabView(CView* from, bool forward) {
  if (IsActive()) {
    bool missing = false;
    if (CView* found = SearchSubViews(fSubViews, from, forward, missing)) return found;
    // `missing` keeps the pane from being offered for a starting view that is not its own.
    if (!forward && from && !missing && IsTabTarget()) return this;
  }
  // The search goes on among this pane's siblings, and an inactive pane still passes it on.
  // Wrapping is left to the root.
  CView* super = GetSuperView();
  return super ? super->NextTabView(this, forward) : nullptr;
}

}  // namespace Tarvo
