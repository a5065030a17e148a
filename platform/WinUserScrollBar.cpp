// The "SCROLLBAR" class: a bar with two arrows, a trough and a thumb whose
// length shows the page's share of the range. It reports and never moves
// itself; the parent sets the position it answers with. Held arrows and
// trough halves repeat on a timer, first after kFirstDelay, then every
// kRepeatDelay, while the pointer stays on the part that was pressed.
#include <algorithm>
#include <cstdint>

#include "platform/detail/Controls.h"

namespace kestrin::controls {

// Named apart: unity builds join the control files.
namespace scrollbar {
namespace {

constexpr UINT_PTR kRepeatTimer = 1;
constexpr UINT kFirstDelay = 250;
constexpr UINT kRepeatDelay = 50;
constexpr int kShortestThumb = 8;

enum Part { kNone, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

struct ScrollData {
  int minimum = 0;
  int maximum = 100;
  UINT page = 0;
  int position = 0;
  int trackPosition = 0;
  bool greyed = false;    // SIF_DISABLENOSCROLL over a range with no reach
  bool tracking = false;  // the mouse is held on the bar
  bool dragging = false;  // the thumb follows the mouse (until SB_THUMBPOSITION is out)
  Part pressed = kNone;
  int grabOffset = 0;  // the pointer's distance from the thumb's start
  POINT last{};        // the latest pointer position, client coordinates
};

// The last position the thumb can take: the page's far end reaches nMax.
std::int64_t Reach(const ScrollData& data) {
  return static_cast<std::int64_t>(data.maximum) - std::max<std::int64_t>(static_cast<std::int64_t>(data.page) - 1, 0);
}

bool CanScroll(const ScrollData& data) { return Reach(data) > data.minimum; }

void Normalise(ScrollData& data) {
  data.maximum = std::max(data.maximum, data.minimum);
  const std::int64_t span = static_cast<std::int64_t>(data.maximum) - data.minimum + 1;
  data.page = static_cast<UINT>(std::min<std::int64_t>(data.page, span));
  data.position = static_cast<int>(std::clamp<std::int64_t>(data.position, data.minimum, Reach(data)));
  data.trackPosition = static_cast<int>(std::clamp<std::int64_t>(data.trackPosition, data.minimum, Reach(data)));
}

bool IsVertical(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & SBS_VERT) != 0; }

// The bar laid out along its length: arrows, trough and thumb as offsets.
struct Layout {
  bool vertical = false;
  RECT client{};
  int length = 0;
  int arrow = 0;
  int trackStart = 0;
  int trackEnd = 0;
  int thumbStart = 0;
  int thumbLength = 0;  // 0: no thumb
};

Layout LayoutOf(HWND window, const ScrollData& data) {
  Layout l;
  l.vertical = IsVertical(window);
  GetClientRect(window, &l.client);
  const int width = l.client.right - l.client.left, height = l.client.bottom - l.client.top;
  l.length = l.vertical ? height : width;
  const int thickness = l.vertical ? width : height;
  l.arrow = std::max(0, std::min(thickness, l.length / 2));
  l.trackStart = l.arrow;
  l.trackEnd = l.length - l.arrow;
  const int track = l.trackEnd - l.trackStart;
  if (!CanScroll(data) || data.greyed || track <= 0) return l;
  const std::int64_t span = static_cast<std::int64_t>(data.maximum) - data.minimum + 1;
  int thumb = data.page ? static_cast<int>(track * static_cast<std::int64_t>(data.page) / span) : thickness;
  thumb = std::max(thumb, kShortestThumb);
  if (thumb > track) return l;
  const int shown = data.dragging ? data.trackPosition : data.position;
  const std::int64_t reach = Reach(data) - data.minimum;
  const double share =
      static_cast<double>(static_cast<std::int64_t>(shown) - data.minimum) / static_cast<double>(reach);
  l.thumbLength = thumb;
  l.thumbStart = l.trackStart + static_cast<int>((track - thumb) * std::clamp(share, 0.0, 1.0) + 0.5);
  return l;
}

int Along(const Layout& l, POINT p) { return l.vertical ? p.y : p.x; }

Part HitTest(const Layout& l, POINT p) {
  if (p.x < l.client.left || p.x >= l.client.right || p.y < l.client.top || p.y >= l.client.bottom) return kNone;
  const int at = Along(l, p);
  if (at < l.trackStart) return kLineUp;
  if (at >= l.trackEnd) return kLineDown;
  if (l.thumbLength == 0) return kNone;
  if (at < l.thumbStart) return kPageUp;
  if (at >= l.thumbStart + l.thumbLength) return kPageDown;
  return kThumb;
}

RECT Span(const Layout& l, int from, int to) {
  return l.vertical ? RECT{l.client.left, l.client.top + from, l.client.right, l.client.top + to}
                    : RECT{l.client.left + from, l.client.top, l.client.left + to, l.client.bottom};
}

// The position whose thumb starts `offset` pixels into the trough.
int PositionAt(const Layout& l, const ScrollData& data, int offset) {
  const int travel = l.trackEnd - l.trackStart - l.thumbLength;
  if (travel <= 0) return data.minimum;
  const double reach = static_cast<double>(Reach(data) - data.minimum);
  const double at = data.minimum + std::clamp(offset, 0, travel) * reach / travel;
  return static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(at + 0.5), data.minimum, Reach(data)));
}

void Notify(HWND window, WORD code, int position) {
  HWND parent = GetParent(window);
  if (!parent) return;
  const WORD high = code == SB_THUMBTRACK || code == SB_THUMBPOSITION ? static_cast<WORD>(position) : 0;
  SendMessageW(parent, IsVertical(window) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, high),
               reinterpret_cast<LPARAM>(window));
}

WORD CodeOf(Part part) {
  switch (part) {
    case kLineUp: return SB_LINEUP;
    case kPageUp: return SB_PAGEUP;
    case kPageDown: return SB_PAGEDOWN;
    default: return SB_LINEDOWN;
  }
}

bool Live(HWND window, const ScrollData& data) { return IsWindowEnabled(window) && !data.greyed && CanScroll(data); }

void DrawArrow(HDC dc, const RECT& r, bool vertical, bool first, bool pushed, bool live) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  FillSysColor(dc, r, COLOR_BTNFACE);
  DrawButtonEdge(dc, r, pushed);
  const int shift = pushed ? 1 : 0;
  const int cx = (r.left + r.right) / 2 + shift, cy = (r.top + r.bottom) / 2 + shift;
  const int ink = live ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  for (int i = 0; i < 4; ++i) {
    const int reach = first ? i : 3 - i;
    const RECT row = vertical ? RECT{cx - reach, cy - 2 + i, cx + reach + 1, cy - 1 + i}
                              : RECT{cx - 2 + i, cy - reach, cx - 1 + i, cy + reach + 1};
    FillSysColor(dc, row, ink);
  }
}

void Paint(HWND window, const ScrollData& data) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  const Layout l = LayoutOf(window, data);
  const bool live = Live(window, data);
  // A held part looks pressed only while the pointer is on it.
  const Part shownPressed = data.tracking && HitTest(l, data.last) == data.pressed ? data.pressed : kNone;
  FillSysColor(dc, Span(l, l.trackStart, l.trackEnd), COLOR_SCROLLBAR);
  if (shownPressed == kPageUp) FillSysColor(dc, Span(l, l.trackStart, l.thumbStart), COLOR_3DDKSHADOW);
  if (shownPressed == kPageDown) FillSysColor(dc, Span(l, l.thumbStart + l.thumbLength, l.trackEnd), COLOR_3DDKSHADOW);
  DrawArrow(dc, Span(l, 0, l.arrow), l.vertical, true, shownPressed == kLineUp, live);
  DrawArrow(dc, Span(l, l.trackEnd, l.length), l.vertical, false, shownPressed == kLineDown, live);
  if (l.thumbLength > 0) {
    const RECT thumb = Span(l, l.thumbStart, l.thumbStart + l.thumbLength);
    FillSysColor(dc, thumb, COLOR_BTNFACE);
    DrawButtonEdge(dc, thumb, false);
  }
  EndPaint(window, &paint);
}

// Ends a press: the capture goes, a drag reports where the thumb was let
// go, and SB_ENDSCROLL closes every interaction, a lost capture included.
void Finish(HWND window, ScrollData& data) {
  if (!data.tracking) return;
  data.tracking = false;
  data.pressed = kNone;
  KillTimer(window, kRepeatTimer);
  if (GetCapture() == window) ReleaseCapture();
  InvalidateRect(window, nullptr, FALSE);
  if (data.dragging) {
    Notify(window, SB_THUMBPOSITION, data.trackPosition);
    if (!IsWindow(window)) return;
    data.dragging = false;
    data.trackPosition = data.position;
    InvalidateRect(window, nullptr, FALSE);
  }
  Notify(window, SB_ENDSCROLL, 0);
}

void Press(HWND window, ScrollData& data, POINT at) {
  if (data.tracking || !Live(window, data)) return;
  const Layout l = LayoutOf(window, data);
  const Part part = HitTest(l, at);
  if (part == kNone) return;
  data.tracking = true;
  data.pressed = part;
  data.last = at;
  SetCapture(window);
  InvalidateRect(window, nullptr, FALSE);
  if (part == kThumb) {
    data.dragging = true;
    data.trackPosition = data.position;
    data.grabOffset = Along(l, at) - l.thumbStart;
    return;
  }
  SetTimer(window, kRepeatTimer, kFirstDelay, nullptr);
  Notify(window, CodeOf(part), 0);
}

void Move(HWND window, ScrollData& data, POINT at) {
  if (!data.tracking) return;
  const Layout before = LayoutOf(window, data);
  const bool wasOn = HitTest(before, data.last) == data.pressed;
  data.last = at;
  if (!data.dragging) {
    if (wasOn != (HitTest(before, at) == data.pressed)) InvalidateRect(window, nullptr, FALSE);
    return;
  }
  const int next = PositionAt(before, data, Along(before, at) - data.grabOffset - before.trackStart);
  if (next == data.trackPosition) return;
  data.trackPosition = next;
  InvalidateRect(window, nullptr, FALSE);
  Notify(window, SB_THUMBTRACK, next);
}

void Repeat(HWND window, ScrollData& data) {
  if (!data.tracking || data.dragging) {
    KillTimer(window, kRepeatTimer);
    return;
  }
  SetTimer(window, kRepeatTimer, kRepeatDelay, nullptr);
  // A trough press stops once the thumb has come under the pointer.
  if (HitTest(LayoutOf(window, data), data.last) == data.pressed) Notify(window, CodeOf(data.pressed), 0);
}

int KeyCode(WPARAM key) {
  switch (key) {
    case VK_UP:
    case VK_LEFT: return SB_LINEUP;
    case VK_DOWN:
    case VK_RIGHT: return SB_LINEDOWN;
    case VK_PRIOR: return SB_PAGEUP;
    case VK_NEXT: return SB_PAGEDOWN;
    case VK_HOME: return SB_TOP;
    case VK_END: return SB_BOTTOM;
    default: return -1;
  }
}

int SetInfo(HWND window, ScrollData& data, const SCROLLINFO& info, BOOL redraw) {
  if (info.fMask & SIF_RANGE) {
    data.minimum = info.nMin;
    data.maximum = info.nMax;
  }
  if (info.fMask & SIF_PAGE) data.page = info.nPage;
  if (info.fMask & SIF_POS) data.position = info.nPos;
  Normalise(data);
  if (info.fMask & (SIF_RANGE | SIF_PAGE)) data.greyed = (info.fMask & SIF_DISABLENOSCROLL) && !CanScroll(data);
  if (!data.dragging) data.trackPosition = data.position;
  if (redraw) InvalidateRect(window, nullptr, FALSE);
  return data.position;
}

BOOL GetInfo(const ScrollData& data, SCROLLINFO& info) {
  if (!(info.fMask & SIF_ALL)) return FALSE;
  if (info.fMask & SIF_RANGE) {
    info.nMin = data.minimum;
    info.nMax = data.maximum;
  }
  if (info.fMask & SIF_PAGE) info.nPage = data.page;
  if (info.fMask & SIF_POS) info.nPos = data.position;
  if (info.fMask & SIF_TRACKPOS) info.nTrackPos = data.dragging ? data.trackPosition : data.position;
  return TRUE;
}

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* data = DataOf<ScrollData>(window);
  if (!data && message != WM_NCCREATE) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(new ScrollData));
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_NCDESTROY:
      SetWindowLongPtrW(window, 0, 0);
      delete data;
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_PAINT: Paint(window, *data); return 0;
    case WM_SIZE: InvalidateRect(window, nullptr, FALSE); return 0;
    case WM_ENABLE:
      if (!wParam) Finish(window, *data);
      if (IsWindow(window)) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: Press(window, *data, PointOf(lParam)); return 0;
    case WM_MOUSEMOVE: Move(window, *data, PointOf(lParam)); return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE: Finish(window, *data); return 0;
    case WM_TIMER:
      if (wParam == kRepeatTimer) Repeat(window, *data);
      return 0;
    case WM_KEYDOWN: {
      const int code = KeyCode(wParam);
      if (code >= 0 && Live(window, *data)) Notify(window, static_cast<WORD>(code), 0);
      return 0;
    }
    case WM_KEYUP:
      if (KeyCode(wParam) >= 0 && Live(window, *data)) Notify(window, SB_ENDSCROLL, 0);
      return 0;
    case SBM_SETSCROLLINFO: {
      const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
      return info ? SetInfo(window, *data, *info, static_cast<BOOL>(wParam)) : data->position;
    }
    case SBM_GETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
      return info ? GetInfo(*data, *info) : FALSE;
    }
    case SBM_SETPOS: {
      const int previous = data->position;
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(wParam), 0};
      SetInfo(window, *data, info, static_cast<BOOL>(lParam));
      return previous;
    }
    case SBM_GETPOS: return data->position;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace scrollbar

LRESULT ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return scrollbar::Proc(window, message, wParam, lParam);
}

namespace {

// The window behind a bar request, or null with the reason set.
HWND ControlBar(HWND window, int bar) {
  if (bar != SB_CTL) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!IsWindow(window) || GetClassLongPtrW(window, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&ScrollBarProc)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return window;
}

bool ValidRecord(const SCROLLINFO* info) {
  if (info && info->cbSize == sizeof(SCROLLINFO)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace

}  // namespace kestrin::controls

using kestrin::controls::ControlBar;
using kestrin::controls::ValidRecord;

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!ValidRecord(info) || !ControlBar(window, bar)) return 0;
  return static_cast<int>(
      SendMessageW(window, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw != 0), reinterpret_cast<LPARAM>(info)));
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
  if (!ValidRecord(info) || !ControlBar(window, bar)) return FALSE;
  return static_cast<BOOL>(SendMessageW(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
}

int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
  if (!ControlBar(window, bar)) return 0;
  return static_cast<int>(SendMessageW(window, SBM_SETPOS, static_cast<WPARAM>(position), redraw != 0));
}

int GetScrollPos(HWND window, int bar) {
  if (!ControlBar(window, bar)) return 0;
  return static_cast<int>(SendMessageW(window, SBM_GETPOS, 0, 0));
}
