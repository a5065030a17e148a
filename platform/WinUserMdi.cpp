// The MDI client window: it keeps which of its children is active, makes,
// activates, cycles and destroys them, and the frame's and children's
// default procedures lean on it. Only what framework frames use is here:
// no window menu, no maximised children, no tiling.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/WinUserState.h"

using namespace kestrin::user;

namespace {

// One record per live MDI client, added on WM_CREATE and erased on WM_DESTROY; `active` is null
// while no child is active.
struct ClientData {
  HWND active = nullptr;
  UINT firstChildId = 0;
  UINT nextChildId = 0;
};

// Guards the map and its records. It is released before any SendMessageW, SetFocus or ShowWindow,
// because the window procedures those calls run come back to MdiActiveOf and would block on this
// non-recursive mutex.
std::mutex gClientsMutex;
std::map<HWND, ClientData>& MdiClients() {
  static auto* clients = new std::map<HWND, ClientData>;  // outlives static destructors
  return *clients;
}

const char16_t kClientClass[] = u"MDICLIENT";

bool IsClientClassName(LPCWSTR name) {
  // An atom passed in place of a name is a small integer, not a pointer, so it has to be turned
  // away before UpperKey reads the string.
  if (!name || IS_INTRESOURCE(name)) return false;
  const std::u16string upper = UpperKey(name);
  return upper == kClientClass;
}

bool IsMdiClient(HWND window) {
  std::lock_guard lock(gClientsMutex);
  return MdiClients().count(window) != 0;
}

HWND MdiActiveOf(HWND client) {
  std::lock_guard lock(gClientsMutex);
  auto it = MdiClients().find(client);
  if (it == MdiClients().end()) return nullptr;
  // A stale handle is dropped here, on reading, so callers get either a window that exists or
  // null.
  if (it->second.active && !IsWindow(it->second.active)) it->second.active = nullptr;
  return it->second.active;
}

void MdiSetActiveOf(HWND client, HWND child) {
  std::lock_guard lock(gClientsMutex);
  if (auto it = MdiClients().find(client); it != MdiClients().end()) it->second.active = child;
}

// The client's visible children in z order (topmost first), except `skip`.
std::vector<HWND> MdiVisibleChildren(HWND client, HWND skip) {
  std::vector<HWND> children;
  for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (c != skip && IsWindowVisible(c)) children.push_back(c);
  return children;
}

HWND MdiClientOf(HWND child) {
  HWND parent = GetParent(child);
  return parent && IsMdiClient(parent) ? parent : nullptr;
}

// Moves activation to `child`, or to none when it is null. The old child hears of it first, then
// the new one is raised and told; it gets the focus only while the client's top-level window is
// the active one.
void MdiActivate(HWND client, HWND child) {
  HWND old = MdiActiveOf(client);
  if (child == old) {
    if (child && GetActiveWindow() == GetAncestor(client, GA_ROOT)) SetFocus(child);
    return;
  }
  if (child && GetParent(child) != client) return;
  // Recorded before any message goes out: SetFocus below leads to WM_SETFOCUS in DefMDIChildProcW,
  // which would activate again unless MdiActiveOf already names this child.
  MdiSetActiveOf(client, child);
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageW(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
  }
  if (!child) return;
  SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SendMessageW(child, WM_NCACTIVATE, TRUE, 0);
  SendMessageW(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old), reinterpret_cast<LPARAM>(child));
  if (GetActiveWindow() == GetAncestor(client, GA_ROOT)) SetFocus(child);
}

// After `leaving` stops being usable: the next visible child, or none.
void MdiActivateNext(HWND client, HWND leaving) {
  // Also stops repeated calls: WM_MDIDESTROY calls this and then DestroyWindow, whose WM_DESTROY
  // calls it again. By then another child or none is active, so the second call does nothing.
  if (MdiActiveOf(client) != leaving) return;
  const std::vector<HWND> others = MdiVisibleChildren(client, leaving);
  if (others.empty()) {
    MdiSetActiveOf(client, nullptr);
    if (IsWindow(leaving)) {
      SendMessageW(leaving, WM_NCACTIVATE, FALSE, 0);
      SendMessageW(leaving, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(leaving), 0);
    }
    // The focus must not stay in a child that is going away. The client's own WM_SETFOCUS finds no
    // active child and so keeps it.
    if (GetFocus() == leaving || (leaving && IsChild(leaving, GetFocus()))) SetFocus(client);
    return;
  }
  MdiActivate(client, others.front());
}

HWND MdiCreateChild(HWND client, const MDICREATESTRUCTW* create) {
  if (!create) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  UINT id;
  {
    std::lock_guard lock(gClientsMutex);
    auto it = MdiClients().find(client);
    if (it == MdiClients().end()) return nullptr;
    // Taken and advanced under one lock, so two children never get the same number from it; the id
    // is used up even if the creation below fails.
    id = it->second.nextChildId++;
  }
  RECT area{};
  GetClientRect(client, &area);
  int x = create->x, y = create->y, cx = create->cx, cy = create->cy;
  // New children cascade by 20 pixels per visible sibling and start over after eight: 3 siblings
  // give an offset of 60, 8 give 0 again.
  const int step = 20 * static_cast<int>(MdiVisibleChildren(client, nullptr).size() % 8);
  // Only x is tested: CW_USEDEFAULT there replaces y as well, and likewise cx decides for cy. A
  // client of 900 by 600 gives a default child of 600 by 400.
  if (x == CW_USEDEFAULT) x = step, y = step;
  if (cx == CW_USEDEFAULT)
    cx = std::max<int>(1, (area.right - area.left) * 2 / 3), cy = std::max<int>(1, (area.bottom - area.top) * 2 / 3);
  // The child is made hidden even when WS_VISIBLE was asked for, so that showing and activating it
  // happen below, once the window is complete.
  const DWORD style = (create->style | WS_CHILD | WS_CLIPSIBLINGS) & ~static_cast<DWORD>(WS_VISIBLE);
  HWND child = CreateWindowExW(WS_EX_MDICHILD, create->szClass, create->szTitle, style, x, y, cx, cy, client,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                               static_cast<HINSTANCE>(create->hOwner), const_cast<MDICREATESTRUCTW*>(create));
  if (child && (create->style & WS_VISIBLE)) {
    ShowWindow(child, SW_SHOW);
    // Showing the child may already have activated it through WM_SHOWWINDOW in DefMDIChildProcW;
    // then this call finds it active and only sets the focus.
    MdiActivate(client, child);
  }
  return child;
}

LRESULT MdiClientProc(HWND client, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      const auto* info = create ? static_cast<const CLIENTCREATESTRUCT*>(create->lpCreateParams) : nullptr;
      ClientData data;
      data.firstChildId = info ? info->idFirstChild : 0;
      data.nextChildId = data.firstChildId;
      std::lock_guard lock(gClientsMutex);
      MdiClients()[client] = data;
      return 0;
    }
    case WM_DESTROY: {
      std::lock_guard lock(gClientsMutex);
      // From here on IsMdiClient answers false, so later messages to children go to DefWindowProcW
      // without any activation work.
      MdiClients().erase(client);
      return 0;
    }
    case WM_MDICREATE:
      return reinterpret_cast<LRESULT>(MdiCreateChild(client, reinterpret_cast<MDICREATESTRUCTW*>(lParam)));
    case WM_MDIACTIVATE: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (child && GetParent(child) == client) MdiActivate(client, child);
      return 0;
    }
    case WM_MDIDESTROY: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (!child || GetParent(child) != client) return 0;
      // The successor is chosen while the child still exists, so it can still be sent its
      // deactivation messages.
      MdiActivateNext(client, child);
      DestroyWindow(child);
      return 0;
    }
    case WM_MDINEXT: {
      HWND from = wParam ? reinterpret_cast<HWND>(wParam) : MdiActiveOf(client);
      std::vector<HWND> children = MdiVisibleChildren(client, nullptr);
      if (children.size() < 2) return 0;
      // The next behind goes to the front; backwards, the last one.
      auto it = std::find(children.begin(), children.end(), from);
      // With children A, B, C from the top, going on from A picks B, and from C wraps to A; an
      // unknown or hidden `from` also gives A. A nonzero lParam picks C whatever `from` is.
      HWND next =
          lParam ? children.back() : (it == children.end() || it + 1 == children.end() ? children.front() : *(it + 1));
      MdiActivate(client, next);
      return 0;
    }
    case WM_MDIGETACTIVE: {
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = FALSE;
      return reinterpret_cast<LRESULT>(MdiActiveOf(client));
    }
    case WM_SETFOCUS: {
      HWND active = MdiActiveOf(client);
      if (active && IsWindowVisible(active)) SetFocus(active);
      return 0;
    }
    default: return DefWindowProcW(client, message, wParam, lParam);
  }
}

}  // namespace

namespace kestrin::user {

void EnsureSystemClass(LPCWSTR className) {
  if (EnsureControlClass(className) || !IsClientClassName(className)) return;
  // Kept and put back, so a failed repeat registration does not change the error the caller sees.
  const DWORD error = GetLastError();
  WNDCLASSW wc{};
  wc.lpfnWndProc = MdiClientProc;
  wc.lpszClassName = kClientClass;
  RegisterClassW(&wc);  // already there: nothing to do
  SetLastError(error);
}

void MdiChildGone(HWND child) {
  if (HWND client = MdiClientOf(child)) MdiActivateNext(client, child);
}

}  // namespace kestrin::user

LRESULT DefFrameProcW(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam) {
  if (client && IsMdiClient(client)) {
    switch (message) {
      case WM_SETFOCUS: SetFocus(client); return 0;
      case WM_SIZE: {
        // A frame without its own layout gives the client its whole area.
        RECT area{};
        GetClientRect(frame, &area);
        MoveWindow(client, 0, 0, area.right, area.bottom, TRUE);
        return 0;
      }
      default: break;
    }
  }
  return DefWindowProcW(frame, message, wParam, lParam);
}

LRESULT DefMDIChildProcW(HWND child, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND client = MdiClientOf(child);
  if (!client) return DefWindowProcW(child, message, wParam, lParam);
  switch (message) {
    case WM_CLOSE: SendMessageW(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(child), 0); return 0;
    case WM_MOUSEACTIVATE: {
      // The default answer is worked out before the activation and returned unchanged, so
      // activating the child does not alter what happens to the click.
      const LRESULT answer = DefWindowProcW(child, message, wParam, lParam);
      MdiActivate(client, child);
      return answer;
    }
    case WM_SETFOCUS:
      if (MdiActiveOf(client) != child) MdiActivate(client, child);
      return 0;
    case WM_SHOWWINDOW:
      // Showing activates only when ShowWindow caused it (lParam 0), not when the parent's state
      // did; hiding passes activation on in either case.
      if (wParam && !lParam)
        MdiActivate(client, child);
      else if (!wParam)
        MdiActivateNext(client, child);
      return 0;
    case WM_DESTROY: MdiActivateNext(client, child); return 0;
    case WM_NCACTIVATE: return TRUE;
    default: return DefWindowProcW(child, message, wParam, lParam);
  }
}

BOOL TranslateMDISysAccel(HWND client, LPMSG msg) {
  if (!client || !msg || !IsMdiClient(client)) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  // A negative GetKeyState means the key is down, so this goes on only with Ctrl held and Alt up.
  if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0) return FALSE;
  HWND active = MdiActiveOf(client);
  if (!active) return FALSE;
  if (msg->wParam == VK_F4) {
    SendMessageW(active, WM_SYSCOMMAND, SC_CLOSE, 0);
    return TRUE;
  }
  if (msg->wParam == VK_F6) {
    SendMessageW(client, WM_MDINEXT, 0, GetKeyState(VK_SHIFT) < 0 ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}
