// The context menu of a group row: "Rename" and "Delete". Made anew for
// every context click; its commands go to the sheet that popped it up.
#pragma once

#include "framework/controls/CMenu.h"

namespace kst {

class GroupMenu : public Tarvo::CMenu {
 public:
  GroupMenu();
  ~GroupMenu() override;
  GroupMenu(const GroupMenu&) = delete;
  GroupMenu& operator=(const GroupMenu&) = delete;
};

// Command items from "$$$/key=text" labels; when one cannot be made, the
// items made so far go and the failure is passed on.
struct MenuItemText {
  const char* label;
  const char* command;  // null: a separator
};
void AppendMenuItems(Tarvo::CMenu& menu, const MenuItemText* items, int count);

}  // namespace kst
