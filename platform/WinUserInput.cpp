// Keyboard and pointer state, headless input injection, monitors, system
// metrics and the settable clock.
#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/WinUserBackend.h"
#include "platform/WinUserState.h"

using namespace kestrin::user;

namespace {

// Time of the settable clock in milliseconds. It is atomic because SettableTicks reads it without
// taking the state mutex.
std::atomic<ULONGLONG> g_settableNow{0};
// True between KestrinHeadlessSetClock and KestrinHeadlessUseSystemClock.
// KestrinHeadlessAdvanceClock does nothing while it is false.
std::atomic<bool> g_settable{false};

ULONGLONG SettableTicks() { return g_settableNow.load(); }

// Folds a left or right modifier into the generic key that window messages carry. Other codes pass
// through, so it can be applied to any key.
UINT GenericKey(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// Picks the left side for a generic modifier whose side is not known. A right-hand key such as
// VK_RSHIFT comes back unchanged, not turned into its left twin.
UINT LeftKey(UINT vk) {
  switch (vk) {
    case VK_SHIFT: return VK_LSHIFT;
    case VK_CONTROL: return VK_LCONTROL;
    case VK_MENU: return VK_LMENU;
    default: return vk;
  }
}

// Sets a key in a state table; generic modifiers follow their sides.
void SetKey(BYTE* keys, UINT vk, bool down) {
  // The tables hold 256 entries, so the mask keeps the index within them.
  vk &= 0xFF;
  const UINT specific = LeftKey(vk);
  // For a generic code this updates both the generic entry and its left side. For other keys both
  // entries are the same one; the second pass then changes nothing, because the toggle bit flips
  // only when the down bit was still clear.
  for (UINT k : {vk, specific}) {
    // Bit 0 is the toggle state and flips on the transition from up to down, so auto-repeat does
    // not flip it. It must be tested before the next line sets the down bit.
    if (down && !(keys[k] & 0x80)) keys[k] ^= 0x01;
    keys[k] = static_cast<BYTE>(down ? (keys[k] | 0x80) : (keys[k] & ~0x80));
  }
  // The generic entry is worked out again from both sides, so letting go of left Shift while right
  // Shift is held leaves VK_SHIFT down.
  const UINT generic = GenericKey(specific);
  if (generic != specific) {
    const UINT left = LeftKey(generic);
    // Windows numbers each modifier's right key directly after its left: VK_LSHIFT is 0xA0 and
    // VK_RSHIFT is 0xA1.
    const UINT right = left + 1;
    const bool any = (keys[left] & 0x80) || (keys[right] & 0x80);
    keys[generic] = static_cast<BYTE>(any ? (keys[generic] | 0x80) : (keys[generic] & ~0x80));
  }
}

// Builds the MK_ flags from the asynchronous key table. A caller that is changing a button must
// update the table first, so that a press includes its own button and a release leaves it out.
WPARAM MouseKeyFlags(const State& state) {
  const BYTE* k = state.asyncKeys;
  WPARAM flags = 0;
  if (k[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) flags |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) flags |= MK_MBUTTON;
  if (k[VK_XBUTTON1] & 0x80) flags |= MK_XBUTTON1;
  if (k[VK_XBUTTON2] & 0x80) flags |= MK_XBUTTON2;
  if (k[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
  return flags;
}

// A pointer message for the window under the cursor: over its frame
// (when not captured) it becomes the non-client form with the hit code and
// the screen point.
void PostPointerLocked(State& state, HWND target, UINT message, WPARAM keys) {
  // The caller holds the state mutex and has already stored the new cursor position, since both
  // the hit test and the coordinates come from state.cursor.
  auto w = FindWindowLocked(state, target);
  if (!w) return;
  if (state.capture != target) {
    const LRESULT hit = DefaultHitTest(state, *w, state.cursor);
    if (hit != HTCLIENT && hit != HTNOWHERE) {
      // Client and non-client mouse messages run in the same order a fixed 0x160 apart, so
      // WM_LBUTTONDOWN (0x201) becomes WM_NCLBUTTONDOWN (0xA1) by subtraction.
      constexpr UINT kToNonClient = WM_MOUSEMOVE - WM_NCMOUSEMOVE;
      const WPARAM extra = keys & 0xFFFF0000u;  // the X button
      PostInputLocked(state, target, message - kToNonClient, static_cast<WPARAM>(hit) | extra,
                      MAKELPARAM(state.cursor.x, state.cursor.y));
      return;
    }
  }
  // Client messages carry the point relative to the client area. With the cursor at (150, 90) and
  // the origin at (100, 50), the message says (50, 40). Under capture the point may lie outside
  // the window and be negative.
  const POINT origin = ClientOriginLocked(state, *w);
  PostInputLocked(state, target, message, keys, MAKELPARAM(state.cursor.x - origin.x, state.cursor.y - origin.y));
}

// Capture wins over whatever lies under the cursor, but only while the capturing window still
// exists; a stale handle falls back to the window at the cursor. The result may be null.
HWND MouseTargetLocked(State& state) {
  if (state.capture && FindWindowLocked(state, state.capture)) return state.capture;
  return WindowAtLocked(state, state.cursor);
}

// Keys, characters and the wheel go through the queue of the thread that owns the foreground
// window. Returns null when there is no such window, and callers then drop the input.
std::shared_ptr<Queue> ForegroundQueueLocked(State& state) {
  auto fg = FindWindowLocked(state, state.foreground);
  return fg ? QueueOfLocked(state, fg->threadId) : nullptr;
}

// Allows two pixels of drift on each axis separately: (10, 10) and (12, 8) are near, (10, 10) and
// (13, 10) are not.
bool Near(POINT a, POINT b) { return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2; }

// The left or right key of a generic modifier from a key message's scan
// code and extended flag.
UINT SpecificKey(UINT vk, LPARAM lParam) {
  // Bits 16 to 23 hold the scan code and bit 24 the extended flag. Shift is told apart by scan
  // code, as its right key has a code of its own (0x36); Control and Alt share one code for both
  // sides and differ in the flag.
  const UINT scan = static_cast<UINT>((lParam >> 16) & 0xFF);
  const bool extended = lParam & (1L << 24);
  switch (vk) {
    case VK_SHIFT: return scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return vk;
  }
}

// Turns a handle back into a list entry, or null when it is out of range. The pointer refers into
// state.monitors, so use it only while the mutex is held. After the list is replaced, an old
// handle means whichever monitor now has that position.
const Monitor* MonitorAt(const State& state, HMONITOR monitor) {
  const auto index = reinterpret_cast<std::uintptr_t>(monitor);
  if (index == 0 || index > state.monitors.size()) return nullptr;
  return &state.monitors[index - 1];
}

// A handle is the list position plus one, which keeps zero free to mean no monitor.
HMONITOR MonitorHandle(size_t index) { return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(index + 1)); }

// Squared distance from a point to the nearest pixel of a rectangle, zero inside it. Right and
// bottom are exclusive: for a monitor spanning 0 to 1920, x = 1920 is 1920 - 1919 = 1 away. The
// products are 64-bit because squared screen distances can overflow 32 bits.
LONGLONG DistanceSquared(const RECT& r, POINT p) {
  const LONGLONG dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - (r.right - 1) : 0;
  const LONGLONG dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - (r.bottom - 1) : 0;
  return dx * dx + dy * dy;
}

// The monitors as the display has them: the first question about them may
// come before any window opens the display, and the headless stand-in
// would answer it.
State& MonitorState() {
  // This runs before the state mutex is taken; the callers here lock only after MonitorState
  // returns.
  KestrinWindowBackendInUse();
  return GetState();
}

// Chooses the answer when nothing was hit directly, following the MONITOR_DEFAULTTO flags. Any
// flag other than primary or nearest gives null.
HMONITOR Fallback(const State& state, POINT near, DWORD flags) {
  if (flags == MONITOR_DEFAULTTOPRIMARY)
    return MonitorHandle(state.primary < state.monitors.size() ? state.primary : 0);
  if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
  // Starts with the first monitor and replaces it only for a strictly smaller distance, so a tie
  // goes to the earlier one.
  size_t best = 0;
  for (size_t i = 1; i < state.monitors.size(); ++i)
    if (DistanceSquared(state.monitors[i].rect, near) < DistanceSquared(state.monitors[best].rect, near)) best = i;
  return MonitorHandle(best);
}

// Bounding box of the monitors, which may start at negative coordinates. The list must not be
// empty, because front() is read first.
RECT VirtualScreen(const State& state) {
  RECT all = state.monitors.front().rect;
  for (const Monitor& m : state.monitors) all = RectUnion(all, m.rect);
  return all;
}

}  // namespace

// ------------------------------------------------------------- the clock

bool kestrin::user::ClockIsSettable() { return g_settable.load(); }

// Moves the settable clock forward to a given time but never back: at 500, a request for 300
// leaves it at 500.
void kestrin::user::MoveClockTo(ULONGLONG milliseconds) {
  // A failed exchange reloads current, so the loop compares again with what another thread stored
  // and ends once the clock has reached the target. Concurrent calls therefore settle on the
  // latest time requested.
  ULONGLONG current = g_settableNow.load();
  while (current < milliseconds && !g_settableNow.compare_exchange_weak(current, milliseconds)) {
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  WakeAllLocked(state);
}

// Unlike MoveClockTo this stores the time unconditionally, so it can set the clock back.
void KestrinHeadlessSetClock(ULONGLONG milliseconds) {
  // The value is stored before the tick source is switched, so the first reading through
  // SettableTicks already gives the chosen time.
  g_settableNow.store(milliseconds);
  g_settable.store(true);
  KestrinSetTickSource(&SettableTicks);
  State& state = GetState();
  // The queues are woken after the clock has changed, so that code waiting on a time looks again
  // and sees the new one.
  std::lock_guard lock(state.mutex);
  WakeAllLocked(state);
}

void KestrinHeadlessAdvanceClock(ULONGLONG milliseconds) {
  if (!g_settable.load()) return;
  // An atomic add, so simultaneous advances accumulate: two calls with 10 move the clock by 20.
  g_settableNow.fetch_add(milliseconds);
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  WakeAllLocked(state);
}

void KestrinHeadlessUseSystemClock() {
  // The stored time is kept, but it is no longer read as the tick source once that is reset below.
  g_settable.store(false);
  KestrinSetTickSource(nullptr);
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  WakeAllLocked(state);
}

// ---------------------------------------------------------- input state

void kestrin::user::PostInputLocked(State& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The caller holds the mutex. Input for a window that is gone, or whose thread has no queue, is
  // dropped without an error.
  auto w = FindWindowLocked(state, window);
  auto queue = w ? QueueOfLocked(state, w->threadId) : nullptr;
  if (!queue) return;
  // Time and cursor are captured at injection, so the message keeps the position it happened at
  // even if it is read much later.
  const MSG msg{window, message, wParam, lParam, static_cast<DWORD>(Now()), state.cursor};
  // Consecutive moves over one window collapse into the latest, as on
  // Windows, so a flood of motion cannot outgrow the queue.
  if (message == WM_MOUSEMOVE && !queue->input.empty() && queue->input.back().message == WM_MOUSEMOVE &&
      queue->input.back().hwnd == window)
    queue->input.back() = msg;
  else
    queue->input.push_back(msg);
  // Wakes the queue for a collapsed move too, since the entry has changed even though the queue
  // did not grow.
  WakeLocked(*queue);
}

void kestrin::user::ApplyInputToKeyState(Queue& queue, const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      // The side of a modifier travels in its scan code, as on Windows.
      const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
      // The message carries a generic modifier, so SpecificKey restores the side first; SetKey
      // then derives the generic entry from it.
      SetKey(queue.keyState, SpecificKey(static_cast<UINT>(msg.wParam), msg.lParam), down);
      // Alt going down arms the bar, its repeats keep it; any other key disarms it.
      if (down)
        queue.altAlone =
            GenericKey(static_cast<UINT>(msg.wParam)) == VK_MENU && (queue.altAlone || !(msg.lParam & (1L << 30)));
      break;
    }
    // clang-format off
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: SetKey(queue.keyState, VK_LBUTTON, true); break;
    case WM_LBUTTONUP: SetKey(queue.keyState, VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: SetKey(queue.keyState, VK_RBUTTON, true); break;
    case WM_RBUTTONUP: SetKey(queue.keyState, VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: SetKey(queue.keyState, VK_MBUTTON, true); break;
    case WM_MBUTTONUP: SetKey(queue.keyState, VK_MBUTTON, false); break;
    // clang-format on
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_XBUTTONUP:
      // The high word of wParam says which X button it is. A double-click counts as a press; only
      // WM_XBUTTONUP releases.
      SetKey(queue.keyState, HIWORD(msg.wParam) == XBUTTON2 ? VK_XBUTTON2 : VK_XBUTTON1, msg.message != WM_XBUTTONUP);
      break;
    default: break;
  }
}

SHORT GetKeyState(int virtualKey) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // Reads the calling thread's queue table, which ApplyInputToKeyState fills from messages, rather
  // than the asynchronous table that injection updates at once.
  const BYTE b = CurrentQueueLocked(state)->keyState[virtualKey & 0xFF];
  // 0xFF80 makes the result negative while the key is down, which is how callers test it; bit 0 is
  // the toggle state.
  return static_cast<SHORT>(((b & 0x80) ? 0xFF80 : 0) | (b & 0x01));
}

SHORT GetAsyncKeyState(int virtualKey) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  const int k = virtualKey & 0xFF;
  // The pressed mark is read and cleared under one lock, so a press is reported once, even if the
  // key is already up again. The next call returns 0 in bit 0 unless a new press came between.
  const bool pressed = state.asyncPressed[k];
  state.asyncPressed[k] = false;
  return static_cast<SHORT>(((state.asyncKeys[k] & 0x80) ? 0x8000 : 0) | (pressed ? 1 : 0));
}

UINT MapVirtualKeyW(UINT code, UINT mapType) {
  switch (mapType) {
    case MAPVK_VK_TO_VSC: return ScanCodeOfKey(code) & 0xFF;
    case MAPVK_VSC_TO_VK: {
      // Zero must be refused here: ScanCodeOfKey returns 0 for keys it does not know, and a search
      // for 0 would match one of those.
      if (code == 0 || code > 0xFF) return 0;
      // Keys without the extended flag first: the byte alone names them.
      UINT extendedMatch = 0;
      for (UINT vk = 1; vk < 0xFF; ++vk) {
        const UINT scan = ScanCodeOfKey(vk);
        if ((scan & 0xFF) != code) continue;
        // A key without the extended flag ends the search. For 0x35, VK_DIVIDE is met first but is
        // extended, so it is only remembered, and VK_OEM_2 is returned.
        if (!(scan & 0x100)) return GenericKey(vk);
        if (!extendedMatch) extendedMatch = GenericKey(vk);
      }
      // Reached when only extended keys share the code, as with 0x5B for VK_LWIN, or when none
      // does and the result is 0.
      return extendedMatch;
    }
    case MAPVK_VK_TO_CHAR: {
      if (code > 0xFF) return 0;
      static constexpr BYTE kNoKeysHeld[256] = {};
      const WCHAR ch = CharForKey(code, kNoKeysHeld);
      // With no key held a letter comes out in lower case, while this mapping reports the
      // unshifted key as a capital, so 'a' becomes 'A'.
      return ch >= u'a' && ch <= u'z' ? ch - u'a' + u'A' : ch;
    }
    default: return 0;
  }
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  *point = state.cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // No lock is held here; the move below takes the mutex itself. It also posts a WM_MOUSEMOVE to
  // the window under the new position.
  KestrinBackendCursorMoved(x, y);
  KestrinHeadlessMouseMove(x, y);
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

// The usual half-period of a text caret's blink.
UINT GetCaretBlinkTime() { return 530; }

// --------------------------------------------------------- injection

UINT kestrin::user::ScanCodeOfKey(UINT vk) {
  vk &= 0xFF;
  // Letters and digits by their row on the keyboard.
  static constexpr char kLetters[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
  // The index in kLetters is the offset from Q's code 0x10, and the zeros fill the gap between
  // rows. A is at index 14, giving 0x1E; Z is at 28, giving 0x2C.
  if (vk >= 'A' && vk <= 'Z')
    for (UINT i = 0; i < sizeof kLetters - 1; ++i)
      if (static_cast<UINT>(kLetters[i]) == vk) return 0x10 + i;
  // The digits 1 to 9 run from 0x02 to 0x0A. Zero comes after 9 on the keyboard but before 1 in
  // key codes, so it has its own table entry.
  if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
  if (vk >= VK_F1 && vk <= VK_F1 + 9) return 0x3B + (vk - VK_F1);
  if (vk >= VK_F1 + 12 && vk <= VK_F24) return 0x64 + (vk - VK_F1 - 12);
  // Marks keys that share a low byte with another key, such as the arrows and the numeric pad.
  // InjectKey turns it into bit 24 of lParam.
  constexpr UINT kExtended = 0x100;
  struct Pair {
    BYTE vk;
    WORD scan;
  };
  static constexpr Pair kKeys[] = {
      {'0', 0x0B},
      {VK_ESCAPE, 0x01},
      {VK_OEM_MINUS, 0x0C},
      {VK_OEM_PLUS, 0x0D},
      {VK_BACK, 0x0E},
      {VK_TAB, 0x0F},
      {VK_OEM_4, 0x1A},
      {VK_OEM_6, 0x1B},
      {VK_RETURN, 0x1C},
      {VK_CONTROL, 0x1D},
      {VK_LCONTROL, 0x1D},
      {VK_RCONTROL, 0x1D | kExtended},
      {VK_OEM_1, 0x27},
      {VK_OEM_7, 0x28},
      {VK_OEM_3, 0x29},
      {VK_SHIFT, 0x2A},
      {VK_LSHIFT, 0x2A},
      {VK_OEM_5, 0x2B},
      {VK_OEM_COMMA, 0x33},
      {VK_OEM_PERIOD, 0x34},
      {VK_OEM_2, 0x35},
      {VK_RSHIFT, 0x36},
      {VK_MULTIPLY, 0x37},
      {VK_MENU, 0x38},
      {VK_LMENU, 0x38},
      {VK_RMENU, 0x38 | kExtended},
      {VK_SPACE, 0x39},
      {VK_CAPITAL, 0x3A},
      {VK_NUMLOCK, 0x45 | kExtended},
      {VK_SCROLL, 0x46},
      {VK_NUMPAD0 + 7, 0x47},
      {VK_NUMPAD0 + 8, 0x48},
      {VK_NUMPAD0 + 9, 0x49},
      {VK_SUBTRACT, 0x4A},
      {VK_NUMPAD0 + 4, 0x4B},
      {VK_NUMPAD0 + 5, 0x4C},
      {VK_CLEAR, 0x4C},
      {VK_NUMPAD0 + 6, 0x4D},
      {VK_ADD, 0x4E},
      {VK_NUMPAD0 + 1, 0x4F},
      {VK_NUMPAD0 + 2, 0x50},
      {VK_NUMPAD0 + 3, 0x51},
      {VK_NUMPAD0, 0x52},
      {VK_DECIMAL, 0x53},
      {VK_F1 + 10, 0x57},
      {VK_F12, 0x58},
      {VK_DIVIDE, 0x35 | kExtended},
      {VK_HOME, 0x47 | kExtended},
      {VK_UP, 0x48 | kExtended},
      {VK_PRIOR, 0x49 | kExtended},
      {VK_LEFT, 0x4B | kExtended},
      {VK_RIGHT, 0x4D | kExtended},
      {VK_END, 0x4F | kExtended},
      {VK_DOWN, 0x50 | kExtended},
      {VK_NEXT, 0x51 | kExtended},
      {VK_INSERT, 0x52 | kExtended},
      {VK_DELETE, 0x53 | kExtended},
      {VK_LWIN, 0x5B | kExtended},
      {VK_RWIN, 0x5C | kExtended},
      {VK_APPS, 0x5D | kExtended},
      {VK_PAUSE, 0x45},
  };
  for (const Pair& p : kKeys)
    if (p.vk == vk) return p.scan;
  return 0;
}

bool kestrin::user::IsDoubleClick(const ClickRecord& last, const ClickRecord& press, UINT classStyle) {
  // Both presses must hit the same window with the same button, and the window class must ask for
  // double-clicks. A cleared record has no window and so never matches.
  if (!(classStyle & CS_DBLCLKS) || !last.window || last.window != press.window || last.button != press.button)
    return false;
  // The clock is monotonic, but a reset of the settable one may go back.
  if (press.time < last.time || press.time - last.time > GetDoubleClickTime()) return false;
  return Near(last.point, press.point);
}

void kestrin::user::InjectMouseMove(POINT screen) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  // The cursor is stored first, because the target lookup, the hit test and the message stamp all
  // read it.
  state.cursor = screen;
  if (HWND target = MouseTargetLocked(state)) PostPointerLocked(state, target, WM_MOUSEMOVE, MouseKeyFlags(state));
}

void kestrin::user::InjectMouseButton(UINT button, bool down) {
  UINT downMessage, upMessage, doubleMessage;
  WPARAM extra = 0;
  switch (button) {
    // clang-format off
    case VK_LBUTTON: downMessage = WM_LBUTTONDOWN; upMessage = WM_LBUTTONUP; doubleMessage = WM_LBUTTONDBLCLK; break;
    case VK_RBUTTON: downMessage = WM_RBUTTONDOWN; upMessage = WM_RBUTTONUP; doubleMessage = WM_RBUTTONDBLCLK; break;
    case VK_MBUTTON: downMessage = WM_MBUTTONDOWN; upMessage = WM_MBUTTONUP; doubleMessage = WM_MBUTTONDBLCLK; break;
    // clang-format on
    case VK_XBUTTON1:
    case VK_XBUTTON2:
      downMessage = WM_XBUTTONDOWN;
      upMessage = WM_XBUTTONUP;
      doubleMessage = WM_XBUTTONDBLCLK;
      // The X button number goes into the high word of wParam, where both client and non-client
      // messages expect it.
      extra = static_cast<WPARAM>(button == VK_XBUTTON1 ? XBUTTON1 : XBUTTON2) << 16;
      break;
    default: return;
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  const bool wasDown = state.asyncKeys[button] & 0x80;
  // The key table is updated even when no window is there to receive the message, so
  // GetAsyncKeyState still reports the button.
  SetKey(state.asyncKeys, button, down);
  if (down && !wasDown) state.asyncPressed[button] = true;
  HWND target = MouseTargetLocked(state);
  if (!target) return;
  UINT message = down ? downMessage : upMessage;
  if (down) {
    const ClickRecord press{target, button, Now(), state.cursor};
    auto w = FindWindowLocked(state, target);
    if (w && IsDoubleClick(state.lastClick, press, w->cls->style)) {
      message = doubleMessage;
      // Clearing the record after a double-click makes a third quick press a plain one, so three
      // presses give down, double-click, down.
      state.lastClick = ClickRecord{};
    } else {
      state.lastClick = press;
    }
  }
  PostPointerLocked(state, target, message, MouseKeyFlags(state) | extra);
}

void kestrin::user::InjectWheel(int delta, bool horizontal) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto queue = ForegroundQueueLocked(state);
  if (!queue) return;
  // The wheel follows the keyboard focus, not the cursor, and falls back to the active window when
  // nothing has focus.
  HWND target = queue->focus ? queue->focus : queue->active;
  if (!target) return;
  // The point stays in screen coordinates, unlike other client mouse messages. The signed delta
  // fills the high word of wParam: -120 is stored as 0xFF88.
  PostInputLocked(state, target, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                  MAKEWPARAM(static_cast<WORD>(MouseKeyFlags(state)), static_cast<WORD>(static_cast<SHORT>(delta))),
                  MAKELPARAM(state.cursor.x, state.cursor.y));
}

void kestrin::user::InjectKey(UINT virtualKey, UINT scanCode, bool down) {
  virtualKey &= 0xFF;
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  const UINT specific = LeftKey(virtualKey);
  // Read before SetKey changes it, since it decides both the pressed mark and the repeat bit.
  const bool wasDown = state.asyncKeys[specific] & 0x80;
  SetKey(state.asyncKeys, virtualKey, down);
  if (down && !wasDown) {
    state.asyncPressed[virtualKey] = true;
    state.asyncPressed[specific] = true;
  }
  auto queue = ForegroundQueueLocked(state);
  if (!queue) return;
  // Read after SetKey, so pressing Alt already counts as Alt held, while releasing it does not.
  const bool alt = state.asyncKeys[VK_MENU] & 0x80;
  const bool ctrl = state.asyncKeys[VK_CONTROL] & 0x80;
  HWND target = queue->focus;
  // Alt itself is tested separately because on its release alt is already false, yet the message
  // must still be WM_SYSKEYUP. Control together with Alt gives ordinary key messages, except for
  // F10 and Alt itself.
  bool system = (alt && !ctrl) || virtualKey == VK_F10 || GenericKey(virtualKey) == VK_MENU;
  if (!target) {
    target = queue->active;
    // Without a focused window the active one receives the key, and as a system key whatever the
    // key is.
    system = true;
  }
  if (!target) return;
  const UINT message = system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  // Bits 0 to 15 are a repeat count of 1. A first press of A (scan 0x1E) gives 0x001E0001; its
  // release also sets bits 30 and 31, giving 0xC01E0001 in the low 32 bits.
  LPARAM lParam = 1 | (static_cast<LPARAM>(scanCode & 0xFF) << 16);
  if (scanCode & 0x100) lParam |= 1L << 24;
  if (alt) lParam |= 1L << 29;
  if (wasDown) lParam |= 1L << 30;
  if (!down) lParam |= 1L << 30 | 1L << 31;
  // wParam is the generic modifier; its side survives in the scan code and extended flag, from
  // which SpecificKey recovers it.
  PostInputLocked(state, target, message, GenericKey(virtualKey), lParam);
}

void kestrin::user::InjectChar(WCHAR character) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto queue = ForegroundQueueLocked(state);
  if (!queue || !queue->focus) return;
  // A character goes to the posted messages, not the input list, so it changes no key state. It
  // needs a focused window and does not fall back to the active one.
  queue->posted.push_back(MSG{queue->focus, WM_CHAR, character, 1, static_cast<DWORD>(Now()), state.cursor});
  WakeLocked(*queue);
}

void KestrinHeadlessMouseMove(int x, int y) { InjectMouseMove(POINT{x, y}); }

void KestrinHeadlessMouseButton(UINT button, BOOL down) { InjectMouseButton(button, down != FALSE); }

void KestrinHeadlessMouseWheel(int delta) { InjectWheel(delta, false); }

void KestrinHeadlessMouseHWheel(int delta) { InjectWheel(delta, true); }

void KestrinHeadlessKey(UINT virtualKey, BOOL down) {
  // A generic modifier is given its left key's scan code, so VK_SHIFT is sent as left Shift with
  // 0x2A.
  InjectKey(virtualKey, ScanCodeOfKey(LeftKey(virtualKey & 0xFF)), down != FALSE);
}

void KestrinHeadlessChar(WCHAR character) { InjectChar(character); }

void KestrinHeadlessSetSwapButtons(BOOL swap) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.swapButtons = swap;
}

// ------------------------------------------------------------- monitors

void KestrinHeadlessSetMonitors(const RECT* monitors, const RECT* work, int count) {
  KestrinHeadlessSetMonitorsWithPrimary(monitors, work, count, 0);
}

void KestrinHeadlessSetMonitorsWithPrimary(const RECT* monitors, const RECT* work, int count, int primary) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.monitors.clear();
  state.primary = 0;
  for (int i = 0; monitors && i < count; ++i) {
    // Empty rectangles are skipped, so list positions can differ from the caller's.
    if (RectEmpty(monitors[i])) continue;
    // primary counts in the caller's array and is translated here: with an empty first entry,
    // primary 2 becomes list position 1. If it names a skipped or absent entry, position 0 stays
    // primary.
    if (i == primary) state.primary = state.monitors.size();
    state.monitors.push_back(Monitor{monitors[i], work ? work[i] : monitors[i]});
  }
  // One default monitor keeps the list non-empty, which VirtualScreen and Fallback depend on.
  if (state.monitors.empty()) state.monitors.push_back(Monitor{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1080}});
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  State& state = MonitorState();
  std::lock_guard lock(state.mutex);
  for (size_t i = 0; i < state.monitors.size(); ++i)
    if (RectContains(state.monitors[i].rect, point)) return MonitorHandle(i);
  return Fallback(state, point, flags);
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) {
  if (!rect) return nullptr;
  State& state = MonitorState();
  std::lock_guard lock(state.mutex);
  LONGLONG bestArea = 0;
  size_t best = 0;
  for (size_t i = 0; i < state.monitors.size(); ++i) {
    RECT overlap;
    if (!RectIntersect(overlap, *rect, state.monitors[i].rect)) continue;
    // Widened before multiplying so that a large overlap cannot overflow. A 200 by 100 window
    // starting at x = 1800 covers 12000 pixels left of 1920 and 8000 right of it, so the left
    // monitor wins.
    const LONGLONG area = static_cast<LONGLONG>(overlap.right - overlap.left) * (overlap.bottom - overlap.top);
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  if (bestArea > 0) return MonitorHandle(best);
  // With no overlap, the rectangle's centre stands for it in the nearest-monitor search.
  const POINT centre{rect->left + (rect->right - rect->left) / 2, rect->top + (rect->bottom - rect->top) / 2};
  return Fallback(state, centre, flags);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
  RECT rect{};
  {
    State& state = MonitorState();
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    if (!w) return Fallback(state, POINT{0, 0}, flags);
    // A minimized window is judged by its restored position, so it still belongs to the monitor it
    // will return to.
    rect = (w->style & WS_MINIMIZE) ? w->normalRect : ScreenRectLocked(state, *w);
    // An empty rectangle has no area to overlap with; one pixel at its corner lets MonitorFromRect
    // still find the monitor there.
    if (RectEmpty(rect)) rect.right = rect.left + 1, rect.bottom = rect.top + 1;
  }
  // Called after the inner block has released the mutex, because MonitorFromRect takes it again.
  return MonitorFromRect(&rect, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  // The caller's cbSize tells which structure it passed, and so whether there is room for
  // szDevice; any other size is refused before anything is written.
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& state = MonitorState();
  std::lock_guard lock(state.mutex);
  const Monitor* m = MonitorAt(state, monitor);
  if (!m) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const size_t index = reinterpret_cast<std::uintptr_t>(monitor) - 1;
  info->rcMonitor = m->rect;
  info->rcWork = m->work;
  info->dwFlags = index == (state.primary < state.monitors.size() ? state.primary : 0) ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    auto* ex = reinterpret_cast<MONITORINFOEXW*>(info);
    const std::u16string name = u"\\\\.\\DISPLAY" + std::u16string(1, static_cast<char16_t>(u'1' + index % 9));
    // Clearing the whole array first leaves the copied name zero-terminated.
    std::fill(std::begin(ex->szDevice), std::end(ex->szDevice), 0);
    std::copy(name.begin(), name.end(), ex->szDevice);
  }
  return TRUE;
}

BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data) {
  if (dc || !proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<Monitor> monitors;
  {
    State& state = MonitorState();
    std::lock_guard lock(state.mutex);
    // The list is copied so that the callback runs without the mutex and can call these functions,
    // or change the monitors, without disturbing the loop.
    monitors = state.monitors;
  }
  for (size_t i = 0; i < monitors.size(); ++i) {
    RECT r = monitors[i].rect;
    // With a clip rectangle, the callback receives only the part of the monitor inside it, and
    // monitors outside are passed over.
    if (clip && !RectIntersect(r, *clip, monitors[i].rect)) continue;
    if (!proc(MonitorHandle(i), nullptr, &r, data)) break;
  }
  return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT, void* data, UINT) {
  State& state = MonitorState();
  std::lock_guard lock(state.mutex);
  switch (action) {
    case SPI_GETWORKAREA:
      if (!data) break;
      *static_cast<RECT*>(data) = PrimaryMonitorLocked(state).work;
      return TRUE;
    case SPI_GETKEYBOARDCUES:
      if (!data) break;
      *static_cast<BOOL*>(data) = state.keyboardCues ? TRUE : FALSE;
      return TRUE;
    // The new value is the pointer argument itself, not something it points to: null turns the
    // cues off, anything else turns them on.
    case SPI_SETKEYBOARDCUES: state.keyboardCues = data != nullptr; return TRUE;
    default: break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

int GetSystemMetrics(int index) {
  State& state = MonitorState();
  std::lock_guard lock(state.mutex);
  const RECT primary = PrimaryMonitorLocked(state).rect;
  const RECT all = VirtualScreen(state);
  switch (index) {
    case SM_CXSCREEN: return primary.right - primary.left;
    case SM_CYSCREEN: return primary.bottom - primary.top;
    case SM_MOUSEPRESENT: return 1;
    case SM_SWAPBUTTON: return state.swapButtons ? 1 : 0;
    case SM_CXDOUBLECLK:
    // Four pixels across corresponds to the two on either side that Near allows.
    case SM_CYDOUBLECLK: return 4;
    case SM_CMOUSEBUTTONS: return 5;
    // With monitors at -1280 to 0 and 0 to 1920, the left edge is -1280 and the virtual width is
    // 3200.
    case SM_XVIRTUALSCREEN: return all.left;
    case SM_YVIRTUALSCREEN: return all.top;
    case SM_CXVIRTUALSCREEN: return all.right - all.left;
    case SM_CYVIRTUALSCREEN: return all.bottom - all.top;
    case SM_CMONITORS: return static_cast<int>(state.monitors.size());
    default: return FrameMetric(index);
  }
}
