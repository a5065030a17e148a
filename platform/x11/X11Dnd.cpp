// Files dropped from other programs through the X drag-and-drop protocol.
// Until it is filled in, drops from other programs are refused by not
// announcing support.
#include "platform/x11/X11Backend.h"

namespace kestrin::x11 {

void X11DndOpened(Display*) {}
void X11DndWindowCreated(HWND, ::Window) {}
void X11DndWindowDestroyed(HWND, ::Window) {}
bool X11DndOnClientMessage(XClientMessageEvent&) { return false; }
bool X11DndOnSelectionNotify(XSelectionEvent&) { return false; }
bool X11DndOnSelectionRequest(XSelectionRequestEvent&) { return false; }

}  // namespace kestrin::x11
