// Keyboard, pointer, grabs, focus, cursors and monitors under X. Every
// event becomes the layer's own input call, the same one headless
// injection makes, so both give the same messages.
#include <X11/XKBlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/WinUserState.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11InputParts.h"
#include "platform/x11/X11Keys.h"

namespace kestrin::x11 {

namespace {

struct InputState {
  std::mutex mutex;
  int randrEvents = -1;
  std::set<::Window> windows;            // the top-levels' X windows
  std::map<unsigned, LayerKey> pressed;  // X key code -> the key the layer was given
  HCURSOR cursor = nullptr;              // the layer's current cursor
  bool cursorSet = false;
  // The key at each key code's place on the keyboard; read again after the
  // server's keyboard changes.
  std::vector<LayerKey> places;
  bool placesRead = false;
};

InputState& Input() {
  static InputState* input = new InputState;  // used by windows' threads until exit
  return *input;
}

// The layer's keyboard state as input arrives (what the key's character
// depends on).
WCHAR LayerCharOf(UINT virtualKey) {
  BYTE keys[256];
  {
    user::State& state = user::GetState();
    std::lock_guard lock(state.mutex);
    std::memcpy(keys, state.asyncKeys, sizeof keys);
  }
  return user::CharForKey(virtualKey, keys);
}

// The key at `keycode`'s place, from the keyboard description's names of
// the places.
LayerKey KeyOfKeycode(Display* display, unsigned keycode) {
  InputState& in = Input();
  {
    std::lock_guard lock(in.mutex);
    if (in.placesRead) return keycode < in.places.size() ? in.places[keycode] : LayerKey{};
  }
  std::vector<LayerKey> places(256);
  if (XkbDescPtr xkb = XkbGetMap(display, 0, XkbUseCoreKbd)) {
    if (XkbGetNames(display, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
      for (int code = xkb->min_key_code; code <= xkb->max_key_code && code < 256; ++code) {
        const char* name = xkb->names->keys[code].name;
        places[static_cast<size_t>(code)] = KeyOfPlace(std::string_view(name, strnlen(name, XkbKeyNameLength)));
      }
    }
    XkbFreeKeyboard(xkb, 0, True);
  }
  std::lock_guard lock(in.mutex);
  in.places = std::move(places);
  in.placesRead = true;
  return keycode < in.places.size() ? in.places[keycode] : LayerKey{};
}

// The key's unshifted symbol in the layout group the press was made in.
unsigned long BaseKeysym(const XKeyEvent& event) {
  const unsigned group = XkbGroupForCoreState(event.state);
  const auto code = static_cast<KeyCode>(event.keycode);
  KeySym keysym = XkbKeycodeToKeysym(event.display, code, static_cast<int>(group), 0);
  if (keysym == NoSymbol && group != 0) keysym = XkbKeycodeToKeysym(event.display, code, 0, 0);
  return keysym;
}

POINT LayerCursor() {
  POINT p{};
  GetCursorPos(&p);
  return p;
}

// Keys held when the program loses the keyboard are let go, so none stays
// down in the layer while another program has the keys.
void ReleaseHeldKeys() {
  std::vector<LayerKey> held;
  {
    InputState& in = Input();
    std::lock_guard lock(in.mutex);
    for (auto& [code, key] : in.pressed) held.push_back(key);
    in.pressed.clear();
  }
  for (const LayerKey& key : held) user::InjectKey(key.virtualKey, key.scanCode, false);
}

void ShowCursorEverywhere(HCURSOR cursor) {
  std::vector<::Window> windows;
  {
    InputState& in = Input();
    std::lock_guard lock(in.mutex);
    in.cursor = cursor;
    in.cursorSet = true;
    windows.assign(in.windows.begin(), in.windows.end());
  }
  CursorShow(X11Display(), cursor, windows.data(), windows.size());
}

}  // namespace

void X11InputOpened(Display* display) {
  // Held keys repeat as presses alone, as on Windows, not as
  // release-and-press pairs.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  XimOpen(display);
  const ::Window root = DefaultRootWindow(display);
  const int events = MonitorsWatch(display, root);
  {
    InputState& in = Input();
    std::lock_guard lock(in.mutex);
    in.randrEvents = events;
  }
  MonitorsRefresh(display, root);
}

void X11InputWindowCreated(HWND, ::Window xwindow) {
  bool haveCursor = false;
  HCURSOR cursor = nullptr;
  {
    InputState& in = Input();
    std::lock_guard lock(in.mutex);
    in.windows.insert(xwindow);
    haveCursor = in.cursorSet;
    cursor = in.cursor;
  }
  XimWindowCreated(xwindow);
  if (haveCursor) CursorShow(X11Display(), cursor, &xwindow, 1);
}

void X11InputWindowDestroyed(HWND, ::Window xwindow) {
  {
    InputState& in = Input();
    std::lock_guard lock(in.mutex);
    in.windows.erase(xwindow);
  }
  XimWindowDestroyed(xwindow);
}

namespace {
// The press an input method puts back with the composed text (keycode 0).
Bool IsComposedPress(Display*, XEvent* event, XPointer) { return event->type == KeyPress && event->xkey.keycode == 0; }
}  // namespace

bool X11InputFilterEvent(XEvent& event) {
  if (XFilterEvent(&event, 0) != True) return false;
  // A composition that ended puts its text back into Xlib's queue, where the
  // reading thread, waiting on the connection, would not see it before the
  // next event from the server: it is handled here at once.
  if (event.type == KeyPress || event.type == KeyRelease) {
    XEvent composed;
    while (XCheckIfEvent(event.xkey.display, &composed, IsComposedPress, nullptr))
      if (XFilterEvent(&composed, 0) != True) X11OnKey(composed.xkey);
  }
  return true;
}

void X11OnKey(XKeyEvent& event) {
  if (!X11HwndOf(event.window)) return;
  if (event.type == KeyRelease) {
    LayerKey key;
    {
      InputState& in = Input();
      std::lock_guard lock(in.mutex);
      auto found = in.pressed.find(event.keycode);
      if (found == in.pressed.end()) return;  // a press that gave text alone
      key = found->second;
      in.pressed.erase(found);
    }
    user::InjectKey(key.virtualKey, key.scanCode, false);
    return;
  }
  const KeyText looked = XimLookup(event);
  const unsigned long base = BaseKeysym(event);
  LayerKey key = KeyOfKeysym(KeysymOfPress(base, looked.keysym ? looked.keysym : base));
  // A symbol no US key carries (a Cyrillic or accented letter): the key of
  // its place, so that key commands keep their keys in every layout.
  if (!key.virtualKey) key = KeyOfKeycode(event.display, event.keycode);
  const bool command = (event.state & (ControlMask | Mod1Mask)) != 0;
  const KeyOutcome press = PlanKeyPress(key, key.virtualKey ? LayerCharOf(key.virtualKey) : 0, looked.text, command);
  if (press.key.virtualKey) {
    {
      InputState& in = Input();
      std::lock_guard lock(in.mutex);
      in.pressed[event.keycode] = press.key;
    }
    user::InjectKey(press.key.virtualKey, press.key.scanCode, true);
  }
  for (char16_t unit : press.chars) user::InjectChar(unit);
}

void X11OnButton(XButtonEvent& event) {
  const ButtonInput input = InputOfButton(event.button, event.type == ButtonPress);
  if (input.kind == ButtonInput::kNone) return;
  const POINT at{event.x_root, event.y_root};
  const POINT layer = LayerCursor();
  // A press where the pointer has not been seen yet comes after a move
  // there, as it does on a real desk.
  if (layer.x != at.x || layer.y != at.y) user::InjectMouseMove(at);
  if (input.kind == ButtonInput::kButton)
    user::InjectMouseButton(input.button, event.type == ButtonPress);
  else
    user::InjectWheel(input.delta, input.kind == ButtonInput::kHorizontalWheel);
}

void X11OnMotion(XMotionEvent& event) { user::InjectMouseMove(POINT{event.x_root, event.y_root}); }

void X11OnCrossing(XCrossingEvent& event) {
  // Grabs starting and ending move no pointer; entering moves it only where
  // it is not already known to be.
  if (event.type != EnterNotify || event.mode != NotifyNormal) return;
  const POINT layer = LayerCursor();
  if (layer.x != event.x_root || layer.y != event.y_root) user::InjectMouseMove(POINT{event.x_root, event.y_root});
}

void X11OnFocus(XFocusChangeEvent& event) {
  if (event.mode == NotifyGrab || event.mode == NotifyUngrab || event.detail == NotifyPointer ||
      event.detail == NotifyInferior)
    return;
  HWND window = X11HwndOf(event.window);
  if (!window) return;
  if (event.type == FocusIn) {
    XimFocus(event.window, true);
    // A manager that focuses on click can give the keyboard to an owner a
    // modal window has disabled after the program passed that click on to
    // the modal window; the keyboard goes back to it, or the user's keys
    // would reach nothing.
    if (!IsWindowEnabled(window)) {
      if (HWND popup = user::EnabledPopupOf(window)) {
        if (GetActiveWindow() == popup)
          X11WindowActivated(popup);
        else
          SetActiveWindow(popup);
        return;
      }
    }
    // The window manager gave the keyboard: the layer's own activation
    // (WM_ACTIVATEAPP, WM_ACTIVATE, focus) follows.
    if (GetActiveWindow() != window) SetActiveWindow(window);
    return;
  }
  XimFocus(event.window, false);
  // Focus moving to another window of this program is followed by its
  // FocusIn; only focus leaving the program deactivates.
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(X11Display(), &focus, &revert);
  if (focus != 0 && focus != PointerRoot && X11HwndOf(focus)) return;
  ReleaseHeldKeys();
  if (GetActiveWindow() == window) SetActiveWindow(nullptr);
}

void X11OnKeymap(XKeymapEvent&) {}

void X11OnMapping(XMappingEvent& event) {
  if (event.request == MappingKeyboard || event.request == MappingModifier) XRefreshKeyboardMapping(&event);
  if (event.request == MappingKeyboard) {
    InputState& in = Input();
    std::lock_guard lock(in.mutex);
    in.placesRead = false;
  }
}

void X11OnRootProperty(XPropertyEvent& event) {
  if (event.atom == X11Atom("_NET_WORKAREA") || event.atom == X11Atom("_NET_CURRENT_DESKTOP"))
    MonitorsRefresh(event.display, X11Root());
}

bool X11InputOnOtherEvent(XEvent& event) {
  int base;
  {
    InputState& in = Input();
    std::lock_guard lock(in.mutex);
    base = in.randrEvents;
  }
  if (base < 0 || event.type < base || event.type > base + 1) return false;  // RRScreenChangeNotify, RRNotify
  XRRUpdateConfiguration(&event);
  MonitorsRefresh(event.xany.display, X11Root());
  return true;
}

void X11InputCaptureChanged(HWND capture) {
  Display* display = X11Display();
  if (!display) return;
  const ::Window grab = capture ? X11WindowOf(GetAncestor(capture, GA_ROOT)) : 0;
  if (grab) {
    // The pointer stays with the capturing window wherever it goes, as long
    // as the capture lasts.
    XGrabPointer(display, grab, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, 0, 0, CurrentTime);
  } else {
    XUngrabPointer(display, CurrentTime);
  }
  XFlush(display);
}

void X11InputCursorChanged(HCURSOR cursor) { ShowCursorEverywhere(cursor); }

void X11InputCursorMoved(int x, int y) {
  Display* display = X11Display();
  if (!display) return;
  XWarpPointer(display, 0, X11Root(), 0, 0, 0, 0, x, y);
  XFlush(display);
}

void X11InputBeep() {
  if (Display* display = X11Display()) {
    XBell(display, 0);
    XFlush(display);
  }
}

}  // namespace kestrin::x11
