/*
 * Runs a modal mouse drag: Track keeps control from the press until the button goes up, a hook
 * answers false or the tracking is stopped. Each turn of its loop calls TrackOnce, which leads to
 * TrackMove; that converts the pointer to the view's coordinates, scrolls if enabled when the
 * pointer is outside, and calls OnContinue on a change. OnStart pairs with OnEnd and OnBegin with
 * OnFinish. The flags kFlag_Started and kFlag_Begun record which closing hook is still due, so
 * that Abort, an exception and the normal end do not repeat one.
 */
#include "framework/windows/CTracker.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CProcess.h"
#include "framework/core/process/CPumpTracker.h"
#include "framework/draw/CPortState.h"
#include "framework/windows/CContext.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

namespace {
CTracker* g_current = nullptr;

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST; }
bool IsKeyMessage(UINT message) { return message >= WM_KEYFIRST && message <= WM_KEYLAST; }

// The release message of a button key.
UINT ReleaseOf(std::uint32_t key) {
  switch (key) {
    case VK_LBUTTON: return WM_LBUTTONUP;
    case VK_RBUTTON: return WM_RBUTTONUP;
    case VK_MBUTTON: return WM_MBUTTONUP;
    default: return WM_XBUTTONUP;
  }
}
}  // namespace

CTracker::CTracker(CView* view, std::uint32_t options) : CTracker(view, options, CPointL{0, 0}) {}

CTracker::CTracker(CView* view, std::uint32_t options, const CPointL& autoScrollStep)
    : fView(view), fContext(view ? view->GetContext() : nullptr), fAutoScrollStep(autoScrollStep) {
  // SetOptions reads fView to decide on scrolling and constraining, so it must run after the
  // members are set.
  SetOptions(options);
}

CTracker::CTracker(std::uint32_t options, CContext* context) : fContext(context) { SetOptions(options); }

CTracker::~CTracker() { Unregister(); }

CTracker* CTracker::GetCurrent() { return g_current; }

// Each registration is cleared only while it still names this tracker, so one that has taken over
// is left alone. Calling it again does nothing more, which Abort followed by the end of Track
// relies on.
void CTracker::Unregister() {
  if (g_current == this) g_current = nullptr;
  if (fWindow && fWindow->GetTracker() == this) fWindow->SetTracker(nullptr);
  fWindow = nullptr;
  if (CViewDrawDelegate::GetCurrent() == this) CViewDrawDelegate::SetCurrent(nullptr);
}

CSystemPort* CTracker::GetTrackPort() const { return fContext ? static_cast<CSystemPort*>(fContext) : nullptr; }

void CTracker::RestorePortState() {
  CSystemPort* port = GetTrackPort();
  if (fView && port) port->SetState(fSavedOrigin, fSavedClip);
}

void CTracker::SetOptions(std::uint32_t options) {
  SetAutoScroll((options & kTracker_AutoScrollX) != 0, (options & kTracker_AutoScrollY) != 0);
  SetConstrain((options & kTracker_Constrain) != 0);
  SetWantsKeys((options & kTracker_Keys) != 0);
  SetWantsButtons((options & kTracker_Buttons) != 0);
  SetWantsIdle((options & kTracker_Idle) != 0);
}

// An axis scrolls only when it is asked for and the view can scroll along it; without a view both
// stay off. kFlag_AutoScroll sums up the two for TrackMove and CanAutoScroll.
void CTracker::SetAutoScroll(bool x, bool y) {
  const bool sx = fView && x && fView->IsXScrollable();
  const bool sy = fView && y && fView->IsYScrollable();
  SetFlag(kFlag_AutoScrollX, sx);
  SetFlag(kFlag_AutoScrollY, sy);
  SetFlag(kFlag_AutoScroll, sx || sy);
}

void CTracker::SetConstrain(bool on) { SetFlag(kFlag_Constrain, on && fView); }

bool CTracker::WantsKeys() const {
  if (!(fFlags & kFlag_Keys)) return false;
  return !fView || CMessenger::GetCurrentTarget() == static_cast<CMessenger*>(fView);
}

bool CTracker::WantsAutoScroll(const CPointL& point) { return fView && fView->IsOutsideFrame(point); }

CPointL CTracker::AutoScrollDelta(const CPointL& point) const {
  const CRectL frame = fView->GetFrame();
  std::int32_t dx = 0, dy = 0;
  if (fFlags & kFlag_AutoScrollX) {
    if (point.x < frame.left) dx = -std::max(frame.left - point.x, fAutoScrollStep.x);
    // The right edge is exclusive, hence the 1. With right at 200 and a step of 16, x 205 is 6
    // outside and asks for 16, while x 230 asks for 31.
    if (point.x >= frame.right) dx = std::max(point.x + 1 - frame.right, fAutoScrollStep.x);
  }
  if (fFlags & kFlag_AutoScrollY) {
    if (point.y < frame.top) dy = -std::max(frame.top - point.y, fAutoScrollStep.y);
    if (point.y >= frame.bottom) dy = std::max(point.y + 1 - frame.bottom, fAutoScrollStep.y);
  }
  const CPointL from = fView->GetScrollPosition();
  CPointL to{from.x + dx, from.y + dy};
  fView->ClampScrollPosition(to);
  // The answer is what the view's limits leave: from 90 with a limit of 100, a wish for 16 gives
  // 10, and at the limit it gives 0.
  return CPointL{to.x - from.x, to.y - from.y};
}

bool CTracker::CanAutoScroll(const CPointL& screenPoint) {
  if (!fView || !(fFlags & kFlag_AutoScroll)) return false;
  CPointL local = screenPoint;
  fView->ScreenToLocal(local);
  if (!WantsAutoScroll(local)) return false;
  const CPointL delta = AutoScrollDelta(local);
  return delta.x != 0 || delta.y != 0;
}

void CTracker::Clamp(CPointL& point) const {
  // Right and bottom are exclusive: with bounds from 0 to 100, x 130 becomes 99 and x -5 becomes
  // 0. In empty bounds the outer max wins and gives the left or top edge.
  const CRectL bounds = fView->GetBounds();
  point.x = std::max(std::min(point.x, bounds.right - 1), bounds.left);
  point.y = std::max(std::min(point.y, bounds.bottom - 1), bounds.top);
}

void CTracker::ReleaseMouse() {
  if (!(fFlags & kFlag_Captured)) return;
  // Cleared before the release, which can send messages, so a nested call finds nothing left to
  // do.
  SetFlag(kFlag_Captured, false);
  if (fContext)
    fContext->ReleaseMouse();
  else
    ReleaseCapture();
}

bool CTracker::TrackMove(const CInputState& state) {
  fCurrent = state;
  bool scrolled = false;
  if (fView) {
    fView->ScreenToLocal(fCurrent.position);
    if ((fFlags & kFlag_AutoScroll) && WantsAutoScroll(fCurrent.position)) {
      const CPointL delta = AutoScrollDelta(fCurrent.position);
      if (delta.x != 0 || delta.y != 0) {
        OnWillAutoScroll(delta.x, delta.y);
        {
          std::optional<CPortState> state;
          if (CSystemPort* port = GetTrackPort()) state.emplace(*port);
          RestorePortState();
          fView->ScrollBy(delta.x, delta.y, true, false);
          if (fView->HasSmallCoordinates()) {
            // The view's coordinates moved with the scroll; so does the focus.
            fSavedOrigin.x += delta.x;
            fSavedOrigin.y += delta.y;
            fViewArea.Offset(delta.x, delta.y);
          } else {
            // The content moved under fixed local coordinates, so the remembered points move with
            // it: after scrolling down by 16, a start at y 40 becomes 24. OnShiftPoints gets the
            // same shift for points a subclass keeps.
            fStart.position.x -= delta.x;
            fStart.position.y -= delta.y;
            fPrevious.position.x -= delta.x;
            fPrevious.position.y -= delta.y;
            OnShiftPoints(-delta.x, -delta.y);
          }
          fSavedClip = fViewArea;
          fView->ExcludeSubViews(fSavedClip, nullptr);
        }
        scrolled = true;
        OnDidAutoScroll(delta.x, delta.y);
      }
    }
    // Constraining comes after the scroll test, because a point already clamped into the view
    // would not count as outside and scrolling would not start.
    if (fFlags & kFlag_Constrain) Clamp(fCurrent.position);
  }
  // A scroll counts as a move even when the mouse rests, since the content under it has changed.
  const bool moved = scrolled || !(fCurrent.position == fPrevious.position);
  const bool modifiersChanged = !(fCurrent.modifiers == fPrevious.modifiers);
  if (moved || modifiersChanged) {
    if (!OnContinue(moved, modifiersChanged)) {
      SetFlag(kFlag_NaturalEnd, false);
      Stop();
    }
    fPrevious = fCurrent;
  }
  return moved || modifiersChanged;
}

bool CTracker::TrackKey(const CKeyboardMessage& message) { return Continue(OnKey(message)); }

bool CTracker::TrackMouseDown(const CInputSample& sample) { return Continue(OnMouseDown(sample)); }

bool CTracker::TrackIdle(const CTimeStamp& time) { return Continue(OnIdle(time)); }

void CTracker::Stop() { SetFlag(kFlag_Tracking, false); }

// A hook that answers false ends the tracking as an abort, not a release.
bool CTracker::Continue(bool go) {
  if (!go) {
    SetFlag(kFlag_NaturalEnd, false);
    Stop();
  }
  return go;
}

void CTracker::Abort() {
  Unregister();
  SetFlag(kFlag_Tracking | kFlag_NaturalEnd, false);
  SetFlag(kFlag_Aborted, true);
  ReleaseMouse();
  // Each flag is cleared before its hook runs, so Track, on coming back to its own tests, does not
  // call OnFinish or OnEnd a second time.
  if (fFlags & kFlag_Begun) {
    SetFlag(kFlag_Begun, false);
    RestorePortState();
    OnFinish(true);
  }
  if (fFlags & kFlag_Started) {
    SetFlag(kFlag_Started, false);
    RestorePortState();
    OnEnd();
  }
}

CInputState CTracker::FreshState() const {
  return CInputState(GetCursorPoint(), CKeyModifiers::Current(false), CTimeStamp::Now());
}

namespace {

// The process's tracking pass drives a tracker through this.
class PumpAdapter : public CPumpTracker {
 public:
  explicit PumpAdapter(CTracker& tracker) : fTracker(tracker) {}
  CObjID GetButton() const override { return fTracker.GetStart().button; }
  std::uint32_t GetTrackOptions() const override {
    return fTracker.WantsIdle() ? static_cast<std::uint32_t>(kIdleSteps) : 0u;
  }
  bool IsTracking() const override { return fTracker.IsTracking(); }
  bool TrackStep(const CInputState& input) override { return fTracker.TrackMove(input); }
  void TrackIdle(CTimeStamp time) override { fTracker.TrackIdle(time); }
  void StopTracking() override { fTracker.Stop(); }

 private:
  CTracker& fTracker;
};

}  // namespace

void CTracker::TrackOnce() {
  if (CProcess* process = CProcess::GetProcess()) {
    PumpAdapter adapter(*this);
    process->TrackPump(adapter);
    return;
  }
  // Without a process (tests, tools), the same pass done here.
  const std::uint32_t key = ButtonKeyOf(fStart.button);
  // A key of zero skips the release tests; tracking then lasts until a hook, Stop or Abort ends
  // it.
  if (key && !GetKeyDown(key, false)) {
    Stop();
    return;
  }
  MSG msg;
  // The release of the start button ends tracking and stays queued.
  if (key && PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE) && msg.message == ReleaseOf(key)) {
    Stop();
    return;
  }
  bool took = false;
  bool quiet = true;  // no message, or a paint or timer one
  MSG mouse, keyboard;
  const bool hasMouse = PeekMessageW(&mouse, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE);
  const bool hasKey = PeekMessageW(&keyboard, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE);
  UINT first = 0, last = 0;
  // The signed difference stays right when the millisecond clock wraps: a key at 0xFFFFFFF0 and a
  // mouse message at 0x10 differ by -32, so the key goes first. On equal times the mouse does.
  if (hasKey && (!hasMouse || static_cast<std::int32_t>(keyboard.time - mouse.time) < 0)) {
    first = WM_KEYFIRST;
    last = WM_KEYLAST;
  } else if (hasMouse) {
    first = WM_MOUSEFIRST;
    last = WM_MOUSELAST;
  } else if (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) {
    first = last = WM_PAINT;
  } else if (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE)) {
    first = last = WM_TIMER;
  }
  bool changed = false;
  if (first && PeekMessageW(&msg, nullptr, first, last, PM_REMOVE)) {
    took = true;
    quiet = !(IsMouseMessage(msg.message) || IsKeyMessage(msg.message));
    // The tracker sees the pointer as it is now, not as the message recorded it, and before the
    // message reaches its window.
    changed = TrackMove(FreshState());
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (!took) changed = TrackMove(FreshState());
  // TrackMove or the dispatched message may have stopped the tracking, so that is asked again
  // before the idle hook.
  if (quiet && !changed && WantsIdle() && IsTracking()) TrackIdle(CTimeStamp::Now());
  // Nothing waiting: give the processor back for a moment.
  if (!took) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CTracker::EndAfterException() {
  Unregister();
  SetFlag(kFlag_Tracking | kFlag_NaturalEnd, false);
  SetFlag(kFlag_Aborted, true);
  ReleaseMouse();
  try {
    if (fFlags & kFlag_Begun) {
      SetFlag(kFlag_Begun, false);
      RestorePortState();
      OnFinish(true);
    }
    if (fFlags & kFlag_Started) {
      SetFlag(kFlag_Started, false);
      RestorePortState();
      OnEnd();
    }
  } catch (...) {
    // The first exception is the one passed on.
  }
}

void CTracker::Track(const CInputSample& sample) {
  g_current = this;
  if (fView) {
    CViewDrawDelegate::SetCurrent(this);
    fWindow = fView->GetWindow();
    if (fWindow) fWindow->SetTracker(this);
  }
  // The caller gets its port back however tracking ends.
  CSystemPort* port = GetTrackPort();
  std::optional<CPortState> callerState;
  if (port) callerState.emplace(*port);
  SetFlag(kFlag_Tracking | kFlag_NaturalEnd, true);
  SetFlag(kFlag_Started | kFlag_Begun | kFlag_Captured | kFlag_Aborted, false);
  fStart = sample;
  if (fView) {
    if (port) {
      // RestorePortState puts these back before the hooks run, so the port must already be set up
      // for the view when Track is called.
      fSavedOrigin = callerState->GetOrigin();
      fSavedClip = callerState->GetClip();
    }
    // With subviews the area is the whole visible region, from which a scroll cuts the subviews
    // out again; without them the current clip serves.
    if (fView->HasSubViews())
      fView->GetVisibleRegion(fViewArea);
    else
      fViewArea = fSavedClip;
    if (fFlags & kFlag_Constrain) Clamp(fStart.position);
  }
  fPrevious = fCurrent = fStart;
  try {
    RestorePortState();
    OnStart();
    // Set only once OnStart has returned, so a throw from it brings no OnEnd. A false from OnBegin
    // skips OnFinish but still leads to OnEnd.
    SetFlag(kFlag_Started, true);
    RestorePortState();
    if (!OnBegin()) {
      SetFlag(kFlag_NaturalEnd, false);
    } else {
      SetFlag(kFlag_Begun, true);
      if (fContext)
        fContext->CaptureMouse();
      else if (HWND window = GetActiveWindow())
        SetCapture(window);
      SetFlag(kFlag_Captured, true);
      while (IsTracking()) {
        if (port) port->ResetPort();
        TrackOnce();
      }
      fCurrent.time = CTimeStamp::Now();
      ReleaseMouse();
      // Abort may have run inside the loop and already called OnFinish. When OnContinue answered
      // false the call still passes false, and the cleared kFlag_NaturalEnd tells that end from a
      // release.
      if (fFlags & kFlag_Begun) {
        SetFlag(kFlag_Begun, false);
        RestorePortState();
        OnFinish(false);
      }
    }
    if (fFlags & kFlag_Started) {
      SetFlag(kFlag_Started, false);
      RestorePortState();
      OnEnd();
    }
  } catch (...) {
    EndAfterException();
    throw;
  }
  Unregister();
  SetFlag(kFlag_Tracking, false);
}

}  // namespace Tarvo
