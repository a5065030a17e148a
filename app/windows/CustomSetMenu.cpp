/*
 * Fills a popup menu from one constant table of label and command pairs, and handles no command
 * itself.
 */
#include "app/windows/CustomSetMenu.h"

#include <iterator>

#include "app/windows/GroupMenu.h"

namespace kst {

namespace {

constexpr MenuItemText kCustomSetItems[] = {
    {"$$$/Project/CustomSetMenu/Add CustomSet=Add Focus Distance Group", "Project/CustomSetMenu/AddCustomSet"},
    {"$$$/Project/CustomSetMenu/Rename CustomSet=Rename Focus Distance Group", "Project/CustomSetMenu/RenameCustomSet"},
    {"$$$/Project/CustomSetMenu/Delete CustomSet=Delete Focus Distance Group", "Project/CustomSetMenu/DeleteCustomSet"},
    {nullptr, nullptr},
    {"$$$/Project/CustomSetMenu/Exclude Image=Remove Image from Project", "Project/CustomSetMenu/ExcludeImage"},
};

}  // namespace

CustomSetMenu::CustomSetMenu() : CMenu(Tarvo::CObjID(Tarvo::CMenuRange{}, "Project/Menu/CustomSet"), 16) {
  // The count is taken from the table, so a row can be added there without touching this call; the
  // null pair counts too, giving 5 here.
  AppendMenuItems(*this, kCustomSetItems, static_cast<int>(std::size(kCustomSetItems)));
}

CustomSetMenu::~CustomSetMenu() { DeleteAllItems(); }

}  // namespace kst
