// Presentation: the backing stores of top-level windows pushed to their X
// windows.
#include "platform/x11/X11Backend.h"

namespace kestrin::x11 {

void X11MarkDamaged(HWND, bool) {}
void X11PushDamage() {}
void X11OnExpose(const XExposeEvent&) {}
void X11ForgetPresentation(::Window) {}

}  // namespace kestrin::x11
