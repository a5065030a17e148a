// Non-client areas and hit testing, class longs, and the region forms of
// the update-area calls.
#include <algorithm>
#include <cstring>

#include "platform/WinUserState.h"

using namespace kestrin::user;

namespace {

struct Frame {
  int x = 0;
  int y = 0;
};

Frame FrameOf(DWORD style, DWORD exStyle) {
  if (style & WS_THICKFRAME) return Frame{FrameMetric(SM_CXFRAME), FrameMetric(SM_CYFRAME)};
  if ((exStyle & WS_EX_DLGMODALFRAME) || (style & WS_DLGFRAME))
    return Frame{FrameMetric(SM_CXDLGFRAME), FrameMetric(SM_CYDLGFRAME)};
  if ((style & WS_BORDER) || !(style & (WS_CHILD | WS_POPUP)))
    return Frame{FrameMetric(SM_CXBORDER), FrameMetric(SM_CYBORDER)};
  return Frame{};
}

int CaptionOf(DWORD style, DWORD exStyle) {
  if ((style & WS_CAPTION) != WS_CAPTION) return 0;
  return FrameMetric((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

// Shrinks a rectangle, never past empty.
void Shrink(RECT& r, int left, int top, int right, int bottom) {
  r.left += left;
  r.top += top;
  r.right = std::max(r.left, r.right - right);
  r.bottom = std::max(r.top, r.bottom - bottom);
}

}  // namespace

int kestrin::user::FrameMetric(int index) {
  switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 22;
    case SM_CYSMCAPTION: return 18;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CYMENU: return 20;
    default: return 0;
  }
}

RECT kestrin::user::DefaultClientArea(DWORD style, DWORD exStyle, RECT r, bool hasMenu, const RECT* outsets) {
  if (style & WS_MINIMIZE) return RECT{r.left, r.top, r.left, r.top};
  if (outsets) {
    Shrink(r, outsets->left, outsets->top, outsets->right, outsets->bottom);
  } else {
    const Frame frame = FrameOf(style, exStyle);
    Shrink(r, frame.x, frame.y, frame.x, frame.y);
    Shrink(r, 0, CaptionOf(style, exStyle), 0, 0);
  }
  if (hasMenu && !(style & WS_CHILD)) Shrink(r, 0, FrameMetric(SM_CYMENU), 0, 0);
  if (exStyle & WS_EX_CLIENTEDGE) {
    const int ex = FrameMetric(SM_CXEDGE), ey = FrameMetric(SM_CYEDGE);
    Shrink(r, ex, ey, ex, ey);
  }
  if (style & WS_VSCROLL) Shrink(r, 0, 0, FrameMetric(SM_CXVSCROLL), 0);
  if (style & WS_HSCROLL) Shrink(r, 0, 0, 0, FrameMetric(SM_CYHSCROLL));
  return r;
}

LRESULT kestrin::user::DefaultHitTest(State& state, const Window& window, POINT p) {
  const RECT outer = ScreenRectLocked(state, window);
  if (!RectContains(outer, p)) return HTNOWHERE;
  const POINT origin = ClientOriginLocked(state, window);
  const RECT client = ClientRectOf(window);
  const RECT inner{origin.x, origin.y, origin.x + RectWidth(client), origin.y + RectHeight(client)};
  if (RectContains(inner, p)) return HTCLIENT;
  const Frame frame = FrameOf(window.style, window.exStyle);
  const bool left = p.x < outer.left + frame.x, right = p.x >= outer.right - frame.x;
  const bool top = p.y < outer.top + frame.y, bottom = p.y >= outer.bottom - frame.y;
  if (left || right || top || bottom) {
    if (!(window.style & WS_THICKFRAME)) return HTBORDER;
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    return left ? HTLEFT : HTRIGHT;
  }
  const int caption = CaptionOf(window.style, window.exStyle);
  if (p.y < outer.top + frame.y + caption) return HTCAPTION;
  if (window.hasMenu && !(window.style & WS_CHILD) && p.y < outer.top + frame.y + caption + FrameMetric(SM_CYMENU))
    return HTMENU;
  if ((window.style & WS_VSCROLL) && p.x >= inner.right && p.y < inner.bottom) return HTVSCROLL;
  if ((window.style & WS_HSCROLL) && p.y >= inner.bottom && p.x < inner.right) return HTHSCROLL;
  return HTBORDER;
}

void kestrin::user::RecalcClientArea(HWND handle) {
  State& state = GetState();
  RECT calc;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, handle);
    if (!w) return;
    calc = w->rect;
  }
  SendMessageW(handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc));
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, handle);
  if (!w) return;
  // A handler may answer anything: keep the client area inside the window.
  const int width = RectWidth(w->rect), height = RectHeight(w->rect);
  RECT c{calc.left - w->rect.left, calc.top - w->rect.top, calc.right - w->rect.left, calc.bottom - w->rect.top};
  c.left = std::clamp<LONG>(c.left, 0, width);
  c.top = std::clamp<LONG>(c.top, 0, height);
  c.right = std::clamp<LONG>(c.right, c.left, width);
  c.bottom = std::clamp<LONG>(c.bottom, c.top, height);
  w->client = c;
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL hasMenu, DWORD exStyle) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The frame is the same whatever the size; measure it on a large window.
  const RECT probe{0, 0, 10000, 10000};
  const RECT inner = DefaultClientArea(style & ~static_cast<DWORD>(WS_MINIMIZE), exStyle, probe, hasMenu);
  rect->left -= inner.left;
  rect->top -= inner.top;
  rect->right += probe.right - inner.right;
  rect->bottom += probe.bottom - inner.bottom;
  return TRUE;
}

void DragAcceptFiles(HWND window, BOOL accept) {
  const LONG ex = GetWindowLongW(window, GWL_EXSTYLE);
  if (!IsWindow(window)) return;
  SetWindowLongW(window, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~static_cast<LONG>(WS_EX_ACCEPTFILES)));
}

// ------------------------------------------------------------ class longs

namespace {

bool ExtraIndex(const WindowClass& cls, int index) {
  return index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= cls.extra.size();
}

}  // namespace

ULONG_PTR GetClassLongPtrW(HWND window, int index) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return 0;
  WindowClass& cls = *w->cls;
  switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(cls.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(cls.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(cls.icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(cls.iconSmall);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(cls.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(cls.wndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(cls.clsExtra);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(cls.proc);
    case GCL_STYLE: return cls.style;
    case GCLP_MENUNAME: return 0;
    default: break;
  }
  if (!ExtraIndex(cls, index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  ULONG_PTR value;
  std::memcpy(&value, cls.extra.data() + index, sizeof(value));
  return value;
}

DWORD GetClassLongW(HWND window, int index) { return static_cast<DWORD>(GetClassLongPtrW(window, index)); }

ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return 0;
  WindowClass& cls = *w->cls;
  auto swap = [&](auto& field, auto next) {
    const ULONG_PTR old = (ULONG_PTR)(field);
    field = next;
    return old;
  };
  switch (index) {
    case GCLP_HBRBACKGROUND: return swap(cls.background, reinterpret_cast<HBRUSH>(value));
    case GCLP_HCURSOR: return swap(cls.cursor, reinterpret_cast<HCURSOR>(value));
    case GCLP_HICON: return swap(cls.icon, reinterpret_cast<HICON>(value));
    case GCLP_HICONSM: return swap(cls.iconSmall, reinterpret_cast<HICON>(value));
    case GCLP_HMODULE: return swap(cls.instance, reinterpret_cast<HINSTANCE>(value));
    case GCLP_WNDPROC: return swap(cls.proc, reinterpret_cast<WNDPROC>(value));
    case GCL_STYLE: return swap(cls.style, static_cast<UINT>(value));
    default: break;
  }
  if (!ExtraIndex(cls, index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  ULONG_PTR old;
  std::memcpy(&old, cls.extra.data() + index, sizeof(old));
  std::memcpy(cls.extra.data() + index, &value, sizeof(value));
  return old;
}

// ------------------------------------------------------ update regions

namespace {

// The bounds of a region argument; false for a region that is not one.
bool RegionBounds(HRGN region, RECT& bounds) { return GetRgnBox(region, &bounds) != ERROR; }

}  // namespace

BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase) {
  if (!region) return InvalidateRect(window, nullptr, erase);
  RECT bounds;
  if (!RegionBounds(region, bounds)) return FALSE;
  if (RectEmpty(bounds)) return IsWindow(window);
  return InvalidateRect(window, &bounds, erase);
}

BOOL ValidateRgn(HWND window, HRGN region) {
  if (!region) return ValidateRect(window, nullptr);
  RECT bounds;
  if (!RegionBounds(region, bounds)) return FALSE;
  return ValidateRect(window, &bounds);
}

int GetUpdateRgn(HWND window, HRGN region, BOOL erase) {
  RECT bounds;
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ERROR;
  }
  const BOOL any = GetUpdateRect(window, &bounds, erase);
  if (!SetRectRgn(region, any ? bounds.left : 0, any ? bounds.top : 0, any ? bounds.right : 0, any ? bounds.bottom : 0))
    return ERROR;
  return any ? SIMPLEREGION : NULLREGION;
}

BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags) {
  if (!window) {
    // The desktop: every top-level.
    std::vector<HWND> tops;
    {
      State& state = GetState();
      std::lock_guard lock(state.mutex);
      tops = state.topLevels;
    }
    for (HWND top : tops)
      if (IsWindow(top)) RedrawWindow(top, nullptr, nullptr, flags);
    return TRUE;
  }
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT area{};
  bool whole = !rect && !region;
  if (region) {
    if (!RegionBounds(region, area)) return FALSE;
  } else if (rect) {
    area = *rect;
  }
  const RECT* target = whole ? nullptr : &area;
  if (flags & RDW_INVALIDATE) {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    if (auto w = FindWindowLocked(state, window)) {
      // RDW_NOCHILDREN keeps the area to this window, RDW_ALLCHILDREN sends
      // it into clipped children too; otherwise WS_CLIPCHILDREN decides.
      const DWORD saved = w->style;
      if (flags & RDW_NOCHILDREN) w->style |= WS_CLIPCHILDREN;
      if (flags & RDW_ALLCHILDREN) w->style &= ~static_cast<DWORD>(WS_CLIPCHILDREN);
      InvalidateLocked(state, *w, target, (flags & RDW_ERASE) != 0);
      w->style = saved;
    }
  } else if (flags & RDW_VALIDATE) {
    ValidateRect(window, target);
  }
  if (flags & RDW_UPDATENOW) {
    if (flags & RDW_NOCHILDREN) {
      // UpdateWindow would go on into the children.
      bool needs = false;
      {
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        auto w = FindWindowLocked(state, window);
        needs = w && w->hasUpdate && IsVisibleLocked(state, *w);
        if (needs) w->paintBegun = false;
      }
      if (needs) {
        SendMessageW(window, WM_PAINT, 0, 0);
        State& state = GetState();
        std::lock_guard lock(state.mutex);
        if (auto w = FindWindowLocked(state, window); w && !w->paintBegun) w->hasUpdate = w->erasePending = false;
      }
    } else {
      UpdateWindow(window);
    }
  }
  return TRUE;
}
