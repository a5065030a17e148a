/*
 * Keeps a native menu bar in step with an ordered list of menus and leads command numbers and key
 * commands to menu items. fMenus mirrors the native entries index for index, so inserting or
 * removing a menu changes both. A command is looked up first in fItems, the map of separately
 * added items, and then in the menus' own trees. Items and menus point back to their bar, and
 * those links are undone before either side goes away. Changes to the titles end in Redraw, which
 * does nothing while no window is set.
 */
#include "framework/controls/CMenuBar.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "framework/controls/CMenu.h"
#include "framework/core/messaging/CMessenger.h"
#include "framework/core/process/CProcess.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

CMenuChoice::CMenuChoice(CMenuItem* chosen, const CKeyModifiers& keys, const CTimeStamp& when, std::uint32_t how)
    : item(chosen), menu(chosen ? chosen->GetMenu() : nullptr), modifiers(keys), time(when), flags(how) {}

CMenuItem::~CMenuItem() {
  // Without this the bar's map would keep a pointer to a destroyed item. When the bar goes first
  // it has already cleared fMenu.
  if (fMenu) fMenu->RemoveItem(this);
}

void CMenuItem::Chosen(const CMenuChoice& choice) { Choose(choice); }

void CMenuBar::InstallProcessHooks() {
  // Static because the process is handed the table's address, which must stay valid after this
  // call.
  static const CProcess::MenuBarHooks hooks{
      [](CMenuBar& bar, const MSG& message, bool repeat) {
        // Runs before the search, so the key is matched against states just updated from the
        // target.
        bar.UpdateFromTarget(true, false);
        return bar.HandleKeyCommand(CKeyboardMessage(message, repeat));
      },
      [](CMenuBar* bar) { delete bar; },
  };
  CProcess::SetMenuBarHooks(&hooks);
}

CMenuBar::~CMenuBar() {
  // The added items are not owned, so they are unlinked first: one destroyed during DeleteAll or
  // later must not call RemoveItem on a dying bar. The native handle goes last because taking the
  // menus out still uses it.
  for (auto& entry : fItems) entry.second->fMenu = nullptr;
  DeleteAll();
  if (fOwnsHandle) DestroyMenu(fMenuHandle);
}

void CMenuBar::AddItem(CMenuItem* item) {
  if (!item) return;
  if (item->fMenu && item->fMenu != this) item->fMenu->RemoveItem(item);
  auto& slot = fItems[item->fCommand];
  // A displaced item loses its back pointer, so its destructor leaves this bar alone. Adding the
  // same item twice changes nothing.
  if (slot && slot != item) slot->fMenu = nullptr;
  slot = item;
  item->fMenu = this;
}

void CMenuBar::RemoveItem(CMenuItem* item) {
  if (!item) return;
  auto found = fItems.find(item->fCommand);
  // The pointers are compared because a later item may have taken the number, and its entry must
  // stay.
  if (found != fItems.end() && found->second == item) fItems.erase(found);
  if (item->fMenu == this) item->fMenu = nullptr;
}

CMenuItem* CMenuBar::FindItem(std::uint16_t command) const {
  auto found = fItems.find(command);
  if (found != fItems.end()) return found->second;
  // Only an added item can answer to number 0; the menu trees are not asked for it.
  if (command == 0) return nullptr;
  for (CMenu* menu : fMenus)
    if (CMenuItem* item = menu->FindItem(CObjID::FromNumber(command))) return item;
  return nullptr;
}

CMessenger* CMenuBar::GetTarget() const { return fTarget ? fTarget : CMessenger::GetCurrentTarget(); }

CMessenger* CMenuBar::SetTarget(CMessenger* target) { return std::exchange(fTarget, target); }

void CMenuBar::Redraw() {
  if (fWindow) fWindow->RedrawMenuBar();
}

void CMenuBar::InsertMenuAt(std::uint32_t index, CMenu* menu) {
  if (!menu) return;
  // WM_COMMAND carries 16 bits: a larger identifier would find a wrong item.
  if (menu->GetID().GetNumber() > 0xFFFF)
    throw std::logic_error("a menu bar title's identifier must fit the 16 bits of a menu command");
  if (menu->fMenuBar) menu->fMenuBar->RemoveMenu(menu);
  if (!fMenuHandle) {
    fMenuHandle = CreateMenu();
    fOwnsHandle = true;
  }
  // Clamped only after the menu has left its former bar, which may be this one. Moving the first
  // of three menus to index 3 leaves two listed, so the index becomes 2.
  index = std::min(index, GetMenuCount());
  fMenus.insert(fMenus.begin() + index, menu);
  menu->fMenuBar = this;
  const std::u16string title = menu->GetText();
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
  info.fType = MFT_STRING;
  info.fState = menu->IsEnabled() ? MFS_ENABLED : MFS_GRAYED;
  info.wID = menu->GetID().GetNumber();
  info.hSubMenu = menu->GetNativeMenu();
  info.dwTypeData = const_cast<LPWSTR>(title.c_str());
  InsertMenuItemW(fMenuHandle, index, TRUE, &info);
  Redraw();
}

// Hands the menu back undeleted. An index past the end gives null, which also covers the count
// that IndexOf returns for an unlisted menu. The global RemoveMenu, unlike DeleteMenu, leaves the
// submenu's handle alive.
CMenu* CMenuBar::RemoveMenuAt(std::uint32_t index) {
  if (index >= fMenus.size()) return nullptr;
  CMenu* menu = fMenus[index];
  fMenus.erase(fMenus.begin() + index);
  menu->fMenuBar = nullptr;
  ::RemoveMenu(fMenuHandle, index, MF_BYPOSITION);
  Redraw();
  return menu;
}

void CMenuBar::RemoveAllMenus() {
  while (!fMenus.empty()) RemoveMenuAt(GetMenuCount() - 1);
}

void CMenuBar::DetachWindow() {
  if (fWindow) fWindow->RemoveMenuBar();
  fWindow = nullptr;
}

void CMenuBar::ReleaseAll() {
  DetachWindow();
  RemoveAllMenus();
}

void CMenuBar::DeleteAll() {
  DetachWindow();
  DeleteAllMenus();
}

CMenu* CMenuBar::FindMenu(CObjID id) const {
  if (id == CObjID()) return nullptr;
  for (CMenu* menu : fMenus)
    if (CMenu* found = menu->FindMenu(id)) return found;
  return nullptr;
}

std::uint32_t CMenuBar::IndexOfMenuWithID(CObjID id) const {
  auto found = std::find_if(fMenus.begin(), fMenus.end(), [id](const CMenu* menu) { return menu->GetID() == id; });
  return static_cast<std::uint32_t>(found - fMenus.begin());
}

void CMenuBar::DeleteAllMenus() {
  while (!fMenus.empty()) delete RemoveMenuAt(GetMenuCount() - 1);
}

std::uint32_t CMenuBar::IndexOf(const CMenu* menu) const {
  return static_cast<std::uint32_t>(std::find(fMenus.begin(), fMenus.end(), menu) - fMenus.begin());
}

void CMenuBar::MenuTextChanged(CMenu* menu) {
  const std::uint32_t index = IndexOf(menu);
  if (index < GetMenuCount()) {
    const std::u16string title = menu->GetText();
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<LPWSTR>(title.c_str());
    SetMenuItemInfoW(fMenuHandle, index, TRUE, &info);
  }
  Redraw();
}

void CMenuBar::MenuEnabledChanged(CMenu* menu) {
  const std::uint32_t index = IndexOf(menu);
  if (index < GetMenuCount()) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STATE;
    // The present state is read first so that bits outside MFS_GRAYED survive the write.
    GetMenuItemInfoW(fMenuHandle, index, TRUE, &info);
    info.fState = menu->IsEnabled() ? (info.fState & ~static_cast<UINT>(MFS_GRAYED)) : (info.fState | MFS_GRAYED);
    SetMenuItemInfoW(fMenuHandle, index, TRUE, &info);
  }
  Redraw();
}

void CMenuBar::UpdateFromTarget(bool keyCommandsOnly, bool titlesOnly) {
  for (CMenu* menu : fMenus) menu->UpdateFromTarget(keyCommandsOnly, titlesOnly);
}

bool CMenuBar::HandleKeyCommand(const CKeyboardMessage& message) {
  for (CMenu* menu : fMenus)
    if (menu->HandleKeyCommand(message)) return true;
  return false;
}

}  // namespace Tarvo
