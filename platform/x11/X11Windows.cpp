// Top-level windows as X windows: their lifetime, geometry, state and the
// window manager's protocols.
//
// The layer's geometry is the truth the program sees. A top-level's window
// rectangle is the window manager's frame: the X window is its client part,
// inset by the frame extents the manager publishes. The layer's own changes
// are sent to X; changes made by the manager (a user moving, resizing,
// maximising or closing a window) come back as the layer's own calls, made
// while X11ChangeFromServer() is true so that they are not sent back.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/WinIcon.h"
#include "platform/WinUserState.h"
#include "platform/detail/Utf.h"
#include "platform/x11/X11Backend.h"

namespace kestrin::x11 {

namespace {

enum class Kind { kNormal, kDialog, kUtility, kPopup };

struct Top {
  HWND hwnd = nullptr;
  ::Window xid = 0;
  DWORD threadId = 0;
  Kind kind = Kind::kNormal;
  bool overrideRedirect = false;
  bool decorated = false;  // the window manager draws a frame around it
  bool fullScreen = false;
  bool mapped = false;  // as asked
  bool iconic = false;  // as asked or learnt
  RECT extents{};
  // Client geometries asked of X (root coordinates), oldest first, so that
  // their notifications are not taken for the manager's own changes.
  std::deque<RECT> pending;
  RECT asked{};  // the client geometry last asked or learnt
  // The sizes asked while the window was hidden, until the server reports
  // it mapped. The manager answers such requests late, after the window is
  // shown, and may tell an older size before the last: those answers are
  // not its placement.
  std::vector<SIZE> hiddenSizes;
  long states = -1;  // the _NET_WM_STATE bits last set
};

std::mutex g_mutex;
std::map<HWND, Top> g_tops;
std::map<::Window, HWND> g_byX;
// The extents the manager gave the last window of each kind, for a first
// guess while it answers.
std::map<Kind, RECT> g_knownExtents;
thread_local int t_fromServer = 0;

using FromServer = X11FromServer;

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What the backend needs of a layer window, read under the layer's lock.
struct View {
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};
  HWND owner = nullptr;
  DWORD threadId = 0;
  bool visible = false;
  std::u16string text;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
};

bool ViewOf(HWND hwnd, View& view) {
  user::State& state = user::GetState();
  std::lock_guard lock(state.mutex);
  auto w = user::FindWindowLocked(state, hwnd);
  if (!w || w->parent) return false;
  view.style = w->style;
  view.exStyle = w->exStyle;
  view.rect = w->rect;
  view.owner = w->owner;
  view.threadId = w->threadId;
  view.visible = (w->style & WS_VISIBLE) != 0;
  view.text = w->text;
  if (w->cls) {
    view.icon = w->cls->icon;
    view.iconSmall = w->cls->iconSmall;
  }
  return true;
}

// Popups without a caption (menus, tooltips, drop-down lists, splash
// windows) are drawn where the program says, over everything, without a
// frame and without ever taking the keyboard focus from X.
bool IsPopup(const View& v) { return (v.style & WS_POPUP) && (v.style & WS_CAPTION) != WS_CAPTION; }

// A caption-less window that covers a whole monitor and may be activated
// is a full-screen window: the manager keeps it above its panels.
bool IsFullScreen(const View& v) {
  if (!IsPopup(v) || (v.exStyle & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) || (v.style & WS_CHILD)) return false;
  HMONITOR monitor = MonitorFromRect(&v.rect, MONITOR_DEFAULTTONULL);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  return monitor && GetMonitorInfoW(monitor, &info) && SameRect(info.rcMonitor, v.rect);
}

Kind KindOf(const View& v) {
  if (IsPopup(v) && !IsFullScreen(v)) return Kind::kPopup;
  if (v.exStyle & WS_EX_TOOLWINDOW) return Kind::kUtility;
  if ((v.style & WS_POPUP) || (v.exStyle & WS_EX_DLGMODALFRAME) || v.owner) return Kind::kDialog;
  return Kind::kNormal;
}

bool WindowManagerRunning() {
  Display* d = X11Display();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, X11Root(), X11Atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW,
                                        &type, &format, &count, &after, &data) == Success &&
                     data && type == XA_WINDOW && format == 32 && count == 1;
  if (data) XFree(data);
  return found;
}

// Reads a window's _NET_FRAME_EXTENTS. A property of the wrong type, size
// or with absurd values is reported and ignored.
bool ReadExtents(::Window xid, RECT& out) {
  Display* d = X11Display();
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, xid, X11Atom("_NET_FRAME_EXTENTS"), 0, 4, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) != Success)
    return false;
  bool ok = false;
  if (data && type == XA_CARDINAL && format == 32 && count == 4) {
    const auto* v = reinterpret_cast<const unsigned long*>(data);  // format 32 arrives as longs
    if (v[0] <= 1000 && v[1] <= 1000 && v[2] <= 1000 && v[3] <= 1000) {
      out = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[2]), static_cast<LONG>(v[1]), static_cast<LONG>(v[3])};
      ok = true;
    }
  }
  if (data && !ok) std::fprintf(stderr, "kestrin: ignoring a malformed _NET_FRAME_EXTENTS on window 0x%lx\n", xid);
  if (data) XFree(data);
  return ok;
}

RECT ClientGeometry(const Top& t, const RECT& outer) {
  RECT r = outer;
  if (t.decorated) {
    r.left += t.extents.left;
    r.top += t.extents.top;
    r.right -= t.extents.right;
    r.bottom -= t.extents.bottom;
  }
  // X has no empty windows.
  r.right = std::max(r.right, r.left + 1);
  r.bottom = std::max(r.bottom, r.top + 1);
  return r;
}

void SetAtoms(::Window xid, const char* property, const std::vector<Atom>& atoms) {
  std::vector<unsigned long> values(atoms.begin(), atoms.end());
  XChangeProperty(X11Display(), xid, X11Atom(property), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

void SetCardinals(::Window xid, const char* property, const std::vector<unsigned long>& values) {
  XChangeProperty(X11Display(), xid, X11Atom(property), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
}

// The size hints: where the program put the window (the client's own
// position, whatever the frame), and a fixed size for windows without a
// sizing border.
void SetNormalHints(const Top& t, const View& v, const RECT& client) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  hints->flags = USPosition | USSize | PWinGravity;
  hints->x = client.left;
  hints->y = client.top;
  hints->width = client.right - client.left;
  hints->height = client.bottom - client.top;
  hints->win_gravity = StaticGravity;
  if (!(v.style & WS_THICKFRAME) && !t.fullScreen) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = hints->width;
    hints->min_height = hints->max_height = hints->height;
  }
  XSetWMNormalHints(X11Display(), t.xid, hints);
  XFree(hints);
}

// What the manager may offer for the window, and what its frame shows:
// managers draw their buttons from the decorations, not from the functions,
// so a dialog without minimise and maximise boxes must say so in both.
void SetFunctions(const Top& t, const View& v) {
  enum : unsigned long { kFunctions = 1, kDecorations = 2 };
  enum : unsigned long { kResize = 2, kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32 };
  enum : unsigned long { kBorder = 2, kHandle = 4, kTitle = 8, kMenu = 16, kMinimizeBox = 32, kMaximizeBox = 64 };
  unsigned long functions = kMove | kClose;
  unsigned long decorations = kBorder;
  if ((v.style & WS_CAPTION) == WS_CAPTION) decorations |= kTitle;
  if ((v.style & WS_SYSMENU) && !(v.exStyle & WS_EX_DLGMODALFRAME)) decorations |= kMenu;
  if (v.style & WS_THICKFRAME) {
    functions |= kResize;
    decorations |= kHandle;
  }
  if (v.style & WS_MINIMIZEBOX) {
    functions |= kMinimize;
    decorations |= kMinimizeBox;
  }
  if (v.style & WS_MAXIMIZEBOX) {
    functions |= kMaximize;
    decorations |= kMaximizeBox;
  }
  const unsigned long hints[5] = {kFunctions | kDecorations, functions, decorations, 0, 0};
  const Atom atom = X11Atom("_MOTIF_WM_HINTS");
  XChangeProperty(X11Display(), t.xid, atom, atom, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hints),
                  5);
}

void SetKindProperties(Top& t, const View& v, ::Window owner) {
  Display* d = X11Display();
  t.fullScreen = IsFullScreen(v);
  t.kind = KindOf(v);
  t.overrideRedirect = t.kind == Kind::kPopup;
  t.decorated = !t.overrideRedirect && !t.fullScreen && WindowManagerRunning();
  XSetWindowAttributes attributes{};
  attributes.override_redirect = t.overrideRedirect ? True : False;
  attributes.save_under = t.overrideRedirect ? True : False;
  XChangeWindowAttributes(d, t.xid, CWOverrideRedirect | CWSaveUnder, &attributes);
  const char* type = t.kind == Kind::kPopup     ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
                     : t.kind == Kind::kUtility ? "_NET_WM_WINDOW_TYPE_UTILITY"
                     : t.kind == Kind::kDialog  ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                                : "_NET_WM_WINDOW_TYPE_NORMAL";
  SetAtoms(t.xid, "_NET_WM_WINDOW_TYPE", {X11Atom(type)});
  XWMHints* hints = XAllocWMHints();
  if (hints) {
    hints->flags = InputHint | StateHint;
    hints->input = (t.overrideRedirect || (v.exStyle & WS_EX_NOACTIVATE)) ? False : True;
    hints->initial_state = (v.style & WS_MINIMIZE) ? IconicState : NormalState;
    XSetWMHints(d, t.xid, hints);
    XFree(hints);
  }
  if (owner)
    XSetTransientForHint(d, t.xid, owner);
  else
    XDeleteProperty(d, t.xid, XA_WM_TRANSIENT_FOR);
  SetFunctions(t, v);
}

long StateBits(const Top& t, const View& v) {
  long bits = 0;
  if (v.exStyle & WS_EX_TOPMOST) bits |= 1;
  if (v.style & WS_MAXIMIZE) bits |= 2;
  if (t.fullScreen) bits |= 4;
  return bits;
}

const char* const kStateNames[] = {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_MAXIMIZED_VERT",
                                   "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN"};

std::vector<Atom> StateAtoms(long bits) {
  std::vector<Atom> atoms;
  if (bits & 1) atoms.push_back(X11Atom(kStateNames[0]));
  if (bits & 2) {
    atoms.push_back(X11Atom(kStateNames[1]));
    atoms.push_back(X11Atom(kStateNames[2]));
  }
  if (bits & 4) atoms.push_back(X11Atom(kStateNames[3]));
  return atoms;
}

// Unmapped, the window's own property is read by the manager when it maps
// the window; mapped, the manager is asked (EWMH: a client message to the
// root window per changed state).
void ApplyStates(Top& t, long bits) {
  if (bits == t.states) return;
  const long before = t.states < 0 ? 0 : t.states;
  t.states = bits;
  if (!t.mapped || t.overrideRedirect) {
    SetAtoms(t.xid, "_NET_WM_STATE", StateAtoms(bits));
    return;
  }
  Display* d = X11Display();
  auto ask = [&](long bit, const char* first, const char* second) {
    if ((before & bit) == (bits & bit)) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = t.xid;
    e.xclient.message_type = X11Atom("_NET_WM_STATE");
    e.xclient.format = 32;
    e.xclient.data.l[0] = (bits & bit) ? 1 : 0;  // add : remove
    e.xclient.data.l[1] = static_cast<long>(X11Atom(first));
    e.xclient.data.l[2] = second ? static_cast<long>(X11Atom(second)) : 0;
    e.xclient.data.l[3] = 1;  // a normal application
    XSendEvent(d, X11Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  };
  ask(1, kStateNames[0], nullptr);
  ask(2, kStateNames[1], kStateNames[2]);
  ask(4, kStateNames[3], nullptr);
}

void RequestExtents(::Window xid) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  e.xclient.message_type = X11Atom("_NET_REQUEST_FRAME_EXTENTS");
  e.xclient.format = 32;
  XSendEvent(X11Display(), X11Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(X11Display());
}

// Asks the manager what frame it will give the window, and waits a little
// for the answer: the layer's client area is computed from it before the
// program sees the window.
void LearnExtents(Top& t) {
  if (!t.decorated) {
    t.extents = RECT{};
    return;
  }
  auto known = g_knownExtents.find(t.kind);
  if (known != g_knownExtents.end()) t.extents = known->second;
  RequestExtents(t.xid);
  if (known != g_knownExtents.end()) return;  // the answer corrects the guess when it comes
  for (int i = 0; i < 50; ++i) {
    RECT got{};
    if (ReadExtents(t.xid, got)) {
      t.extents = got;
      g_knownExtents[t.kind] = got;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
}

void SetTitle(::Window xid, const std::u16string& text) {
  Display* d = X11Display();
  const std::string utf8 = kestrin::platform::Utf16ToUtf8(text);
  XChangeProperty(d, xid, X11Atom("_NET_WM_NAME"), X11Atom("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  // WM_NAME is Latin-1; what it cannot hold shows as '?'.
  std::string latin;
  for (char16_t c : text) latin.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  XChangeProperty(d, xid, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(latin.data()), static_cast<int>(latin.size()));
}

// Appends an icon's pixels as _NET_WM_ICON wants them: width, height, then
// ARGB rows, top first.
bool AppendIcon(HICON icon, std::vector<unsigned long>& out) {
  if (!icon) return false;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return false;
  bool ok = false;
  DIBSECTION dib{};
  if (info.hbmColor && GetObjectW(info.hbmColor, sizeof dib, &dib) == sizeof dib && dib.dsBm.bmBits &&
      dib.dsBm.bmBitsPixel == 32 && dib.dsBm.bmWidth > 0 && dib.dsBm.bmHeight > 0 && dib.dsBm.bmWidth <= 1024 &&
      dib.dsBm.bmHeight <= 1024) {
    const int w = dib.dsBm.bmWidth, h = dib.dsBm.bmHeight;
    const auto* bits = static_cast<const std::uint8_t*>(dib.dsBm.bmBits);
    bool anyAlpha = false;
    for (int i = 0; i < w * h && !anyAlpha; ++i) anyAlpha = bits[i * 4 + 3] != 0;
    out.push_back(static_cast<unsigned long>(w));
    out.push_back(static_cast<unsigned long>(h));
    const bool bottomUp = dib.dsBmih.biHeight > 0;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = bits + static_cast<std::size_t>(bottomUp ? h - 1 - y : y) * dib.dsBm.bmWidthBytes;
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = row + x * 4;
        const unsigned long alpha = anyAlpha ? p[3] : 0xFF;
        out.push_back((alpha << 24) | (static_cast<unsigned long>(p[2]) << 16) |
                      (static_cast<unsigned long>(p[1]) << 8) | p[0]);
      }
    }
    ok = true;
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return ok;
}

void SetIcons(::Window xid, HICON icon, HICON small) {
  std::vector<unsigned long> data;
  AppendIcon(small, data);
  if (icon != small) AppendIcon(icon, data);
  if (data.empty()) {
    XDeleteProperty(X11Display(), xid, X11Atom("_NET_WM_ICON"));
    return;
  }
  SetCardinals(xid, "_NET_WM_ICON", data);
}

// The client's position on the root window.
RECT RootGeometry(const XConfigureEvent& e) {
  int x = e.x, y = e.y;
  if (!e.send_event) {
    ::Window child = 0;
    XTranslateCoordinates(X11Display(), e.window, X11Root(), 0, 0, &x, &y, &child);
  }
  return RECT{x, y, x + e.width, y + e.height};
}

void Remember(std::vector<SIZE>& sizes, const RECT& r) {
  if (sizes.size() < 16) sizes.push_back(SIZE{r.right - r.left, r.bottom - r.top});
}

void Withdraw(Top& t) {
  Display* d = X11Display();
  if (t.overrideRedirect)
    XUnmapWindow(d, t.xid);
  else
    XWithdrawWindow(d, t.xid, DefaultScreen(d));
  t.mapped = false;
  t.iconic = false;
  t.pending.clear();
  t.hiddenSizes.clear();
  Remember(t.hiddenSizes, t.asked);
}

}  // namespace

::Window X11WindowOf(HWND window) {
  std::lock_guard lock(g_mutex);
  auto found = g_tops.find(window);
  return found == g_tops.end() ? 0 : found->second.xid;
}

HWND X11HwndOf(::Window window) {
  if (!window) return nullptr;
  std::lock_guard lock(g_mutex);
  auto found = g_byX.find(window);
  return found == g_byX.end() ? nullptr : found->second;
}

RECT X11FrameExtents(HWND window) {
  std::lock_guard lock(g_mutex);
  auto found = g_tops.find(window);
  return found == g_tops.end() || !found->second.decorated ? RECT{} : found->second.extents;
}

bool X11ChangeFromServer() { return t_fromServer > 0; }

X11FromServer::X11FromServer() { ++t_fromServer; }

X11FromServer::~X11FromServer() { --t_fromServer; }

std::vector<X11Presented> X11ThreadWindows(DWORD threadId) {
  std::vector<X11Presented> out;
  std::lock_guard lock(g_mutex);
  for (const auto& [hwnd, t] : g_tops)
    if (t.threadId == threadId && t.mapped && !t.iconic)
      out.push_back(X11Presented{hwnd, t.xid, t.decorated ? t.extents : RECT{}});
  return out;
}

void X11WindowCreated(HWND hwnd) {
  Display* d = X11Display();
  View v;
  if (!d || !ViewOf(hwnd, v)) return;
  ::Window xid = 0;
  const ::Window owner = v.owner ? X11WindowOf(v.owner) : 0;
  {
    std::lock_guard lock(g_mutex);
    if (g_tops.count(hwnd)) return;
    Top t;
    t.hwnd = hwnd;
    t.threadId = v.threadId;
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = 0;  // no background: Expose repaints from the store
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = ExposureMask | StructureNotifyMask | PropertyChangeMask | KeyPressMask | KeyReleaseMask |
                            ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask | FocusChangeMask | KeymapStateMask;
    const RECT start = ClientGeometry(t, v.rect);
    t.xid = XCreateWindow(d, X11Root(), start.left, start.top, static_cast<unsigned>(start.right - start.left),
                          static_cast<unsigned>(start.bottom - start.top), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWBackPixmap | CWBitGravity | CWEventMask, &attributes);
    if (!t.xid) return;
    xid = t.xid;
    XClassHint* cls = XAllocClassHint();
    if (cls) {
      char name[] = "kestrin", className[] = "Kestrin";
      cls->res_name = name;
      cls->res_class = className;
      XSetClassHint(d, xid, cls);
      XFree(cls);
    }
    Atom protocols[] = {X11Atom("WM_DELETE_WINDOW"), X11Atom("_NET_WM_PING")};
    XSetWMProtocols(d, xid, protocols, 2);
    SetCardinals(xid, "_NET_WM_PID", {static_cast<unsigned long>(getpid())});
    SetKindProperties(t, v, owner);
    LearnExtents(t);
    t.asked = ClientGeometry(t, v.rect);
    XMoveResizeWindow(d, xid, t.asked.left, t.asked.top, static_cast<unsigned>(t.asked.right - t.asked.left),
                      static_cast<unsigned>(t.asked.bottom - t.asked.top));
    Remember(t.hiddenSizes, start);
    Remember(t.hiddenSizes, t.asked);
    g_byX[xid] = hwnd;
    g_tops[hwnd] = std::move(t);
  }
  SetTitle(xid, v.text);
  SetIcons(xid, v.icon, v.iconSmall);
  X11InputWindowCreated(hwnd, xid);
  X11DndWindowCreated(hwnd, xid);
  XFlush(d);
}

void X11WindowDestroyed(HWND hwnd) {
  ::Window xid = 0;
  {
    std::lock_guard lock(g_mutex);
    auto found = g_tops.find(hwnd);
    if (found == g_tops.end()) return;
    xid = found->second.xid;
    g_byX.erase(xid);
    g_tops.erase(found);
  }
  X11InputWindowDestroyed(hwnd, xid);
  X11DndWindowDestroyed(hwnd, xid);
  X11ForgetPresentation(hwnd);
  XDestroyWindow(X11Display(), xid);
  XFlush(X11Display());
}

void X11CollectGoneWindows() {
  std::vector<HWND> all;
  {
    std::lock_guard lock(g_mutex);
    for (const auto& entry : g_tops) all.push_back(entry.first);
  }
  for (HWND hwnd : all)
    if (!IsWindow(hwnd)) X11WindowDestroyed(hwnd);
}

namespace {

// Applies the layer's state to the X window; true when the frame the
// manager gives the window changed, so that the layer's client area must be
// computed again.
bool Place(HWND hwnd, UINT flags) {
  Display* d = X11Display();
  View v;
  if (!d || !ViewOf(hwnd, v)) return false;
  const ::Window owner = v.owner ? X11WindowOf(v.owner) : 0;
  // A popup activated before it was shown takes the keyboard once mapped.
  const bool activePopup = !(v.exStyle & WS_EX_NOACTIVATE) && GetActiveWindow() == hwnd;
  std::lock_guard lock(g_mutex);
  auto found = g_tops.find(hwnd);
  if (found == g_tops.end()) return false;
  Top& t = found->second;
  if (!v.visible) {
    if (t.mapped) Withdraw(t);
    return false;
  }
  bool reframed = false;
  const bool minimized = v.style & WS_MINIMIZE;
  const bool maximized = v.style & WS_MAXIMIZE;
  if (!t.mapped) {
    // Kind and frame are settled each time the window is shown: styles may
    // have changed while it was hidden.
    const bool wasDecorated = t.decorated;
    const Kind wasKind = t.kind;
    const RECT wasExtents = t.extents;
    SetKindProperties(t, v, owner);
    if (t.decorated != wasDecorated || t.kind != wasKind) LearnExtents(t);
    reframed = t.decorated != wasDecorated || (t.decorated && !SameRect(t.extents, wasExtents));
  } else if (flags & SWP_FRAMECHANGED) {
    SetFunctions(t, v);
  }
  ApplyStates(t, StateBits(t, v));
  if (!minimized && !maximized) {
    const RECT client = ClientGeometry(t, v.rect);
    if (!t.mapped || !SameRect(client, t.asked)) {
      XMoveResizeWindow(d, t.xid, client.left, client.top, static_cast<unsigned>(client.right - client.left),
                        static_cast<unsigned>(client.bottom - client.top));
      if (t.pending.size() >= 16) t.pending.pop_front();
      t.pending.push_back(client);
      if (!t.mapped) Remember(t.hiddenSizes, client);
      t.asked = client;
      if (!t.overrideRedirect) SetNormalHints(t, v, client);
    }
  }
  if (!t.mapped) {
    XMapRaised(d, t.xid);
    t.mapped = true;
    t.iconic = minimized;
    if (t.overrideRedirect && activePopup && !minimized) XSetInputFocus(d, t.xid, RevertToParent, CurrentTime);
  } else if (minimized && !t.iconic) {
    XIconifyWindow(d, t.xid, DefaultScreen(d));
    t.iconic = true;
  } else if (!minimized && t.iconic) {
    XMapRaised(d, t.xid);
    t.iconic = false;
  } else if (!(flags & SWP_NOZORDER) && !minimized) {
    XRaiseWindow(d, t.xid);
  }
  XFlush(d);
  return reframed;
}

}  // namespace

void X11WindowPlaced(HWND hwnd, UINT flags) {
  if (t_fromServer || !Place(hwnd, flags)) return;
  // The layer's outer rectangle stays; its client area takes the new frame.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void X11WindowActivated(HWND hwnd) {
  if (t_fromServer) return;
  Display* d = X11Display();
  const bool activatable = !(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
  std::lock_guard lock(g_mutex);
  auto found = g_tops.find(hwnd);
  if (!d || found == g_tops.end()) return;
  const Top& t = found->second;
  if (t.overrideRedirect) {
    // No manager gives a popup the keyboard: one the program activates
    // (not a list or tip shown without activation) takes it itself, or its
    // keys would go to the window under it. Mapped without a manager, it
    // is viewable by the time the server reads this request.
    if (activatable && t.mapped) {
      XSetInputFocus(d, t.xid, RevertToParent, CurrentTime);
      XFlush(d);
    }
    return;
  }
  // An unmapped window is focused by the manager when it maps it.
  if (!t.mapped || t.iconic) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = t.xid;
  e.xclient.message_type = X11Atom("_NET_ACTIVE_WINDOW");
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;  // a normal application
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, X11Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

void X11WindowTextChanged(HWND hwnd) {
  View v;
  const ::Window xid = X11WindowOf(hwnd);
  if (!xid || !ViewOf(hwnd, v)) return;
  SetTitle(xid, v.text);
  XFlush(X11Display());
}

void X11WindowIconChanged(HWND hwnd) {
  View v;
  const ::Window xid = X11WindowOf(hwnd);
  if (!xid || !ViewOf(hwnd, v)) return;
  SetIcons(xid, v.icon, v.iconSmall);
  XFlush(X11Display());
}

BOOL X11WindowFrameOutsets(HWND hwnd, RECT* outsets) {
  std::lock_guard lock(g_mutex);
  auto found = g_tops.find(hwnd);
  if (found == g_tops.end() || !found->second.decorated) return FALSE;
  *outsets = found->second.extents;
  return TRUE;
}

void X11OnConfigure(const XConfigureEvent& e) {
  const HWND hwnd = X11HwndOf(e.window);
  if (!hwnd) return;
  const RECT client = RootGeometry(e);
  RECT outer;
  {
    std::lock_guard lock(g_mutex);
    auto found = g_tops.find(hwnd);
    if (found == g_tops.end()) return;
    Top& t = found->second;
    if (!t.mapped || t.iconic || t.overrideRedirect) return;
    const SIZE size{client.right - client.left, client.bottom - client.top};
    auto same = [&](const SIZE& s) { return s.cx == size.cx && s.cy == size.cy; };
    const bool latest = same(SIZE{t.asked.right - t.asked.left, t.asked.bottom - t.asked.top});
    if (!latest && std::any_of(t.hiddenSizes.begin(), t.hiddenSizes.end(), same)) return;
    auto ours = std::find_if(t.pending.begin(), t.pending.end(), [&](const RECT& r) { return SameRect(r, client); });
    if (ours != t.pending.end()) {
      t.pending.erase(t.pending.begin(), ours + 1);
      return;
    }
    t.pending.clear();
    t.asked = client;
    outer = client;
    if (t.decorated) {
      outer.left -= t.extents.left;
      outer.top -= t.extents.top;
      outer.right += t.extents.right;
      outer.bottom += t.extents.bottom;
    }
  }
  RECT now{};
  if (!GetWindowRect(hwnd, &now) || SameRect(now, outer) || IsIconic(hwnd)) return;
  FromServer guard;
  SetWindowPos(hwnd, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void X11OnMapState(const XEvent& e) {
  const HWND hwnd = X11HwndOf(e.type == MapNotify ? e.xmap.window : e.xunmap.window);
  if (!hwnd) return;
  bool minimize = false, restore = false;
  {
    std::lock_guard lock(g_mutex);
    auto found = g_tops.find(hwnd);
    if (found == g_tops.end()) return;
    Top& t = found->second;
    if (e.type == MapNotify) t.hiddenSizes.clear();  // answers from here on are the manager's
    if (t.overrideRedirect || !t.mapped) return;
    if (e.type == UnmapNotify && !t.iconic && IsWindowVisible(hwnd) && !IsIconic(hwnd)) {
      t.iconic = true;  // the manager iconified it
      minimize = true;
    } else if (e.type == MapNotify && t.iconic) {
      t.iconic = false;
      restore = IsIconic(hwnd) != FALSE;  // the manager brought it back
    }
  }
  FromServer guard;
  if (minimize) ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
  if (restore) ShowWindow(hwnd, SW_RESTORE);
}

void X11OnWindowProperty(const XPropertyEvent& e) {
  const HWND hwnd = X11HwndOf(e.window);
  if (!hwnd) return;
  if (e.atom == X11Atom("_NET_FRAME_EXTENTS")) {
    RECT extents{};
    if (!ReadExtents(e.window, extents)) return;
    RECT outer;
    {
      std::lock_guard lock(g_mutex);
      auto found = g_tops.find(hwnd);
      if (found == g_tops.end() || !found->second.decorated || SameRect(found->second.extents, extents)) return;
      Top& t = found->second;
      t.extents = extents;
      g_knownExtents[t.kind] = extents;
      // The manager keeps the client where it is and grows the frame.
      outer = RECT{t.asked.left - extents.left, t.asked.top - extents.top, t.asked.right + extents.right,
                   t.asked.bottom + extents.bottom};
    }
    FromServer guard;
    if (IsIconic(hwnd) || IsZoomed(hwnd))
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    else
      SetWindowPos(hwnd, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return;
  }
  if (e.atom == X11Atom("_NET_WM_STATE") && e.state == PropertyNewValue) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(e.display, e.window, e.atom, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) !=
        Success)
      return;
    bool vertical = false, horizontal = false;
    if (data && type == XA_ATOM && format == 32) {
      const auto* atoms = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        vertical = vertical || atoms[i] == X11Atom(kStateNames[1]);
        horizontal = horizontal || atoms[i] == X11Atom(kStateNames[2]);
      }
    }
    if (data) XFree(data);
    const bool maximized = vertical && horizontal;
    if (IsIconic(hwnd) || maximized == (IsZoomed(hwnd) != FALSE)) return;
    {
      std::lock_guard lock(g_mutex);
      auto found = g_tops.find(hwnd);
      if (found == g_tops.end()) return;
      found->second.states = (found->second.states & ~2L) | (maximized ? 2L : 0L);
    }
    FromServer guard;
    ShowWindow(hwnd, maximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
  }
}

bool X11OnProtocolMessage(const XClientMessageEvent& e) {
  if (e.message_type != X11Atom("WM_PROTOCOLS") || e.format != 32) return false;
  const Atom protocol = static_cast<Atom>(e.data.l[0]);
  if (protocol == X11Atom("_NET_WM_PING")) {
    XEvent reply{};
    reply.xclient = e;
    reply.xclient.window = X11Root();
    XSendEvent(X11Display(), X11Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &reply);
    return true;
  }
  if (protocol == X11Atom("WM_DELETE_WINDOW")) {
    const HWND hwnd = X11HwndOf(e.window);
    // A disabled window (the owner of a modal dialog) takes no commands.
    if (hwnd && IsWindowEnabled(hwnd)) PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  }
  return false;
}

}  // namespace kestrin::x11

unsigned long KestrinBackendWindowId(HWND window) { return kestrin::x11::X11WindowOf(window); }

BOOL KestrinBackendAttachProcessWindows(unsigned long pid, HWND owner) {
  using namespace kestrin::x11;
  Display* d = X11Display();
  const ::Window parent = owner ? X11WindowOf(GetAncestor(owner, GA_ROOT)) : 0;
  if (!d || !parent || !pid) return FALSE;
  // A 32-bit list property, empty when absent or of another type.
  auto longs = [d](::Window window, const char* name, Atom type) {
    std::vector<unsigned long> values;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, window, X11Atom(name), 0, 4096, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data && actual == type && format == 32)
      values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    return values;
  };
  bool attached = false;
  for (unsigned long client : longs(X11Root(), "_NET_CLIENT_LIST", XA_WINDOW)) {
    if (client == parent || longs(client, "_NET_WM_PID", XA_CARDINAL) != std::vector<unsigned long>{pid}) continue;
    XSetTransientForHint(d, client, parent);
    attached = true;
  }
  if (attached) XFlush(d);
  return attached ? TRUE : FALSE;
}
