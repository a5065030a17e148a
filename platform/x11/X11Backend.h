// The X11 backend of the window manager: the connection, the top-level
// windows' X windows and the one place where X events are handed out.
//
// The core (X11Backend.cpp, X11Windows.cpp, X11Present.cpp) owns the
// connection, window lifetime, geometry, presentation and the window
// manager's protocols. Input (keys, input method, pointer, grabs, focus,
// cursors, monitors, the display profile) and drag and drop fill the entry
// points declared at the end of this file in their own files.
//
// Events are read by a reader thread and handed to the thread that owns the
// window they concern, inside its message retrieval; every entry point
// below runs on that thread without the layer's lock, so it may call the
// layer's public functions.
//
// Include this header after the layer's own headers: Xlib defines macros
// (None, True, Status, ...) that would clash with names declared later.
#pragma once

#include <string>
#include <vector>

#include "platform/WinUser.h"
#include "platform/WinUserBackend.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace kestrin::x11 {

// The open connection; null when headless.
Display* X11Display();
// The root window of the default screen.
::Window X11Root();
// An atom by name, interned once.
Atom X11Atom(const char* name);

// The X window of a top-level window (0: none) and back (null: none of
// ours).
::Window X11WindowOf(HWND window);
HWND X11HwndOf(::Window window);
// The window manager's frame around a managed top-level (0s for
// override-redirect windows and before it is known).
RECT X11FrameExtents(HWND window);
// True while the calling thread handles a change that came from X, so that
// the layer's resulting calls are not sent back to X. Handlers that make
// the layer follow X (a FocusIn activating a window, say) hold an
// X11FromServer while they call the layer.
bool X11ChangeFromServer();
class X11FromServer {
 public:
  X11FromServer();
  ~X11FromServer();
  X11FromServer(const X11FromServer&) = delete;
  X11FromServer& operator=(const X11FromServer&) = delete;
};

// Tells the requestor of a selection where its answer is (`property`; 0:
// refused), on the connection the request came on.
void X11ReplySelection(const XSelectionRequestEvent& request, Atom property);

// The layer's backend table (X11Backend.cpp).
const KestrinWindowBackend& X11BackendTable();
// Hands one event to its handler.
void X11DispatchEvent(XEvent& event);

// ------------------------------------------ the core's own (X11Windows.cpp)
void X11WindowCreated(HWND window);
void X11WindowDestroyed(HWND window);
void X11WindowPlaced(HWND window, UINT flags);
// Asks the window manager to activate (focus) a managed top-level.
void X11WindowActivated(HWND window);
void X11WindowTextChanged(HWND window);
void X11WindowIconChanged(HWND window);
BOOL X11WindowFrameOutsets(HWND window, RECT* outsets);
// Forgets the X windows of layer windows that are gone.
void X11CollectGoneWindows();
void X11OnConfigure(const XConfigureEvent& event);
void X11OnMapState(const XEvent& event);
void X11OnWindowProperty(const XPropertyEvent& event);
// WM_PROTOCOLS (close requests, pings); false when the message is another.
bool X11OnProtocolMessage(const XClientMessageEvent& event);

// The calling thread's shown top-levels, for presentation.
struct X11Presented {
  HWND hwnd;
  ::Window xid;
  RECT extents;  // the part of the window's store outside its X window
};
std::vector<X11Presented> X11ThreadWindows(DWORD threadId);

// ----------------------------------------- presentation (X11Present.cpp)
// Puts what was drawn into the stores of the calling thread's top-levels
// since the last push on their X windows; nothing drawn, nothing sent.
void X11PushDamage();
// Repaints an exposed part of a window from its store.
void X11OnExpose(const XExposeEvent& event);
void X11ForgetPresentation(HWND window);

// ------------------------------------------------ input (X11Input*.cpp,
// X11Xim*, X11Cursor*, X11Monitor*, X11Icc*)
// Once the connection is open (no windows exist yet; must not make any).
void X11InputOpened(Display* display);
// A top-level's X window was made / is about to be destroyed.
void X11InputWindowCreated(HWND window, ::Window xwindow);
void X11InputWindowDestroyed(HWND window, ::Window xwindow);
// Offered every event first (the input method's XFilterEvent); true when
// the event is taken.
bool X11InputFilterEvent(XEvent& event);
void X11OnKey(XKeyEvent& event);                // KeyPress, KeyRelease
void X11OnButton(XButtonEvent& event);          // ButtonPress, ButtonRelease
void X11OnMotion(XMotionEvent& event);          // MotionNotify
void X11OnCrossing(XCrossingEvent& event);      // EnterNotify, LeaveNotify
void X11OnFocus(XFocusChangeEvent& event);      // FocusIn, FocusOut
void X11OnKeymap(XKeymapEvent& event);          // KeymapNotify
void X11OnMapping(XMappingEvent& event);        // MappingNotify
void X11OnRootProperty(XPropertyEvent& event);  // the root's properties (work area, ICC profile)
// Events of extensions (XRandR); true when taken.
bool X11InputOnOtherEvent(XEvent& event);
// The layer's capture, cursor, pointer position and bell.
void X11InputCaptureChanged(HWND capture);
void X11InputCursorChanged(HCURSOR cursor);
void X11InputCursorMoved(int x, int y);
void X11InputBeep();

// ------------------------------------------- drag and drop (X11Dnd*.cpp)
void X11DndOpened(Display* display);
void X11DndWindowCreated(HWND window, ::Window xwindow);
void X11DndWindowDestroyed(HWND window, ::Window xwindow);
// The drag-and-drop protocol's client messages; true when taken.
bool X11DndOnClientMessage(XClientMessageEvent& event);
// Selection events (the dropped data arriving); true when taken.
bool X11DndOnSelectionNotify(XSelectionEvent& event);
bool X11DndOnSelectionRequest(XSelectionRequestEvent& event);

// ------------------------------------- the CLIPBOARD selection (X11Clipboard.cpp)
// The backend table's clipboard entries; any thread, no messages needed.
void X11ClipboardOffer(const std::string* text);
BOOL X11ClipboardOwned();
BOOL X11ClipboardFetch(std::string* text);

}  // namespace kestrin::x11
