// Invalid regions, painting and the update of windows.
#include <algorithm>
#include <cstring>

#include "platform/WinUserBackend.h"
#include "platform/WinUserState.h"
#include "platform/x11/X11Menu.h"

using namespace kestrin::user;

// --------------------------------------------------------------- painting

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  if (!window) {
    for (HWND h : state.topLevels)
      if (auto w = FindWindowLocked(state, h)) InvalidateLocked(state, *w, nullptr, erase);
    return TRUE;
  }
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return FALSE;
  InvalidateLocked(state, *w, rect, erase);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return FALSE;
  if (!w->hasUpdate) return TRUE;
  // With a bounding rectangle, only a rectangle that covers it all, or a
  // band across its full width or height, can take something away.
  if (!rect || (rect->left <= w->update.left && rect->right >= w->update.right && rect->top <= w->update.top &&
                rect->bottom >= w->update.bottom)) {
    w->hasUpdate = false;
    w->erasePending = false;
    return TRUE;
  }
  RECT& u = w->update;
  if (rect->left <= u.left && rect->right >= u.right) {
    if (rect->top <= u.top && rect->bottom > u.top)
      u.top = rect->bottom;
    else if (rect->bottom >= u.bottom && rect->top < u.bottom)
      u.bottom = rect->top;
  } else if (rect->top <= u.top && rect->bottom >= u.bottom) {
    if (rect->left <= u.left && rect->right > u.left)
      u.left = rect->right;
    else if (rect->right >= u.right && rect->left < u.right)
      u.right = rect->left;
  }
  if (RectEmpty(u)) w->hasUpdate = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return FALSE;
  if (rect) *rect = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
  return w->hasUpdate ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) {
  bool needs;
  std::vector<HWND> children;
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    needs = w->hasUpdate && IsVisibleLocked(state, *w);
    if (needs) w->paintBegun = false;
    children = w->children;
  }
  if (needs) {
    SendMessageW(window, WM_PAINT, 0, 0);
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    if (auto w = FindWindowLocked(state, window); w && !w->paintBegun) {
      w->hasUpdate = false;
      w->erasePending = false;
    }
  }
  for (HWND child : children)
    if (IsWindow(child)) UpdateWindow(child);
  return TRUE;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  State& state = GetState();
  bool erase;
  bool menuBand;
  bool framed;
  RECT area;
  KestrinPaintHooks hooks;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    if (!w || !paint) {
      SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    erase = w->erasePending;
    menuBand = w->menu && !(w->style & WS_CHILD);
    framed = (w->style & WS_CHILD) && ((w->style & WS_BORDER) || (w->exStyle & WS_EX_CLIENTEDGE));
    area = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    w->hasUpdate = false;
    w->erasePending = false;
    w->paintBegun = true;
    hooks = state.paintHooks;
  }
  // The store may be new (a resize): the menu bar band is drawn again.
  if (menuBand && KestrinWindowBackendInUse()) kestrin::x11::X11PaintMenuBar(window);
  // A framed child's band is painted with its client area, as an
  // invalidated frame would be: left alone it shows the store's black.
  if (framed) SendMessageW(window, WM_NCPAINT, 1, 0);
  *paint = PAINTSTRUCT{};
  paint->rcPaint = area;
  paint->hdc = hooks.beginPaint ? hooks.beginPaint(window, &area) : nullptr;
  paint->fErase = FALSE;
  if (erase)
    paint->fErase = SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
  return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  KestrinPaintHooks hooks;
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    hooks = state.paintHooks;
  }
  if (paint && hooks.endPaint) hooks.endPaint(window, paint->hdc);
  return TRUE;
}

void KestrinSetPaintHooks(const KestrinPaintHooks* hooks) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.paintHooks = hooks ? *hooks : KestrinPaintHooks{KestrinBeginWindowPaint, KestrinEndWindowPaint};
}
