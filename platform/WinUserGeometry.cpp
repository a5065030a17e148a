// Geometry and z-order, visibility, enabling, and the coordinate mappings.
#include <algorithm>
#include <cstring>

#include "platform/WinUserBackend.h"
#include "platform/WinUserState.h"

using namespace kestrin::user;

// ------------------------------------------------------------- geometry

BOOL GetWindowRect(HWND window, LPRECT rect) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  if (!w || !rect) {
    // The window is judged first, so an unknown handle is reported as a bad handle even when rect
    // is null as well.
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ScreenRectLocked(state, *w);
  return TRUE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = ClientRectOf(*w);
  return TRUE;
}

namespace {

// Copies the window's client origin in screen coordinates under its own short lock and leaves the
// error code to the caller. The lock is released on return, so the mapping functions below do
// their arithmetic on a copy.
bool OriginOf(HWND window, POINT& origin) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  if (!w) return false;
  origin = ClientOriginLocked(state, *w);
  return true;
}

}  // namespace

BOOL ClientToScreen(HWND window, LPPOINT point) {
  POINT origin;
  if (!point || !OriginOf(window, origin)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  POINT origin;
  if (!point || !OriginOf(window, origin)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

// A null handle stands for the screen, whose origin stays at (0, 0). Points move by the distance
// between the two client origins: from an origin of (100, 50) to one of (30, 20) the shift is (70,
// 30), so the point (5, 5) becomes (75, 35). A null point list still returns the shift.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if ((from && !OriginOf(from, a)) || (to && !OriginOf(to, b))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const LONG dx = a.x - b.x;
  const LONG dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // The shift is packed into two 16-bit halves, x in the low word. Two windows with the same
  // origin also give 0, so the result alone does not tell that case from a failure, which sets the
  // last error.
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Works in locked stretches and releases the lock before messages are sent, because a handler may
// call back into these functions or destroy the window. The window is looked up again after such a
// gap, and one found gone before the placement is finished ends the call with FALSE.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  State& state = GetState();
  WINDOWPOS pos{window, insertAfter, x, y, width, height, flags};
  bool child;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    child = w->style & WS_CHILD;
    // Values the caller asked to ignore are filled in from the current rectangle, so that a
    // WM_WINDOWPOSCHANGING handler reads real numbers and the comparison below finds no change.
    if (pos.flags & SWP_NOSIZE) {
      pos.cx = RectWidth(w->rect);
      pos.cy = RectHeight(w->rect);
    }
    if (pos.flags & SWP_NOMOVE) {
      pos.x = w->rect.left;
      pos.y = w->rect.top;
    }
    // A size or position equal to the current one counts as no change. Moving a window from (10,
    // 10) to (10, 10) sets SWP_NOMOVE, and an equal size spares the client recalculation further
    // down.
    if (pos.cx == RectWidth(w->rect) && pos.cy == RectHeight(w->rect)) pos.flags |= SWP_NOSIZE;
    if (pos.x == w->rect.left && pos.y == w->rect.top) pos.flags |= SWP_NOMOVE;
    const bool visible = w->style & WS_VISIBLE;
    // Showing a visible window and hiding a hidden one are dropped, so the flags left over
    // describe a real change of visibility.
    if (visible) pos.flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
    if (!visible) pos.flags &= ~static_cast<UINT>(SWP_HIDEWINDOW);
    if (child) pos.flags |= SWP_NOACTIVATE;
    // The window that is already active in its own queue is not activated a second time.
    if (auto queue = QueueOfLocked(state, w->threadId); queue && queue->active == window) pos.flags |= SWP_NOACTIVATE;
  }
  // The handler gets a pointer to pos and may edit it; the next locked stretch applies the edited
  // values and flags.
  if (!(pos.flags & SWP_NOSENDCHANGING)) SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  // The window stays the one the caller named, whatever a handler wrote into the structure.
  pos.hwnd = window;
  bool activate = false;
  RECT old, oldClient;
  bool wasVisible;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    if (!w) return FALSE;
    // The old rectangles and visibility are kept from before the change, since the repaint
    // decision and the SWP_NOCLIENT flags below compare against them.
    old = w->rect;
    oldClient = ClientInParent(*w);
    wasVisible = IsVisibleLocked(state, *w);
    if (!(pos.flags & SWP_NOSIZE) || !(pos.flags & SWP_NOMOVE)) {
      // Negative sizes become 0: a width of -5 at x = 10 gives a rectangle running from 10 to 10.
      const int cx = (pos.flags & SWP_NOSIZE) ? RectWidth(old) : std::max(pos.cx, 0);
      const int cy = (pos.flags & SWP_NOSIZE) ? RectHeight(old) : std::max(pos.cy, 0);
      const int nx = (pos.flags & SWP_NOMOVE) ? old.left : pos.x;
      const int ny = (pos.flags & SWP_NOMOVE) ? old.top : pos.y;
      w->rect = RECT{nx, ny, nx + cx, ny + cy};
      // The normal rectangle follows the window only while it is neither minimised nor maximised,
      // so it still holds the place to restore to afterwards. ShowWindow relies on this and sets
      // the style bits before it calls here.
      if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = w->rect;
    }
    if (!(pos.flags & SWP_NOZORDER)) PlaceLocked(state, *w, pos.hwndInsertAfter);
    if (pos.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (pos.flags & SWP_HIDEWINDOW) {
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
      // A hidden window has nothing left to paint, so its pending update and erase are dropped.
      // Its parent must repaint the part that it covered, which is the rectangle from before this
      // call.
      w->hasUpdate = false;
      w->erasePending = false;
      if (w->parent) {
        if (auto parent = FindWindowLocked(state, w->parent)) InvalidateLocked(state, *parent, &old, true);
      }
    }
  }
  const bool sized = !(pos.flags & SWP_NOSIZE);
  // Runs without the lock and before the comparison below, which needs the new client rectangle.
  if (sized || (pos.flags & SWP_FRAMECHANGED)) RecalcClientArea(window);
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    if (!w) return FALSE;
    const RECT client = ClientInParent(*w);
    const bool nowVisible = IsVisibleLocked(state, *w);
    const bool clientSized = RectWidth(oldClient) != RectWidth(client) || RectHeight(oldClient) != RectHeight(client);
    // A visible window that only moves is not invalidated. It repaints when it has just become
    // visible, when its client size changed or when its frame changed, unless SWP_NOREDRAW is
    // given.
    if (!(pos.flags & SWP_NOREDRAW) && nowVisible && (!wasVisible || clientSized || (pos.flags & SWP_FRAMECHANGED)))
      InvalidateLocked(state, *w, nullptr, true);
    if (!clientSized) pos.flags |= SWP_NOCLIENTSIZE;
    if (oldClient.left == client.left && oldClient.top == client.top) pos.flags |= SWP_NOCLIENTMOVE;
    // Only visible top-level windows of the calling thread qualify; message-only windows and those
    // with WS_EX_NOACTIVATE are left out. The decision is made under the lock and carried out
    // after it.
    activate = !(pos.flags & SWP_NOACTIVATE) && !child && nowVisible && !w->messageOnly &&
               !(w->exStyle & WS_EX_NOACTIVATE) && w->threadId == GetCurrentThreadId();
  }
  if (!child) KestrinBackendPlaced(window, pos.flags);
  if (activate) ActivateWindow(window, WA_ACTIVE, false);
  // Activation can run handlers that destroy the window, hence the check before the closing
  // message.
  if (IsWindow(window)) SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  // A hidden active window hands the activation on (its owner first).
  if ((pos.flags & SWP_HIDEWINDOW) && !child) {
    bool wasActive = false;
    {
      std::lock_guard lock(state.mutex);
      auto w = FindWindowLocked(state, window);
      auto queue = w ? QueueOfLocked(state, w->threadId) : nullptr;
      wasActive = queue && queue->active == window && w->threadId == GetCurrentThreadId();
    }
    if (wasActive) ActivateOther(window);
  }
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOZORDER makes the null insertAfter irrelevant, and SWP_NOACTIVATE keeps a move from
  // changing the active window.
  return SetWindowPos(window, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

// Translates the command into SetWindowPos flags and a target state, changes the style bits, and
// lets SetWindowPos do the placing. The result tells whether the window had WS_VISIBLE before the
// call, not whether the call succeeded.
BOOL ShowWindow(HWND window, int command) {
  State& state = GetState();
  bool wasVisible, child;
  DWORD style;
  RECT normal;
  RECT work;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    wasVisible = w->style & WS_VISIBLE;
    child = w->style & WS_CHILD;
    style = w->style;
    normal = w->normalRect;
    // A window maximises on the monitor that holds most of it.
    const RECT screen = (w->style & WS_MINIMIZE) ? w->normalRect : ScreenRectLocked(state, *w);
    // The primary work area is the fallback for a window that touches no monitor. Otherwise the
    // largest overlap wins: 200 x 100 on one monitor and 600 x 100 on another compare as 20000
    // against 60000, so the second is taken. On a tie the earlier monitor stays.
    work = PrimaryWork(state);
    long long best = 0;
    for (const Monitor& m : state.monitors) {
      RECT overlap;
      if (!RectIntersect(overlap, screen, m.rect)) continue;
      const long long area = static_cast<long long>(RectWidth(overlap)) * RectHeight(overlap);
      if (area > best) {
        best = area;
        work = m.work;
      }
    }
  }
  UINT swp = 0;
  bool show = true;
  enum { kKeep, kNormal, kMin, kMax } target = kKeep;
  switch (command) {
    case SW_HIDE:
      // Hiding a hidden window ends here, with no messages and no change of activation.
      if (!wasVisible) return FALSE;
      show = false;
      swp = SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER;
      break;
    case SW_SHOWMINNOACTIVE:
    case SW_MINIMIZE:
    case SW_FORCEMINIMIZE:
      swp = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
      target = kMin;
      break;
    // Unlike the three commands above, this one leaves out SWP_NOACTIVATE and SWP_NOZORDER, so the
    // minimised window may come to the top and be activated.
    case SW_SHOWMINIMIZED:
      swp = SWP_SHOWWINDOW;
      target = kMin;
      break;
    case SW_SHOWMAXIMIZED:
      swp = SWP_SHOWWINDOW;
      target = kMax;
      break;
    case SW_SHOWNA: swp = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER; break;
    case SW_SHOW: swp = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE; break;
    case SW_SHOWNOACTIVATE:
      swp = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER;
      target = kNormal;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      swp = SWP_SHOWWINDOW;
      target = kNormal;
      break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  // Child windows are neither activated nor moved in the z-order by a show command.
  if (child) swp |= SWP_NOACTIVATE | SWP_NOZORDER;
  const int current = (style & WS_MINIMIZE) ? kMin : (style & WS_MAXIMIZE) ? kMax : kNormal;
  RECT rect{};
  if (target != kKeep && target != current) {
    swp |= SWP_STATECHANGED | SWP_FRAMECHANGED;
    // A change of state brings a new rectangle with it, so position and size have to take effect.
    swp &= ~static_cast<UINT>(SWP_NOSIZE | SWP_NOMOVE);
    // A minimised window is parked far off the screen in a 160 x 28 rectangle, which is why the
    // monitor search above uses the normal rectangle for it.
    if (target == kMin)
      rect = RECT{-32000, -32000, -32000 + 160, -32000 + 28};
    else if (target == kMax)
      rect = work;
    else
      rect = normal;
    // The bits must change before SetWindowPos runs. With the old bits, a normal window being
    // minimised would have its parked rectangle saved as its normal one, and restoring it would
    // leave it off the screen.
    std::lock_guard lock(state.mutex);
    if (auto w = FindWindowLocked(state, window)) {
      w->style &= ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
      if (target == kMin) w->style |= WS_MINIMIZE;
      if (target == kMax) w->style |= WS_MAXIMIZE;
    }
  } else if (target != kKeep) {
    // Already in the wanted state: the rectangle stays empty, and these flags make SetWindowPos
    // ignore it.
    swp |= SWP_NOSIZE | SWP_NOMOVE;
  }
  if (show != wasVisible) SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  // The WM_SHOWWINDOW handler may have destroyed the window.
  if (!IsWindow(window)) return wasVisible;
  SetWindowPos(window, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, swp);
  if (!IsWindow(window)) return wasVisible;
  {
    // Minimised and hidden windows give up activation and focus.
    bool active = false, focusInside = false;
    HWND parent = nullptr;
    {
      std::lock_guard lock(state.mutex);
      auto queue = CurrentQueueLocked(state);
      auto w = FindWindowLocked(state, window);
      // Activation is handed on only for commands that put the window away without activating it.
      // When SetWindowPos has already passed it on for a hidden window, queue->active names
      // another window and this does nothing more.
      active = queue->active == window && w && (!(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE)) &&
               (command == SW_HIDE || command == SW_MINIMIZE || command == SW_FORCEMINIMIZE ||
                command == SW_SHOWMINNOACTIVE);
      // Hiding also takes the focus away from any window inside the hidden tree. It goes to the
      // parent, or to no window when there is none.
      focusInside = command == SW_HIDE && queue->focus && IsInTreeLocked(state, window, queue->focus);
      if (w) parent = w->parent;
    }
    if (active) ActivateOther(window);
    if (focusInside && IsWindow(window)) SetFocus(parent);
  }
  bool needSizeMove = false;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    // A size and move notice still owed to the window goes out on a show and stays pending on a
    // hide. It is read under the lock and sent after it.
    needSizeMove = w && w->needSizeMove && show;
  }
  if (needSizeMove) SendSizeMove(window);
  return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  return w && IsVisibleLocked(state, *w);
}

BOOL IsIconic(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  return w && (w->style & WS_MINIMIZE);
}

BOOL IsZoomed(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  return w && (w->style & WS_MAXIMIZE);
}

// Returns whether the window was disabled before, so FALSE can mean either an enabled window or an
// unknown one.
BOOL EnableWindow(HWND window, BOOL enable) {
  State& state = GetState();
  bool wasDisabled;
  bool loseFocus = false;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    wasDisabled = w->style & WS_DISABLED;
    // Nothing changes and no WM_ENABLE is sent when the window is already in the wanted state:
    // enabling an enabled window compares false with !TRUE and returns FALSE.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    } else {
      w->style |= WS_DISABLED;
      auto queue = QueueOfLocked(state, w->threadId);
      // SetFocus works on the calling thread's queue, so the focus is dropped from here only when
      // that thread owns the window.
      loseFocus =
          queue && queue->focus && IsInTreeLocked(state, window, queue->focus) && w->threadId == GetCurrentThreadId();
    }
  }
  if (loseFocus) SetFocus(nullptr);
  SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  // Looks at the window's own bit only; a disabled parent does not count.
  return w && !(w->style & WS_DISABLED);
}

// Without SWP_NOACTIVATE this also activates a visible top-level window of the calling thread.
BOOL BringWindowToTop(HWND window) { return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

HWND GetForegroundWindow() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // The stored handle may outlive its window, so a stale one is answered as null.
  return FindWindowLocked(state, state.foreground) ? state.foreground : nullptr;
}

BOOL SetForegroundWindow(HWND window) {
  State& state = GetState();
  DWORD thread;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    // A child cannot be the foreground window; its root takes its place from here on, including in
    // the activation below.
    window = RootLocked(state, window);
    thread = w->threadId;
    if (thread != GetCurrentThreadId()) {
      // Another thread's window: it becomes that thread's active window
      // without messages from here; its own thread sees the change.
      state.foreground = window;
      if (auto queue = QueueOfLocked(state, thread)) queue->active = window;
      PlaceLocked(state, *FindWindowLocked(state, window), HWND_TOP);
      return TRUE;
    }
  }
  ActivateWindow(window, WA_ACTIVE);
  return TRUE;
}

HWND GetActiveWindow() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto queue = CurrentQueueLocked(state);
  return queue->active;
}

HWND SetActiveWindow(HWND window) {
  // Null is let through on purpose and means that no window is to be active.
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return ActivateWindow(window, WA_ACTIVE);
}

BOOL KestrinSystemActivate(HWND window) {
  State& state = GetState();
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    // A window can be activated this way only from its own thread.
    if (w->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  ActivateWindow(window, WA_ACTIVE);
  return TRUE;
}

void KestrinSystemDeactivate() { ActivateWindow(nullptr, WA_INACTIVE); }

HWND GetFocus() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return CurrentQueueLocked(state)->focus;
}

// Returns the window that had the focus before; null means none or a failure, and failures here
// for a foreign or unknown window set the last error. The window's root is activated first, then
// the focus is stored, then both windows are told.
HWND SetFocus(HWND window) {
  State& state = GetState();
  HWND root = nullptr;
  bool needActivate = false;
  {
    std::lock_guard lock(state.mutex);
    auto queue = CurrentQueueLocked(state);
    if (window) {
      auto w = FindWindowLocked(state, window);
      if (!w || w->threadId != queue->threadId) {
        SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      root = RootLocked(state, window);
      needActivate = queue->active != root;
    }
  }
  // Activation runs handlers that may move the focus or destroy the window, so the queue and the
  // window are read afresh afterwards.
  if (needActivate) ActivateWindow(root, WA_ACTIVE);
  HWND old;
  {
    std::lock_guard lock(state.mutex);
    auto queue = CurrentQueueLocked(state);
    if (window && !FindWindowLocked(state, window)) return nullptr;
    old = queue->focus;
    // Covers an activation that has already put the focus here: no messages are sent twice.
    if (old == window) return old;
    // Stored before the messages go out, so a WM_KILLFOCUS handler that calls GetFocus sees the
    // new window.
    queue->focus = window;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  // If the WM_KILLFOCUS handler moved the focus elsewhere, this window no longer has it and gets
  // no WM_SETFOCUS.
  if (window && GetFocus() == window) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetCapture() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return FindWindowLocked(state, state.capture) ? state.capture : nullptr;
}

HWND SetCapture(HWND window) {
  State& state = GetState();
  HWND old;
  {
    std::lock_guard lock(state.mutex);
    if (!FindWindowOrFailLocked(state, window)) return nullptr;
    old = state.capture;
    // There is one capture in the shared state, not one per thread, so a new capture replaces that
    // of any other thread.
    state.capture = window;
  }
  KestrinBackendCaptureChanged(window);
  // Capturing the same window again sends it no message.
  if (old && old != window && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL ReleaseCapture() {
  State& state = GetState();
  HWND old;
  {
    std::lock_guard lock(state.mutex);
    old = state.capture;
    state.capture = nullptr;
  }
  // The backend is told even when no window held the capture, and the call succeeds in that case
  // too.
  KestrinBackendCaptureChanged(nullptr);
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WindowFromPoint(POINT point) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  return WindowAtLocked(state, point);
}

// The point is in the parent's client coordinates. Outside the client area the answer is null;
// inside it, the topmost child under the point, hidden ones included, or the parent itself.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  RECT client{};
  if (!GetClientRect(parent, &client)) return nullptr;
  if (point.x < client.left || point.y < client.top || point.x >= client.right || point.y >= client.bottom)
    return nullptr;
  // Children are kept top first.
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(child, &r);
    // A RECT is laid out as two points, so its corners can be mapped from the screen in one call.
    MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&r), 2);
    if (point.x >= r.left && point.y >= r.top && point.x < r.right && point.y < r.bottom) return child;
  }
  return parent;
}

// The caller holds the lock. The first match in topLevels wins, so the order of that list decides
// between overlapping windows.
HWND kestrin::user::WindowAtLocked(State& state, POINT point) {
  for (HWND h : state.topLevels) {
    auto w = FindWindowLocked(state, h);
    if (!w || w->messageOnly || !(w->style & WS_VISIBLE) || (w->exStyle & WS_EX_TRANSPARENT)) continue;
    if (!RectContains(w->rect, point)) continue;
    // The client rectangle is relative to the window's corner: with the window at x = 100 and its
    // client area 8 further in, a point at 150 becomes 42.
    const POINT inner{point.x - w->rect.left - w->client.left, point.y - w->rect.top - w->client.top};
    if (!RectContains(ClientRectOf(*w), inner)) return w->handle;  // over its frame
    return DeepestAt(state, *w, inner);
  }
  return nullptr;
}

// ------------------------------------------------------------- placement

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
  if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return FALSE;
  placement->flags = 0;
  placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                  : SW_SHOWNORMAL;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  // Outside the normal state the current rectangle is the parked or maximised one, so the saved
  // one is reported instead.
  placement->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement) {
  if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& state = GetState();
  bool restored;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    // Saved before ShowWindow runs, which takes its target from here when it restores the window.
    // A minimised or maximised window is therefore not moved now but lands here once restored.
    w->normalRect = placement->rcNormalPosition;
    restored = !(w->style & (WS_MINIMIZE | WS_MAXIMIZE));
  }
  const RECT& r = placement->rcNormalPosition;
  if (restored)
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // Only a hide request for a window that is already not visible is skipped.
  if (placement->showCmd != SW_HIDE || IsWindowVisible(window)) ShowWindow(window, int(placement->showCmd));
  // Handlers run by the calls above may have destroyed the window.
  return IsWindow(window);
}
