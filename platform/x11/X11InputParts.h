// The X side of input, shared by the files that handle it: the input
// method, cursors and monitors. Include after the layer's headers (Xlib's
// macros).
#pragma once

#include <string>

#include "platform/x11/X11Backend.h"

namespace kestrin::x11 {

// ------------------------------------------------ input method (X11Xim.cpp)
// Opens the input method once the connection is open; without one, key
// text comes from the keyboard mapping alone (Latin-1).
void XimOpen(Display* display);
// An input context per top-level window; the events the method needs are
// added to the window's event mask.
void XimWindowCreated(::Window window);
void XimWindowDestroyed(::Window window);
void XimFocus(::Window window, bool in);
// The key symbol and UTF-8 text of a key press.
struct KeyText {
  unsigned long keysym = 0;
  std::string text;
};
KeyText XimLookup(XKeyEvent& event);

// -------------------------------------------------- cursors (X11Cursor.cpp)
// Shows `cursor` (null: none) over every window in `windows`.
void CursorShow(Display* display, HCURSOR cursor, const ::Window* windows, size_t count);
void CursorForget(Display* display);

// ----------------------------------------------- monitors (X11Monitor*.cpp)
// Watches the screen's outputs; gives the base of XRandR's events (-1: the
// extension is missing).
int MonitorsWatch(Display* display, ::Window root);
// Reads the outputs and the work area again and hands them to the layer.
void MonitorsRefresh(Display* display, ::Window root);

}  // namespace kestrin::x11
