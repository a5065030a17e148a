#include "framework/core/messaging/CKeyModifiers.h"

#include "platform/WinUser.h"

namespace Tarvo {

bool GetKeyDown(std::uint32_t virtualKey, bool synchronous) {
  const int key = static_cast<int>(virtualKey & 0xFF);
  const SHORT state = synchronous ? GetKeyState(key) : GetAsyncKeyState(key);
  return (static_cast<std::uint16_t>(state) & 0x8000) != 0;
}

CKeyModifiers CKeyModifiers::Current(bool synchronous) {
  CKeyModifiers modifiers;
  const bool ctrl = GetKeyDown(VK_CONTROL, synchronous);
  modifiers.SetCtrlKey(ctrl);
  modifiers.SetCommand(ctrl);
  modifiers.SetOption(GetKeyDown(VK_MENU, synchronous));
  modifiers.SetShift(GetKeyDown(VK_SHIFT, synchronous));
  modifiers.SetCapsLock((static_cast<std::uint16_t>(GetKeyState(VK_CAPITAL)) & 0x8001) != 0);
  modifiers.SetSpace(GetKeyDown(VK_SPACE, synchronous));
  return modifiers;
}

}  // namespace Tarvo
