// Pointer buttons from the X server: which layer input a button stands for.
// Pure functions, free of Xlib's headers.
#pragma once

#include "platform/WinTypes.h"

namespace kestrin::x11 {

struct ButtonInput {
  enum Kind { kNone, kButton, kWheel, kHorizontalWheel } kind = kNone;
  UINT button = 0;  // VK_LBUTTON ... VK_XBUTTON2 for kButton
  int delta = 0;    // WHEEL_DELTA steps for the wheels, right and away positive
};

// X buttons 1-3 are left, middle and right; 4/5 turn the wheel away and
// towards the user, 6/7 tilt it left and right; 8/9 are back and forward.
// Wheel buttons act on press only (their release gives kNone).
ButtonInput InputOfButton(unsigned button, bool press);

}  // namespace kestrin::x11
