// What a menu item is handed when it is chosen: the item, its menu, the
// modifier keys and time of the choice, and how it was made.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CKeyModifiers.h"
#include "framework/core/messaging/CTimeStamp.h"

namespace Tarvo {

class CMenuBar;
class CMenuItem;

struct CMenuChoice {
  enum : std::uint32_t {
    kChoice_ByKey = 1,     // chosen through a key command
    kChoice_Repeated = 2,  // the key message was an auto-repeat
  };

  CMenuChoice() = default;
  CMenuChoice(CMenuItem* item, const CKeyModifiers& modifiers, const CTimeStamp& time, std::uint32_t flags);

  // Menu and time are circumstance, not identity.
  bool operator==(const CMenuChoice& other) const {
    return item == other.item && modifiers == other.modifiers && flags == other.flags;
  }

  CMenuItem* item = nullptr;
  CMenuBar* menu = nullptr;
  CKeyModifiers modifiers;
  CTimeStamp time;
  std::uint32_t flags = 0;
};

}  // namespace Tarvo
