// Menus as data: handles, items and the window's menu bar and system menu.
// On a display, pop-ups and the bar are drawn and tracked by the menu loop
// (x11/X11Menu.cpp); headless the bar only reserves its band, and a pop-up
// is answered from queued answers.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/WinUserBackend.h"
#include "platform/WinUserState.h"
#include "platform/x11/X11Menu.h"

using namespace kestrin::user;

namespace {

// `flags` keeps the MF_ bits; MF_POPUP is set while `submenu` is.
struct MenuItem {
  // For a pop-up item `submenu` identifies it; AppendMenuW then leaves `id` at 0, which is why
  // searches by command skip such items.
  UINT flags = 0;
  UINT id = 0;
  HMENU submenu = nullptr;
  ULONG_PTR data = 0;  // pointer-sized: callers keep pointers here
  std::u16string text;
};

struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
};

// Guards the map, the items and gNextMenu. Functions ending in Locked expect it held, and the item
// pointers they return hold only until it is released or the item vector changes.
std::mutex gMenusMutex;
std::map<HMENU, Menu>& Menus() {
  static auto* menus = new std::map<HMENU, Menu>;  // outlives static destructors
  return *menus;
}
std::uintptr_t gNextMenu = 0x20000;

HMENU NewMenu(bool popup) {
  std::lock_guard lock(gMenusMutex);
  HMENU handle = reinterpret_cast<HMENU>(gNextMenu);
  // Handles only count up, so a destroyed menu's handle is not given to a later menu and IsMenu
  // can tell a stale one.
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
  // A position past the end gives null without touching the last error; FindItemOrFailLocked adds
  // the error for callers that need it.
  if (flags & MF_BYPOSITION) return item < items.size() ? &items[item] : nullptr;
  // Only this menu's own items are looked at, and the first match wins when two share an id.
  // Pop-up items and separators cannot be found by command.
  for (MenuItem& entry : items)
    if (!(entry.flags & (MF_POPUP | MF_SEPARATOR)) && entry.id == item) return &entry;
  return nullptr;
}

void ChangeFrame(HWND window) {
  // Nothing is moved, sized, reordered or activated; SWP_FRAMECHANGED alone makes the window work
  // out its frame again.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

HMENU CreateMenu() { return NewMenu(false); }

HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  // The sub-menus are noted under the lock but destroyed after it is released, because each
  // recursive call takes the same mutex. The menu is erased first, so menus that hold each other
  // end the recursion: the second visit finds nothing.
  std::vector<HMENU> submenus;
  {
    std::lock_guard lock(gMenusMutex);
    auto it = Menus().find(menu);
    if (it == Menus().end()) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return FALSE;
    }
    for (const MenuItem& item : it->second.items)
      if (item.submenu) submenus.push_back(item.submenu);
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
  // For MF_POPUP the id parameter carries a menu handle, and it must name an existing menu before
  // the item is stored.
  if ((flags & MF_POPUP) && !Menus().count(reinterpret_cast<HMENU>(id))) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  MenuItem item;
  item.flags = flags;
  if (flags & MF_POPUP)
    item.submenu = reinterpret_cast<HMENU>(id);
  else
    item.id = static_cast<UINT>(id);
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
  // Pop-up items and separators have no command, so they answer like a missing position: all bits
  // set, which is -1 as an int.
  if (!item || (item->flags & (MF_POPUP | MF_SEPARATOR))) return 0xFFFFFFFFu;
  return static_cast<UINT>(item->id);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(gMenusMutex);
  const MenuItem* entry = FindItemLocked(menu, item, flags);
  // MF_BYPOSITION says how to look an item up, not what state it is in, and AppendMenuW stores its
  // flags as given, so the bit is masked out.
  return entry ? (entry->flags & ~static_cast<UINT>(MF_BYPOSITION)) : 0xFFFFFFFFu;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard lock(gMenusMutex);
  MenuItem* entry = FindItemLocked(menu, item, enable & MF_BYPOSITION);
  // -1 marks a missing item, since 0 is a valid answer: it means the item was enabled before.
  if (!entry) return -1;
  const UINT before = entry->flags & (MF_GRAYED | MF_DISABLED);
  // Both bits are replaced together: enabling an item that was MF_GRAYED (1) clears them and
  // returns 1.
  entry->flags = (entry->flags & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(before);
}

namespace {

constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED;

// The item at a position or with a command, or null with the error set.
MenuItem* FindItemOrFailLocked(HMENU menu, UINT item, BOOL byPosition) {
  if (!Menus().count(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  MenuItem* entry = FindItemLocked(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!entry) SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
  return entry;
}

bool CheckInfo(const MENUITEMINFOW* info) {
  // The size must match exactly; a structure of any other size is refused before its other fields
  // are read.
  if (info && info->cbSize == sizeof(MENUITEMINFOW)) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// Writes the fields the mask names into an item; false (error set) when the
// sub-menu named is not a menu or would hold the menu itself.
bool ApplyInfoLocked(HMENU menu, MenuItem& item, const MENUITEMINFOW& info) {
  // This is the only step that can fail and it comes first, so a refused item has not been
  // changed.
  if (info.fMask & MIIM_SUBMENU) {
    if (info.hSubMenu && (info.hSubMenu == menu || !Menus().count(info.hSubMenu))) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    item.submenu = info.hSubMenu;
    // MF_POPUP follows the handle, so a null sub-menu turns the item back into a command.
    item.flags = (item.flags & ~static_cast<UINT>(MF_POPUP)) | (item.submenu ? MF_POPUP : 0);
  }
  if (info.fMask & MIIM_STATE) item.flags = (item.flags & ~kStateBits) | (info.fState & kStateBits);
  if (info.fMask & MIIM_ID) item.id = info.wID;
  if (info.fMask & MIIM_DATA) item.data = info.dwItemData;
  if (info.fMask & (MIIM_FTYPE | MIIM_TYPE))
    item.flags = (item.flags & ~static_cast<UINT>(MF_SEPARATOR)) | (info.fType & MF_SEPARATOR);
  // MIIM_TYPE covers type and text at once, so it sets the text unless it makes a separator;
  // MIIM_FTYPE alone leaves the text as it was.
  const bool string = (info.fMask & MIIM_STRING) || ((info.fMask & MIIM_TYPE) && !(info.fType & MF_SEPARATOR));
  if (string) item.text = info.dwTypeData ? std::u16string(info.dwTypeData) : std::u16string();
  if (item.flags & MF_SEPARATOR) item.text.clear();
  return true;
}

}  // namespace

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (!CheckInfo(info)) return FALSE;
  std::lock_guard lock(gMenusMutex);
  auto it = Menus().find(menu);
  if (it == Menus().end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  auto& items = it->second.items;
  std::size_t at = items.size();
  if (byPosition) {
    // A position past the end appends: with 3 items, 0xFFFFFFFF becomes 3.
    at = std::min<std::size_t>(item, items.size());
  } else {
    MenuItem* before = FindItemOrFailLocked(menu, item, FALSE);
    if (!before) return FALSE;
    // Turned into an index because the insertion below may move the vector's storage and
    // invalidate the pointer.
    at = static_cast<std::size_t>(before - items.data());
  }
  MenuItem entry;
  if (!ApplyInfoLocked(menu, entry, *info)) return FALSE;
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (!CheckInfo(info)) return FALSE;
  std::lock_guard lock(gMenusMutex);
  MenuItem* entry = FindItemOrFailLocked(menu, item, byPosition);
  if (!entry) return FALSE;
  // The changes go into a copy that replaces the item only on success, so a failed call leaves the
  // menu as it was.
  MenuItem changed = *entry;
  if (!ApplyInfoLocked(menu, changed, *info)) return FALSE;
  *entry = std::move(changed);
  return TRUE;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
  if (!CheckInfo(info)) return FALSE;
  std::lock_guard lock(gMenusMutex);
  const MenuItem* entry = FindItemOrFailLocked(menu, item, byPosition);
  if (!entry) return FALSE;
  if (info->fMask & MIIM_STATE) info->fState = entry->flags & kStateBits;
  if (info->fMask & MIIM_ID) info->wID = entry->id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = entry->submenu;
  if (info->fMask & MIIM_DATA) info->dwItemData = entry->data;
  if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = entry->flags & MF_SEPARATOR;
  const bool string = (info->fMask & MIIM_STRING) || ((info->fMask & MIIM_TYPE) && !(entry->flags & MF_SEPARATOR));
  if (string) {
    // Without a buffer only the length is reported, not counting the terminator, so a caller needs
    // room for one more than `cch`.
    if (!info->dwTypeData || info->cch == 0) {
      info->cch = static_cast<UINT>(entry->text.size());
    } else {
      // One place is kept for the terminator: "&Open" with cch 4 copies "&Op", ends it at index 3
      // and reports 3.
      const std::size_t count = std::min<std::size_t>(entry->text.size(), info->cch - 1);
      std::copy_n(entry->text.data(), count, info->dwTypeData);
      info->dwTypeData[count] = 0;
      info->cch = static_cast<UINT>(count);
    }
  }
  return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) {
  std::lock_guard lock(gMenusMutex);
  MenuItem* entry = FindItemOrFailLocked(menu, item, (flags & MF_BYPOSITION) ? TRUE : FALSE);
  if (!entry) return FALSE;
  auto& items = Menus()[menu].items;
  // Only the item goes; a sub-menu it held stays in the map, and whoever has its handle must
  // destroy it.
  items.erase(items.begin() + (entry - items.data()));
  return TRUE;
}

namespace {

// Whether a person could choose the command: an enabled command item of the
// menu or of one of its sub-menus.
bool ChoosableLocked(HMENU menu, UINT command, int depth = 0) {
  auto it = Menus().find(menu);
  // The depth limit ends the walk when menus contain each other, which ApplyInfoLocked prevents
  // only for a menu placed directly in itself.
  if (it == Menus().end() || depth > 32) return false;
  for (const MenuItem& item : it->second.items) {
    // A disabled pop-up item is skipped together with everything beneath it, as its sub-menu could
    // not be opened.
    if (item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)) continue;
    if (item.submenu ? ChoosableLocked(item.submenu, command, depth + 1) : item.id == command) return true;
  }
  return false;
}

// The command returned, or posted to the owner.
BOOL AnswerPopup(HWND owner, UINT flags, UINT answer) {
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(answer);
  if (answer == 0) return FALSE;
  // For example 0x12345 is posted as 0x2345.
  PostMessageW(owner, WM_COMMAND, answer & 0xFFFFu, 0);  // the message carries 16 bits
  return TRUE;
}

}  // namespace

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  State& state = GetState();
  {
    // Held only for the check: the owner is sent messages below, and its procedure may call
    // functions that take this mutex.
    std::lock_guard lock(state.mutex);
    if (!FindWindowOrFailLocked(state, owner)) return FALSE;
  }
  UINT answer = 0;
  if (KestrinWindowBackendInUse()) {
    answer = kestrin::x11::X11TrackPopupMenu(menu, flags, x, y, owner);
    return AnswerPopup(owner, flags, answer);
  }
  // Sent before an answer is taken, so the owner can still enable or gray items and
  // ChoosableLocked judges the menu as the handler left it.
  if (!(flags & TPM_NONOTIFY)) SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
  {
    std::lock_guard lock(state.mutex);
    state.popups.push_back(KestrinPopupMenuCall{menu, flags, x, y, owner});
    // Each call uses up one queued answer, even one that is then refused; an empty queue counts as
    // dismissing the menu.
    if (!state.popupAnswers.empty()) {
      answer = state.popupAnswers.front();
      state.popupAnswers.pop_front();
    }
  }
  if (answer != 0) {
    std::lock_guard lock(gMenusMutex);
    if (!ChoosableLocked(menu, answer)) answer = 0;
  }
  return AnswerPopup(owner, flags, answer);
}

BOOL EndMenu() {
  if (KestrinWindowBackendInUse()) kestrin::x11::X11EndMenu();
  return TRUE;
}

void KestrinHeadlessQueuePopupMenuAnswer(UINT command) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.popupAnswers.push_back(command);
}

std::vector<KestrinPopupMenuCall> KestrinHeadlessTakePopupMenus() {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // The record is emptied as it is handed over, so each call reports only the pop-ups since the
  // last one.
  return std::exchange(state.popups, {});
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
    // The previous menu is replaced but not destroyed, so its handle stays valid for the caller.
    w->menu = menu;
    w->hasMenu = menu != nullptr;
  }
  // The band appears or goes: the client area is computed again.
  ChangeFrame(window);
  if (menu && KestrinWindowBackendInUse()) kestrin::x11::X11PaintMenuBar(window);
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
  {
    std::lock_guard lock(state.mutex);
    if (!FindWindowOrFailLocked(state, window)) return FALSE;
  }
  if (KestrinWindowBackendInUse()) kestrin::x11::X11PaintMenuBar(window);
  return TRUE;
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
  State& state = GetState();
  HMENU old = nullptr;
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowOrFailLocked(state, window);
    if (!w || !(w->style & WS_SYSMENU)) return nullptr;
    // IsMenu takes gMenusMutex while state.mutex is held, which fixes the order: state first,
    // menus second. Taking them the other way round elsewhere could deadlock. The check also
    // covers a program having destroyed the menu itself.
    if (!revert && w->systemMenu && IsMenu(w->systemMenu)) return w->systemMenu;
    old = w->systemMenu;
    w->systemMenu = nullptr;
  }
  if (old && IsMenu(old)) DestroyMenu(old);
  // Reverting only throws the changed menu away; the next call without `revert` builds a fresh
  // one.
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
  // Looked up again because the lock was released while the menu was built, and the window may
  // have gone meanwhile.
  if (auto w = FindWindowLocked(state, window)) w->systemMenu = menu;
  return menu;
}
