// The menu of the group pane's header button: add, rename and delete a
// focus-distance group, and remove an image from the project.
#pragma once

#include "framework/controls/CMenu.h"

namespace kst {

class CustomSetMenu : public Tarvo::CMenu {
 public:
  CustomSetMenu();
  ~CustomSetMenu() override;
  CustomSetMenu(const CustomSetMenu&) = delete;
  CustomSetMenu& operator=(const CustomSetMenu&) = delete;
};

}  // namespace kst
