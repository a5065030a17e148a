#include "framework/controls/CMenuBar.h"

namespace Tarvo {

CMenuChoice::CMenuChoice(CMenuItem* chosen, const CKeyModifiers& keys, const CTimeStamp& when, std::uint32_t how)
    : item(chosen), menu(chosen ? chosen->GetMenu() : nullptr), modifiers(keys), time(when), flags(how) {}

CMenuItem::~CMenuItem() {
  if (fMenu) fMenu->RemoveItem(this);
}

void CMenuItem::Chosen(const CMenuChoice& choice) { Choose(choice); }

CMenuBar::~CMenuBar() {
  for (auto& entry : fItems) entry.second->fMenu = nullptr;
}

void CMenuBar::AddItem(CMenuItem* item) {
  if (!item) return;
  if (item->fMenu && item->fMenu != this) item->fMenu->RemoveItem(item);
  auto& slot = fItems[item->fCommand];
  if (slot && slot != item) slot->fMenu = nullptr;
  slot = item;
  item->fMenu = this;
}

void CMenuBar::RemoveItem(CMenuItem* item) {
  if (!item) return;
  auto found = fItems.find(item->fCommand);
  if (found != fItems.end() && found->second == item) fItems.erase(found);
  if (item->fMenu == this) item->fMenu = nullptr;
}

CMenuItem* CMenuBar::FindItem(std::uint16_t command) const {
  auto found = fItems.find(command);
  return found == fItems.end() ? nullptr : found->second;
}

}  // namespace Tarvo
