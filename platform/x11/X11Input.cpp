// Keyboard, input method, pointer, grabs, focus, cursors, monitors and the
// display profile under X. Until they are filled in, X input is ignored and
// the layer keeps its own defaults.
#include "platform/x11/X11Backend.h"

namespace kestrin::x11 {

void X11InputOpened(Display*) {}
void X11InputWindowCreated(HWND, ::Window) {}
void X11InputWindowDestroyed(HWND, ::Window) {}
bool X11InputFilterEvent(XEvent&) { return false; }
void X11OnKey(XKeyEvent&) {}
void X11OnButton(XButtonEvent&) {}
void X11OnMotion(XMotionEvent&) {}
void X11OnCrossing(XCrossingEvent&) {}
void X11OnFocus(XFocusChangeEvent&) {}
void X11OnKeymap(XKeymapEvent&) {}
void X11OnMapping(XMappingEvent& event) { XRefreshKeyboardMapping(&event); }
void X11OnRootProperty(XPropertyEvent&) {}
bool X11InputOnOtherEvent(XEvent&) { return false; }
void X11InputCaptureChanged(HWND) {}
void X11InputCursorChanged(HCURSOR) {}
void X11InputCursorMoved(int, int) {}
void X11InputBeep() {}

}  // namespace kestrin::x11
