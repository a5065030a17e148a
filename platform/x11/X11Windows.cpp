// Top-level windows as X windows: their lifetime, geometry, state and the
// window manager's protocols.
#include "platform/x11/X11Backend.h"

namespace kestrin::x11 {

::Window X11WindowOf(HWND) { return 0; }
HWND X11HwndOf(::Window) { return nullptr; }
RECT X11FrameExtents(HWND) { return RECT{}; }
bool X11ChangeFromServer() { return false; }
void X11WindowCreated(HWND) {}
void X11WindowDestroyed(HWND) {}
void X11WindowPlaced(HWND, UINT) {}
void X11WindowTextChanged(HWND) {}
void X11WindowIconChanged(HWND) {}
BOOL X11WindowFrameOutsets(HWND, RECT*) { return FALSE; }
void X11CollectGoneWindows() {}
void X11OnConfigure(const XConfigureEvent&) {}
void X11OnMapState(const XEvent&) {}
void X11OnWindowProperty(const XPropertyEvent&) {}
bool X11OnProtocolMessage(const XClientMessageEvent&) { return false; }

}  // namespace kestrin::x11
