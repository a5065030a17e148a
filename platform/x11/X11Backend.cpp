// The X connection, the reader thread that collects its events, message
// retrieval's pump and the dispatch of each event to its handler.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/WinUserState.h"
#include "platform/x11/X11Backend.h"

namespace kestrin::x11 {

namespace {

struct Connection {
  Display* display = nullptr;
  ::Window root = 0;
  std::mutex mutex;  // events and atoms
  std::deque<XEvent> events;
  std::map<std::string, Atom> atoms;
};

Connection& Conn() {
  static Connection* connection = new Connection;  // the reader thread outlives static destructors
  return *connection;
}

// A protocol error (a window the server destroyed meanwhile, say) is
// reported and survived: the default handler would end the program.
int OnXError(Display* display, XErrorEvent* error) {
  char text[256] = {0};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "kestrin: X error %s (request %d.%d, resource 0x%lx)\n", text, error->request_code,
               error->minor_code, error->resourceid);
  return 0;
}

int OnXIoError(Display*) {
  std::fprintf(stderr, "kestrin: the connection to the X server was lost\n");
  std::_Exit(1);
}

// Wakes every thread waiting for messages; each takes the events of its
// own windows in its next retrieval.
void WakeRetrievers() {
  user::State& state = user::GetState();
  std::lock_guard lock(state.mutex);
  user::WakeAllLocked(state);
}

// Events waiting for a thread that never retrieves messages are bounded:
// past this many the oldest are dropped.
constexpr std::size_t kMaxWaitingEvents = 100000;

void ReadEvents(Display* display) {
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    {
      Connection& c = Conn();
      std::lock_guard lock(c.mutex);
      if (c.events.size() >= kMaxWaitingEvents) c.events.pop_front();
      c.events.push_back(event);
    }
    WakeRetrievers();
  }
}

bool Open() {
  const char* headless = std::getenv("KESTRIN_HEADLESS");
  if (headless && std::strcmp(headless, "1") == 0) return false;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  if (!XInitThreads()) {
    std::fprintf(stderr, "kestrin: Xlib cannot be used from several threads\n");
    return false;
  }
  Display* display = XOpenDisplay(name);
  if (!display) {
    std::fprintf(stderr, "kestrin: cannot open the X display \"%s\"\n", name);
    return false;
  }
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIoError);
  Connection& c = Conn();
  c.display = display;
  c.root = DefaultRootWindow(display);
  XSelectInput(display, c.root, PropertyChangeMask);
  X11InputOpened(display);
  X11DndOpened(display);
  XFlush(display);
  std::thread(ReadEvents, display).detach();
  return true;
}

// The event's window, for handing it to the window's thread.
::Window EventWindow(const XEvent& event) {
  switch (event.type) {
    case ConfigureNotify: return event.xconfigure.window;
    case MapNotify: return event.xmap.window;
    case UnmapNotify: return event.xunmap.window;
    case ReparentNotify: return event.xreparent.window;
    case DestroyNotify: return event.xdestroywindow.window;
    case SelectionRequest: return event.xselectionrequest.owner;
    case MappingNotify: return 0;
    default: return event.xany.window;
  }
}

// The calling thread's events still to handle. A handler may retrieve
// messages itself (a modal loop); events it takes then queue behind the
// ones already taken, so every thread sees its events in order.
thread_local std::deque<XEvent> t_events;

// Takes the waiting events that belong to the calling thread: those of its
// windows and those of no window of the layer.
void TakeEvents() {
  std::deque<XEvent> all;
  {
    Connection& c = Conn();
    std::lock_guard lock(c.mutex);
    all.swap(c.events);
  }
  if (all.empty()) return;
  const DWORD self = GetCurrentThreadId();
  std::deque<XEvent> others;
  for (XEvent& event : all) {
    HWND owner = X11HwndOf(EventWindow(event));
    if (!owner || GetWindowThreadProcessId(owner, nullptr) == self || !IsWindow(owner))
      t_events.push_back(event);
    else
      others.push_back(event);
  }
  if (!others.empty()) {
    Connection& c = Conn();
    std::lock_guard lock(c.mutex);
    c.events.insert(c.events.begin(), others.begin(), others.end());
  }
}

void Pump() {
  TakeEvents();
  while (!t_events.empty()) {
    XEvent event = t_events.front();
    t_events.pop_front();
    X11DispatchEvent(event);
  }
  X11CollectGoneWindows();
  X11PushDamage();
  XFlush(Conn().display);
}

void Idle() {
  X11PushDamage();
  XFlush(Conn().display);
}

}  // namespace

Display* X11Display() { return Conn().display; }

void X11ReplySelection(const XSelectionRequestEvent& request, Atom property) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = request.display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(request.display, request.requestor, False, NoEventMask, &reply);
}

::Window X11Root() { return Conn().root; }

Atom X11Atom(const char* name) {
  Connection& c = Conn();
  {
    std::lock_guard lock(c.mutex);
    auto found = c.atoms.find(name);
    if (found != c.atoms.end()) return found->second;
  }
  if (!c.display) return 0;
  const Atom atom = XInternAtom(c.display, name, False);
  std::lock_guard lock(c.mutex);
  c.atoms[name] = atom;
  return atom;
}

const KestrinWindowBackend& X11BackendTable() {
  static const KestrinWindowBackend table{
      X11WindowCreated,      X11WindowDestroyed,     X11WindowPlaced,
      X11WindowTextChanged,  X11WindowIconChanged,   Pump,
      X11WindowFrameOutsets, X11InputCaptureChanged, X11InputCursorChanged,
      X11InputCursorMoved,   X11InputBeep,           Idle,
      X11WindowActivated,    X11ClipboardOffer,      X11ClipboardOwned,
      X11ClipboardFetch,
  };
  return table;
}

void X11DispatchEvent(XEvent& event) {
  if (X11InputFilterEvent(event)) return;
  switch (event.type) {
    case Expose: X11OnExpose(event.xexpose); break;
    case ConfigureNotify: X11OnConfigure(event.xconfigure); break;
    case MapNotify:
    case UnmapNotify: X11OnMapState(event); break;
    case PropertyNotify:
      if (event.xproperty.window == X11Root())
        X11OnRootProperty(event.xproperty);
      else
        X11OnWindowProperty(event.xproperty);
      break;
    case ClientMessage:
      if (!X11OnProtocolMessage(event.xclient)) X11DndOnClientMessage(event.xclient);
      break;
    case KeyPress:
    case KeyRelease: X11OnKey(event.xkey); break;
    case ButtonPress:
    case ButtonRelease: X11OnButton(event.xbutton); break;
    case MotionNotify: X11OnMotion(event.xmotion); break;
    case EnterNotify:
    case LeaveNotify: X11OnCrossing(event.xcrossing); break;
    case FocusIn:
    case FocusOut: X11OnFocus(event.xfocus); break;
    case KeymapNotify: X11OnKeymap(event.xkeymap); break;
    case MappingNotify: X11OnMapping(event.xmapping); break;
    case SelectionNotify: X11DndOnSelectionNotify(event.xselection); break;
    case SelectionRequest:
      // A selection request nobody answers is refused, so the requestor
      // does not wait for it.
      if (!X11DndOnSelectionRequest(event.xselectionrequest)) X11ReplySelection(event.xselectionrequest, 0);
      break;
    case ReparentNotify:
    case DestroyNotify:
    case GravityNotify:
    case CirculateNotify:
    case VisibilityNotify:
    case NoExpose:
    case GraphicsExpose:
    case SelectionClear: break;
    default: X11InputOnOtherEvent(event); break;
  }
}

}  // namespace kestrin::x11

const KestrinWindowBackend* KestrinWindowBackendInUse() {
  static const KestrinWindowBackend* const backend = kestrin::x11::Open() ? &kestrin::x11::X11BackendTable() : nullptr;
  return backend;
}
