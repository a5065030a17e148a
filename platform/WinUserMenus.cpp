// Menus as data: handles, items and the window's menu bar and system menu.
// Nothing is drawn or tracked here; the menu bar only reserves its band.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WinUserState.h"

using namespace kestrin::user;

namespace {

struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::u16string text;
};

struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};

std::mutex gMenusMutex;
std::map<HMENU, Menu>& Menus() {
  static auto* menus = new std::map<HMENU, Menu>;  // outlives static destructors
  return *menus;
}
std::uintptr_t gNextMenu = 0x20000;

HMENU NewMenu(bool popup) {
  std::lock_guard lock(gMenusMutex);
  HMENU handle = reinterpret_cast<HMENU>(gNextMenu);
  gNextMenu += 4;
  Menus()[handle].popup = popup;
  return handle;
}

// The item by command or position; null (with the error set) when absent.
MenuItem* FindItemLocked(HMENU menu, UINT item, UINT flags) {
  auto it = Menus().find(menu);
  if (it == Menus().end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  auto& items = it->second.items;
  if (flags & MF_BYPOSITION) return item < items.size() ? &items[item] : nullptr;
  for (MenuItem& entry : items)
    if (!(entry.flags & (MF_POPUP | MF_SEPARATOR)) && entry.id == item) return &entry;
  return nullptr;
}

void ChangeFrame(HWND window) {
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

HMENU CreateMenu() { return NewMenu(false); }

HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  std::vector<HMENU> submenus;
  {
    std::lock_guard lock(gMenusMutex);
    auto it = Menus().find(menu);
    if (it == Menus().end()) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    for (const MenuItem& item : it->second.items)
      if (item.flags & MF_POPUP) submenus.push_back(reinterpret_cast<HMENU>(item.id));
    Menus().erase(it);
  }
  for (HMENU sub : submenus) DestroyMenu(sub);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard lock(gMenusMutex);
  return Menus().count(menu) != 0;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text) {
  std::lock_guard lock(gMenusMutex);
  auto it = Menus().find(menu);
  if (it == Menus().end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if ((flags & MF_POPUP) && !Menus().count(reinterpret_cast<HMENU>(id))) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  MenuItem item;
  item.flags = flags;
  item.id = id;
  if (text && !(flags & MF_SEPARATOR)) item.text = text;
  it->second.items.push_back(std::move(item));
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard lock(gMenusMutex);
  auto it = Menus().find(menu);
  if (it == Menus().end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(it->second.items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard lock(gMenusMutex);
  if (position < 0) return 0xFFFFFFFFu;
  const MenuItem* item = FindItemLocked(menu, static_cast<UINT>(position), MF_BYPOSITION);
  if (!item || (item->flags & (MF_POPUP | MF_SEPARATOR))) return 0xFFFFFFFFu;
  return static_cast<UINT>(item->id);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(gMenusMutex);
  const MenuItem* entry = FindItemLocked(menu, item, flags);
  return entry ? (entry->flags & ~static_cast<UINT>(MF_BYPOSITION)) : 0xFFFFFFFFu;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard lock(gMenusMutex);
  MenuItem* entry = FindItemLocked(menu, item, enable & MF_BYPOSITION);
  if (!entry) return -1;
  const UINT before = entry->flags & (MF_GRAYED | MF_DISABLED);
  entry->flags = (entry->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(before);
}

BOOL SetMenu(HWND window, HMENU menu) {
  if (menu && !IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  State& state = GetState();
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w) return FALSE;
    if (w->style & WS_CHILD) {
      SetLastError(ERROR_CHILD_WINDOW_NOMENU);
      return FALSE;
    }
    w->menu = menu;
    w->hasMenu = menu != nullptr;
  }
  // The band appears or goes: the client area is computed again.
  ChangeFrame(window);
  return TRUE;
}

HMENU GetMenu(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowLocked(state, window);
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND window) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  if (!FindWindowOrFailLocked(state, window)) return FALSE;
  return TRUE;  // nothing is drawn by the layer
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
  State& state = GetState();
  HMENU old = nullptr;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w || !(w->style & WS_SYSMENU)) return nullptr;
    if (!revert && w->systemMenu && IsMenu(w->systemMenu)) return w->systemMenu;
    old = w->systemMenu;
    w->systemMenu = nullptr;
  }
  if (old && IsMenu(old)) DestroyMenu(old);
  if (revert) return nullptr;
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, SC_RESTORE, u"&Restore");
  AppendMenuW(menu, MF_STRING, SC_MOVE, u"&Move");
  AppendMenuW(menu, MF_STRING, SC_SIZE, u"&Size");
  AppendMenuW(menu, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
  AppendMenuW(menu, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
  std::lock_guard lock(state.mutex);
  if (auto w = FindWindowLocked(state, window)) w->systemMenu = menu;
  return menu;
}
