// The window's input messages: the mouse to the view tree or the running
// tracker, the wheel to the view under the pointer, keys along the chain of
// command (where the views take Tab).
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/windows/CTracker.h"
#include "framework/windows/CViewInput.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

namespace {

CTimeStamp EventTime() { return CTimeStamp::FromMessageTime(static_cast<std::uint32_t>(GetMessageTime())); }

CPointL ClientPoint(LPARAM lParam) { return CPointL{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

struct ButtonEvent {
  CObjID button;
  bool down = false;
  bool isDouble = false;
  bool known = false;
};

ButtonEvent ButtonOf(const CNativeMessage& m) {
  ButtonEvent e;
  e.known = true;
  switch (m.message) {
    case WM_LBUTTONDOWN: e.button = PrimaryButtonID(), e.down = true; break;
    case WM_LBUTTONUP: e.button = PrimaryButtonID(); break;
    case WM_LBUTTONDBLCLK: e.button = PrimaryButtonID(), e.isDouble = true; break;
    case WM_RBUTTONDOWN: e.button = ContextButtonID(), e.down = true; break;
    case WM_RBUTTONUP: e.button = ContextButtonID(); break;
    case WM_RBUTTONDBLCLK: e.button = ContextButtonID(), e.isDouble = true; break;
    case WM_MBUTTONDOWN: e.button = TertiaryButtonID(), e.down = true; break;
    case WM_MBUTTONUP: e.button = TertiaryButtonID(); break;
    case WM_MBUTTONDBLCLK: e.button = TertiaryButtonID(), e.isDouble = true; break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK: {
      const WORD which = HIWORD(m.wParam);
      if (which != XBUTTON1 && which != XBUTTON2) {
        e.known = false;
        break;
      }
      e.button = which == XBUTTON1 ? BackwardButtonID() : ForwardButtonID();
      e.down = m.message == WM_XBUTTONDOWN;
      e.isDouble = m.message == WM_XBUTTONDBLCLK;
      break;
    }
    default: e.known = false; break;
  }
  return e;
}

}  // namespace

LRESULT CWindow::HandleKey(const CNativeMessage& m) { return TranslateKeyMessage(m, false) ? 0 : DefaultProc(m); }

LRESULT CWindow::HandleMouseMove(const CNativeMessage& m) {
  if (CTracker::GetCurrent()) return 0;
  if (!IsViewActive() || !AcceptsMouse()) {
    GetArrowCursor().Set();
    ClearHoverView();
    return 0;
  }
  CInputState state(ClientPoint(m.lParam), CKeyModifiers::Current(true), EventTime());
  PortToLocal(state.position);
  MouseMoved(state);
  return 0;
}

LRESULT CWindow::HandleMouseButton(const CNativeMessage& m) {
  const ButtonEvent e = ButtonOf(m);
  if (!e.known || e.isDouble) return DefaultProc(m);
  CInputSample sample(ClientPoint(m.lParam), CKeyModifiers::Current(true), EventTime(), e.button,
                      e.down ? MouseDownID() : MouseUpID());
  CTracker* tracker = CTracker::GetCurrent();
  if (!tracker) {
    PortToLocal(sample.position);
    if (!IsVisible() || !AcceptsMouse()) return 0;
    CRegion visible;
    GetVisibleRegion(visible);
    if (!visible.Contains(sample.position)) return 0;
    FocusPort();
    SetClip(visible);
    try {
      if (e.down)
        MouseDown(sample);
      else
        MouseUp(sample);
    } catch (...) {
      ResetPort();
      throw;
    }
    ResetPort();
    return 0;
  }
  if (e.down) {
    if (tracker->WantsButtons() && tracker->IsTracking()) {
      POINT screen{sample.position.x, sample.position.y};
      ClientToScreen(GetHandle(), &screen);
      sample.position = CPointL{screen.x, screen.y};
      tracker->TrackMouseDown(sample);
    }
  } else if (e.button == tracker->GetStart().button) {
    tracker->Stop();
  }
  return 0;
}

LRESULT CWindow::HandleMouseWheel(const CNativeMessage& m) {
  CInputState state(ClientPoint(m.lParam), CKeyModifiers::Current(true), EventTime());
  CView::ScreenToLocal(state.position);
  CView* view = FindViewAt(state.position);
  if (!view) view = this;
  // Into the found view's coordinates.
  CPointL screen = ClientPoint(m.lParam);
  view->ScreenToLocal(screen);
  state.position = screen;
  const WORD keys = LOWORD(m.wParam);
  const bool shift = (keys & MK_SHIFT) != 0, control = (keys & MK_CONTROL) != 0;
  state.modifiers.SetShift(shift);
  state.modifiers.SetControl(control);
  std::int32_t lines = 3;  // the system's lines per notch
  if (lines == -1 || control) {
    lines = 1;
    state.modifiers.SetWheelPage(true);
  }
  const std::int32_t steps = static_cast<std::int32_t>(static_cast<SHORT>(HIWORD(m.wParam))) * lines / WHEEL_DELTA;
  const bool handled = view->HandleWheel(state, shift ? 1 : 2, -steps);
  return handled ? 0 : DefaultProc(m);
}

LRESULT CWindow::HandleSetCursor(const CNativeMessage& m) {
  if (CTracker::GetCurrent()) return 1;
  if (reinterpret_cast<HWND>(m.wParam) != GetHandle() || LOWORD(m.lParam) != HTCLIENT) return DefaultProc(m);
  if (!IsViewActive() || !AcceptsMouse()) {
    GetArrowCursor().Set();
    ClearHoverView();
    return 1;
  }
  CInputState state(GetCursorPoint(), CKeyModifiers::Current(true), EventTime());
  CView::ScreenToLocal(state.position);
  MouseMoved(state);
  return 1;
}

}  // namespace Tarvo
