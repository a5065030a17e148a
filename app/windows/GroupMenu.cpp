/*
 * Builds a menu from a constant table through AppendMenuItems, which other menus can call with
 * tables of their own.
 */
#include "app/windows/GroupMenu.h"

#include <iterator>

#include "framework/core/text/CString.h"

namespace kst {

namespace {

constexpr MenuItemText kGroupItems[] = {
    {"$$$/Project/GroupMenu/Rename Group=Rename", "Project/GroupMenu/RenameGroup"},
    {"$$$/Project/GroupMenu/Delete Group=Delete", "Project/GroupMenu/DeleteGroup"},
};

}  // namespace

void AppendMenuItems(Tarvo::CMenu& menu, const MenuItemText* items, int count) {
  try {
    for (int i = 0; i < count; ++i) {
      if (!items[i].command) {
        new Tarvo::CSeparatorItem(&menu);
        continue;
      }
      // The pointer is not kept: the item is made with the menu as its parent, and DeleteAllItems
      // removes it later.
      new Tarvo::CCommandItem(&menu, Tarvo::CString(items[i].label).Localize().ToU16String(), Tarvo::CKeyCommand(),
                              Tarvo::CObjID(Tarvo::CCommandRange{}, items[i].command), 0);
    }
  } catch (...) {
    // This empties the whole menu, including items it held before the call, so callers start with
    // an empty one.
    menu.DeleteAllItems();
    throw;
  }
}

GroupMenu::GroupMenu() : CMenu(Tarvo::CObjID(Tarvo::CMenuRange{}, "Project/Menu/Group"), 16) {
  AppendMenuItems(*this, kGroupItems, static_cast<int>(std::size(kGroupItems)));
}

GroupMenu::~GroupMenu() { DeleteAllItems(); }

}  // namespace kst
