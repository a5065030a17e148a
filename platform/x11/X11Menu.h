// Menus on a display: pop-up menus and the menu bar drawn by the layer and
// tracked in a modal loop. Each open (sub-)menu is an override-redirect
// pop-up window of the layer; the loop holds the pointer (capture) and
// takes the keys that reach the thread's windows while it runs.
//
// Only the layer's own functions are used here, so this header needs no
// Xlib and the menu files may include it.
#pragma once

#include "platform/WinUser.h"

namespace kestrin::x11 {

// Runs a pop-up menu at a screen position (TrackPopupMenu's flags); the
// command chosen, 0 when the menu was dismissed.
UINT X11TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner);

// Runs the menu bar of a top-level window. `mouse`: the loop starts with a
// press on the bar at `point` (screen), opening the title under it;
// otherwise from the keyboard: `character` 0 selects the first title,
// another character opens the title whose mnemonic it is (nothing happens
// when none has it). The chosen command is posted as WM_COMMAND.
void X11TrackMenuBar(HWND window, bool mouse, POINT point, WCHAR character);

// Ends the thread's innermost running menu loop, its pop-ups closed and
// the pointer let go now (EndMenu).
void X11EndMenu();

// Whether a title of the window's menu bar has `character` as its
// mnemonic.
bool X11MenuBarHasMnemonic(HWND window, WCHAR character);

// Draws the menu bar band of a top-level window into its store (nothing
// without a menu bar).
void X11PaintMenuBar(HWND window);

}  // namespace kestrin::x11
