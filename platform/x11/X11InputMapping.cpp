/*
 * Maps an X button number to a layer button or one wheel step; real buttons answer both press and
 * release, wheels only a press.
 */
#include "platform/x11/X11Input.h"

#include "platform/WinUser.h"

namespace kestrin::x11 {

ButtonInput InputOfButton(unsigned button, bool press) {
  switch (button) {
    case 1: return ButtonInput{ButtonInput::kButton, VK_LBUTTON, 0};
    case 2: return ButtonInput{ButtonInput::kButton, VK_MBUTTON, 0};
    case 3: return ButtonInput{ButtonInput::kButton, VK_RBUTTON, 0};
    case 8: return ButtonInput{ButtonInput::kButton, VK_XBUTTON1, 0};
    case 9: return ButtonInput{ButtonInput::kButton, VK_XBUTTON2, 0};
    default: break;
  }
  if (!press || button < 4 || button > 7) return ButtonInput{};
  const bool horizontal = button >= 6;
  // Buttons 4 and 7 give +WHEEL_DELTA, 5 and 6 give -WHEEL_DELTA.
  const int delta = (button == 4 || button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
  return ButtonInput{horizontal ? ButtonInput::kHorizontalWheel : ButtonInput::kWheel, 0, delta};
}

}  // namespace kestrin::x11
