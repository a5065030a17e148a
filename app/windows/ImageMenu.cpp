/*
 * Fills a one-entry menu through the AppendMenuItems helper it shares with the group menu, and
 * empties it on destruction.
 */
#include "app/windows/ImageMenu.h"

#include "app/windows/GroupMenu.h"

namespace kst {

namespace {

constexpr MenuItemText kImageItems[] = {{"$$$/Project/ImageMenu/Delete Image=Remove", "Project/ImageMenu/DeleteImage"}};

}  // namespace

ImageMenu::ImageMenu() : CMenu(Tarvo::CObjID(Tarvo::CMenuRange{}, "Project/Menu/Image"), 16) {
  AppendMenuItems(*this, kImageItems, 1);
}

ImageMenu::~ImageMenu() { DeleteAllItems(); }

}  // namespace kst
