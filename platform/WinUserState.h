// The window manager's shared state, private to the WinUser*.cpp files.
//
// One mutex guards everything. It is never held while a window procedure,
// timer procedure or enumeration callback runs: callers copy what they need,
// unlock, call, and look the window up again afterwards, because the
// callback may have destroyed it. Windows are held by shared_ptr so that a
// reference taken before a callback stays valid memory after it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/WinUser.h"

namespace kestrin::user {

struct WindowClass {
  std::u16string name;
  std::u16string key;  // upper-cased name for lookup
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::vector<BYTE> extra;  // cbClsExtra bytes
  int windowCount = 0;
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::u16string text;
  HWND parent = nullptr;  // null for top-levels
  HWND owner = nullptr;
  bool messageOnly = false;
  bool hasMenu = false;  // a top-level created with a menu
  HMENU menu = nullptr;  // its menu bar (SetMenu)
  HMENU systemMenu = nullptr;
  DWORD threadId = 0;
  RECT rect{};        // screen (top-level) or parent-client coordinates
  RECT client{};      // the client area, relative to the window's top-left
  RECT normalRect{};  // the rectangle to restore from minimised/maximised
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  std::vector<BYTE> extra;
  std::vector<HWND> children;  // z-order, topmost first
  bool destroying = false;
  bool destroyed = false;
  bool needSizeMove = true;
  // Update area, client coordinates.
  bool hasUpdate = false;
  RECT update{};
  bool erasePending = false;
  bool paintBegun = false;
  // Keyboard cues (UISF_ bits); children take their parent's at creation.
  WORD uiState = UISF_HIDEFOCUS | UISF_HIDEACCEL;
};

struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  ULONGLONG due = 0;
};

struct Queue;

struct SentMessage {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<Queue> sender;
};

struct Queue {
  DWORD threadId = 0;
  bool alive = true;
  std::condition_variable wake;
  std::uint64_t changes = 0;  // bumped on anything that may satisfy a wait
  std::deque<MSG> posted;
  std::deque<MSG> input;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quitPosted = false;
  int quitCode = 0;
  std::list<Timer> timers;
  HWND active = nullptr;
  HWND focus = nullptr;
  BYTE keyState[256]{};  // as of the input messages removed
  // The last key or button pressed among them was a lone Alt: its release
  // opens the menu bar. Kept here, where every press passes, since a
  // window that takes a shortcut's key never hands it on.
  bool altAlone = false;
  DWORD lastTime = 0;
  DWORD lastPos = 0;
  int oleInitCount = 0;
};

struct Monitor {
  RECT rect;
  RECT work;
};

struct Accelerators {
  std::vector<ACCEL> entries;
};

// A button press, as double-click detection remembers it.
struct ClickRecord {
  HWND window = nullptr;
  UINT button = 0;
  ULONGLONG time = 0;
  POINT point{0, 0};
};

struct State {
  std::mutex mutex;
  std::map<HWND, std::shared_ptr<Window>> windows;
  std::vector<HWND> topLevels;  // z-order, topmost first
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
  std::map<DWORD, std::shared_ptr<Queue>> queues;
  std::uintptr_t nextHandle = 0x10010;
  UINT_PTR nextTimerId = 0x7FF0;
  HWND foreground = nullptr;
  HWND capture = nullptr;
  BYTE asyncKeys[256]{};
  bool asyncPressed[256]{};
  POINT cursor{0, 0};
  bool swapButtons = false;
  bool keyboardCues = false;  // the keyboard cues kept on
  std::vector<Monitor> monitors;
  std::size_t primary = 0;  // index of the primary monitor in `monitors`
  std::map<HACCEL, Accelerators> accelerators;
  std::uintptr_t nextAccel = 0x20000;
  // Last button press, for double clicks.
  ClickRecord lastClick;
  KestrinPaintHooks paintHooks{KestrinBeginWindowPaint, KestrinEndWindowPaint};
  std::deque<int> boxAnswers;
  std::vector<KestrinMessageBoxCall> boxes;
  std::vector<UINT> beeps;
  std::deque<UINT> popupAnswers;
  std::vector<KestrinPopupMenuCall> popups;
};

// The state, made on first use and never destroyed (it outlives static
// destructors that may still post or destroy windows).
State& GetState();

// Milliseconds of the layer's clock.
ULONGLONG Now();

// Lookups under the lock.
std::shared_ptr<Window> FindWindowLocked(State& state, HWND window);
// The same for a handle given by the caller: none sets
// ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<Window> FindWindowOrFailLocked(State& state, HWND window);
// The calling thread's queue, made on first use (takes the lock itself).
std::shared_ptr<Queue> CurrentQueue();
std::shared_ptr<Queue> CurrentQueueLocked(State& state);
std::shared_ptr<Queue> QueueOfLocked(State& state, DWORD threadId);
// Marks a change and wakes the queue's waiters.
void WakeLocked(Queue& queue);
void WakeAllLocked(State& state);

// Window helpers under the lock.
bool IsVisibleLocked(State& state, const Window& window);
RECT ScreenRectLocked(State& state, const Window& window);
// Screen positions of the window's top-left and of its client area's.
POINT WindowOriginLocked(State& state, const Window& window);
POINT ClientOriginLocked(State& state, const Window& window);
// The client rectangle in client coordinates.
inline RECT ClientRectOf(const Window& window) {
  return RECT{0, 0, window.client.right - window.client.left, window.client.bottom - window.client.top};
}
// The client area in the coordinates the window's rect uses.
inline RECT ClientInParent(const Window& window) {
  return RECT{window.rect.left + window.client.left, window.rect.top + window.client.top,
              window.rect.left + window.client.right, window.rect.top + window.client.bottom};
}
// Asks the window for its client area (WM_NCCALCSIZE) and keeps it.
void RecalcClientArea(HWND window);
// The frame DefWindowProcW answers for a style: the client area inside a
// window rectangle. `outsets`: a display's window manager draws the frame
// and caption, this wide on each side.
RECT DefaultClientArea(DWORD style, DWORD exStyle, RECT windowRect, bool hasMenu, const RECT* outsets = nullptr);
// The fixed frame metrics (0 for any other index).
int FrameMetric(int index);
// The default hit test of a screen point.
LRESULT DefaultHitTest(State& state, const Window& window, POINT screen);
void InvalidateLocked(State& state, Window& window, const RECT* rect, bool erase);
HWND RootLocked(State& state, HWND window);

// The deepest window at a screen point, as WindowFromPoint.
HWND WindowAtLocked(State& state, POINT point);
// True when `window` is `root` or lies below it.
bool IsInTreeLocked(State& state, HWND root, HWND window);

// The settable clock: whether it is installed, and moving it forward.
bool ClockIsSettable();
void MoveClockTo(ULONGLONG milliseconds);

// Lifetime of a thread's windows and timers when the thread ends.
void ForgetThreadLocked(State& state, DWORD threadId);

// Calls a window procedure without the lock (0 for a gone window).
LRESULT CallProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Activation and focus changes with their messages, in Windows' order: the
// old window's WM_NCACTIVATE and WM_ACTIVATE, WM_ACTIVATEAPP (FALSE) when
// the thread loses activation, the new window brought to the top of its
// band (`raise`; SetWindowPos activating a window it places does not ask),
// WM_ACTIVATEAPP (TRUE) when the thread gains activation, the new window's
// WM_NCACTIVATE and WM_ACTIVATE (whose default handling sets the focus).
HWND ActivateWindow(HWND window, WORD how, bool raise = true);
// The enabled, visible window a click on a disabled top-level window
// activates instead: the last one of those it owns, directly or through
// other owned windows, in z-order from the top; null when none.
HWND EnabledPopupOfLocked(State& state, HWND disabled);
HWND EnabledPopupOf(HWND disabled);
// The next window to activate when `leaving` stops being active.
void ActivateOther(HWND leaving);

// The default handling of the UI-state messages and of the MDI client's
// bookkeeping when a child goes (WinUserUiState.cpp, WinUserMdi.cpp).
LRESULT DefUiStateProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void MdiChildGone(HWND child);
// Registers a system class ("MDICLIENT") the first time it is asked for.
void EnsureSystemClass(LPCWSTR className);
// The same for the controls "BUTTON", "EDIT" and "STATIC"; false for any
// other name (WinUserControls.cpp).
bool EnsureControlClass(LPCWSTR className);
// Styles a control class imposes on its windows whatever the creator asks:
// a tooltip is a topmost pop-up that never activates.
void ImposeControlStyles(LPCWSTR className, DWORD& style, DWORD& exStyle);
// A stock icon (IDI_APPLICATION to IDI_INFORMATION), or null for other names.
HICON LoadStockIcon(LPCWSTR name);

// Posts an input message to the queue of the window's thread.
void PostInputLocked(State& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Updates a thread's key state for an input message it removed.
void ApplyInputToKeyState(Queue& queue, const MSG& msg);

// Input as every backend delivers it (headless injection and the display's
// events alike), so both give the same messages. Keys are specific virtual
// keys (VK_LSHIFT, VK_RCONTROL, ...) with their set-1 scan code, 0x100
// marking the extended ones; the posted key messages carry that code.
void InjectKey(UINT virtualKey, UINT scanCode, bool down);
void InjectMouseMove(POINT screen);
void InjectMouseButton(UINT button, bool down);
// WHEEL_DELTA steps; horizontal is WM_MOUSEHWHEEL, positive to the right.
void InjectWheel(int delta, bool horizontal);
void InjectChar(WCHAR character);
// The set-1 scan code of a virtual key on a US keyboard (0x100: extended;
// generic modifiers give their left key's code), 0 for none.
UINT ScanCodeOfKey(UINT virtualKey);
// The character a key makes on a US keyboard, 0 for none.
WCHAR CharForKey(UINT virtualKey, const BYTE* keys);

// Whether a press makes a double click after `last`: a class with
// CS_DBLCLKS, the same window and button, within the double-click time and
// SM_CXDOUBLECLK / SM_CYDOUBLECLK of the first press.
bool IsDoubleClick(const ClickRecord& last, const ClickRecord& press, UINT classStyle);

// Helpers of the window files (WinUserWindows.cpp defines them).
std::u16string UpperKey(LPCWSTR name);
std::shared_ptr<WindowClass> FindClassLocked(State& state, LPCWSTR name);
// Puts a window into its sibling order after `after` (an HWND_* or a sibling).
void PlaceLocked(State& state, Window& window, HWND after);
// The kind of size change WM_SIZE reports for a window's state.
WPARAM SizeKind(DWORD style);
void SendSizeMove(HWND handle);
HWND DeepestAt(State& state, const Window& window, POINT clientPoint);
RECT PrimaryWork(State& state);
// The primary monitor (the list is never empty).
inline const Monitor& PrimaryMonitorLocked(const State& state) {
  return state.monitors[state.primary < state.monitors.size() ? state.primary : 0];
}
// Copies text into a caller's buffer of maxCount units, NUL included.
int CopyText(const std::u16string& text, LPWSTR out, int maxCount);

inline int RectWidth(const RECT& r) { return r.right - r.left; }
inline int RectHeight(const RECT& r) { return r.bottom - r.top; }
bool RectEmpty(const RECT& r);
RECT RectUnion(const RECT& a, const RECT& b);
bool RectIntersect(RECT& out, const RECT& a, const RECT& b);
bool RectContains(const RECT& r, POINT p);

}  // namespace kestrin::user
