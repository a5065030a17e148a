// The default window procedure and CallWindowProcW.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/WinUserBackend.h"
#include "platform/detail/Controls.h"
#include "platform/WinUserState.h"
#include "platform/x11/X11Menu.h"

using namespace kestrin::user;

// -------------------------------------------------------- default handling

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam) : 0;
}

namespace {

// Whether the thread's last key down was a lone Alt, which its release uses up.
bool TakeAltAlone() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto queue = CurrentQueueLocked(state);
  return queue && std::exchange(queue->altAlone, false);
}

// The top-level whose menu bar a key of `window` opens on a display; null
// headless or without a bar.
HWND MenuBarWindow(HWND window) {
  if (!KestrinWindowBackendInUse()) return nullptr;
  HWND root = GetAncestor(window, GA_ROOT);
  return root && GetMenu(root) ? root : nullptr;
}

void StoreText(HWND window, LPCWSTR text) {
  State& state = GetState();
  {
    std::lock_guard lock(state.mutex);
    if (auto w = FindWindowLocked(state, window)) w->text = text ? std::u16string(text) : std::u16string();
  }
  KestrinBackendTextChanged(window);
}

}  // namespace

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  State& state = GetState();
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) StoreText(window, create->lpszName);
      return TRUE;
    }
    case WM_SETTEXT: StoreText(window, reinterpret_cast<LPCWSTR>(lParam)); return TRUE;
    case WM_GETTEXT: {
      std::lock_guard lock(state.mutex);
      auto w = FindWindowLocked(state, window);
      return w ? CopyText(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam)) : 0;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(state.mutex);
      auto w = FindWindowLocked(state, window);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH background = nullptr;
      {
        std::lock_guard lock(state.mutex);
        auto w = FindWindowLocked(state, window);
        if (w) background = w->cls->background;
      }
      if (background && wParam) {
        RECT client{};
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, background);
      }
      return background ? 1 : 0;
    }
    case WM_NCACTIVATE: return TRUE;
    case WM_NCPAINT: {
      // A child window's band between its edge and its client area: a
      // one-pixel frame for WS_BORDER, then the sunken edge of
      // WS_EX_CLIENTEDGE. Top-level frames are the window manager's.
      DWORD style = 0, exStyle = 0;
      {
        std::lock_guard lock(state.mutex);
        auto w = FindWindowLocked(state, window);
        if (!w) return 0;
        style = w->style;
        exStyle = w->exStyle;
      }
      if (!(style & WS_CHILD) || !((style & WS_BORDER) || (exStyle & WS_EX_CLIENTEDGE))) return 0;
      RECT outer{};
      GetWindowRect(window, &outer);
      RECT band{0, 0, outer.right - outer.left, outer.bottom - outer.top};
      HDC dc = GetWindowDC(window);
      if (!dc) return 0;
      if (style & WS_BORDER) {
        FrameRect(dc, &band, GetSysColorBrush(COLOR_WINDOWFRAME));
        band = RECT{band.left + 1, band.top + 1, band.right - 1, band.bottom - 1};
      }
      if (exStyle & WS_EX_CLIENTEDGE) kestrin::controls::DrawSunkenEdge(dc, band);
      ReleaseDC(window, dc);
      return 0;
    }
    case WM_NCCALCSIZE: {
      // With wParam TRUE the first rectangle of NCCALCSIZE_PARAMS is the one.
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      RECT outsets;
      const RECT* frame = KestrinBackendFrameOutsets(window, outsets);
      std::lock_guard lock(state.mutex);
      if (auto w = FindWindowLocked(state, window)) *r = DefaultClientArea(w->style, w->exStyle, *r, w->hasMenu, frame);
      return 0;
    }
    case WM_NCHITTEST: {
      std::lock_guard lock(state.mutex);
      auto w = FindWindowLocked(state, window);
      return w ? DefaultHitTest(state, *w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) : HTNOWHERE;
    }
    case WM_SETCURSOR: {
      // A parent that sets the cursor wins over its child.
      HWND parent = nullptr;
      HCURSOR classCursor = nullptr;
      {
        std::lock_guard lock(state.mutex);
        auto w = FindWindowLocked(state, window);
        if (!w) return FALSE;
        if (w->style & WS_CHILD) parent = w->parent;
        classCursor = w->cls->cursor;
      }
      if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      const auto hit = static_cast<SHORT>(LOWORD(lParam));
      LPCWSTR shape = IDC_ARROW;
      switch (hit) {
        case HTCLIENT:
          if (classCursor) SetCursor(classCursor);
          return FALSE;
        case HTLEFT:
        case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP:
        case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
        default: break;
      }
      if (hit != HTERROR && hit != HTNOWHERE) SetCursor(LoadCursorW(nullptr, shape));
      // A press on a disabled window is refused audibly.
      const UINT pressed = HIWORD(lParam);
      if (hit == HTERROR && (pressed == WM_LBUTTONDOWN || pressed == WM_RBUTTONDOWN || pressed == WM_MBUTTONDOWN ||
                             pressed == WM_XBUTTONDOWN))
        MessageBeep(MB_OK);
      return FALSE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(window)) SetFocus(window);
      return 0;
    case WM_MOUSEACTIVATE: {
      HWND parent = nullptr;
      {
        std::lock_guard lock(state.mutex);
        auto w = FindWindowLocked(state, window);
        if (w && (w->style & WS_CHILD)) parent = w->parent;
      }
      if (parent) {
        const LRESULT answer = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (answer) return answer;
      }
      return MA_ACTIVATE;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      HWND parent = nullptr;
      {
        std::lock_guard lock(state.mutex);
        auto w = FindWindowLocked(state, window);
        if (w && (w->style & WS_CHILD)) parent = w->parent;
      }
      return parent ? SendMessageW(parent, message, wParam, lParam) : 0;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      RECT rect;
      DWORD style;
      {
        std::lock_guard lock(state.mutex);
        auto w = FindWindowLocked(state, window);
        if (!w || !pos) return 0;
        w->needSizeMove = false;
        rect = ClientInParent(*w);
        style = w->style;
      }
      if (!(pos->flags & SWP_NOCLIENTMOVE)) SendMessageW(window, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
      if (!(pos->flags & SWP_NOCLIENTSIZE) || (pos->flags & SWP_STATECHANGED)) {
        SendMessageW(window, WM_SIZE, SizeKind(style), MAKELPARAM(RectWidth(rect), RectHeight(rect)));
      }
      return 0;
    }
    case WM_NCLBUTTONDOWN:
      if (wParam == HTMENU) SendMessageW(window, WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MOUSEMENU:
          // A disabled window (the owner of a modal dialog) opens no menu.
          if (KestrinWindowBackendInUse() && IsWindowEnabled(window))
            kestrin::x11::X11TrackMenuBar(window, true, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, 0);
          break;
        case SC_KEYMENU:
          if (KestrinWindowBackendInUse() && IsWindowEnabled(window))
            kestrin::x11::X11TrackMenuBar(window, false, POINT{0, 0}, static_cast<WCHAR>(lParam));
          break;
        case SC_CLOSE: SendMessageW(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(window, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_SYSKEYUP:
      // Alt pressed and released with no other key opens the menu bar.
      if ((wParam == VK_MENU || wParam == VK_LMENU || wParam == VK_RMENU) && TakeAltAlone()) {
        if (HWND root = MenuBarWindow(window)) SendMessageW(root, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSCHAR:
      if (HWND root = MenuBarWindow(window);
          root && kestrin::x11::X11MenuBarHasMnemonic(root, static_cast<WCHAR>(wParam)))
        SendMessageW(root, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F10) {
        if (HWND root = MenuBarWindow(window)) SendMessageW(root, WM_SYSCOMMAND, SC_KEYMENU, 0);
      } else if (wParam == VK_F4 && (lParam & (1L << 29))) {
        // Close is an item of the system menu: without one the key does nothing.
        HWND root = GetAncestor(window, GA_ROOT);
        if (root && (GetWindowLongW(root, GWL_STYLE) & WS_SYSMENU)) SendMessageW(root, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (wParam == VK_MENU || wParam == VK_LMENU || wParam == VK_RMENU) {
        // Alt: the user is about to use the keyboard, so the cues show.
        SendMessageW(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL | UISF_HIDEFOCUS), 0);
      }
      return 0;
    case WM_CHANGEUISTATE:
    case WM_UPDATEUISTATE:
    case WM_QUERYUISTATE: return DefUiStateProc(window, message, wParam, lParam);
    default: return 0;
  }
}
