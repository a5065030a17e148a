// Window longs, the extra bytes of windows and classes, and window texts.
#include <algorithm>
#include <cstring>

#include "platform/WinUserState.h"

using namespace kestrin::user;

// ------------------------------------------------------------ window longs

namespace {

// A value in the window's extra bytes, also overwritten when `replacement`
// is given; returns the value there before.
template <typename T>
T ExtraValueLocked(Window& w, int index, const T* replacement) {
  // The index is a byte offset, so with 8 extra bytes an 8-byte value fits at offset 0 alone,
  // while a 4-byte one fits at 0 to 4. The sign test has to come first: -4 cast to size_t plus 8
  // wraps round to 4 and would pass the size test. Unknown negative indexes from the callers end
  // here too.
  if (index < 0 || static_cast<size_t>(index) + sizeof(T) > w.extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  T old;
  // Copied as bytes because the offset need not be aligned for T.
  std::memcpy(&old, w.extra.data() + index, sizeof old);
  if (replacement) std::memcpy(w.extra.data() + index, replacement, sizeof *replacement);
  return old;
}

}  // namespace

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // A window with a parent reports it; one without reports its owner, which may be null.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // Going through LONG extends the sign, so a style with WS_POPUP (0x80000000) comes back as a
    // negative value.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default: return ExtraValueLocked<LONG_PTR>(*w, index, nullptr);
  }
}

namespace {

// Changes a style word between two messages, with the lock released while each is sent so that the
// window procedure can call functions that take it. The result is the value read before the first
// message.
LONG_PTR SetStyle(HWND window, int index, LONG_PTR value) {
  State& state = GetState();
  STYLESTRUCT change{};
  {
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    if (!w) return 0;
    change.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
    change.styleNew = static_cast<DWORD>(value);
  }
  // The procedure gets a pointer to `change`, so what it leaves in styleNew is what gets stored
  // below.
  SendMessageW(window, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
  {
    // Looked up again because the WM_STYLECHANGING handler may have destroyed the window.
    std::lock_guard lock(state.mutex);
    auto w = FindWindowLocked(state, window);
    if (!w) return 0;
    (index == GWL_STYLE ? w->style : w->exStyle) = change.styleNew;
  }
  SendMessageW(window, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&change));
  return static_cast<LONG_PTR>(static_cast<LONG>(change.styleOld));
}

}  // namespace

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  // Styles branch off before the lock is taken, since SetStyle sends messages.
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    if (!IsWindow(window)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    return SetStyle(window, index, value);
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      // Sets the owner of a top-level window, as on Windows.
      old = reinterpret_cast<LONG_PTR>(w->owner);
      if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    // T is deduced as LONG_PTR here, so a pointer-sized value is replaced at the offset.
    default: return ExtraValueLocked(*w, index, &value);
  }
}

namespace {

// The 32-bit forms read and write what the pointer-sized ones do, except the
// pointer-sized values, which do not fit, as on 64-bit Windows.
LONG WindowLong(HWND window, int index, const LONG* replacement) {
  // Tested before the window is looked up, so these indexes give ERROR_INVALID_INDEX even with a
  // bad handle.
  if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT || index == GWLP_USERDATA) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // The negative indexes left, such as the styles and the id, go through the pointer-sized
  // functions and are cut to 32 bits on return.
  if (index < 0) {
    return static_cast<LONG>(replacement ? SetWindowLongPtrW(window, index, *replacement)
                                         : GetWindowLongPtrW(window, index));
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  if (!w) return 0;
  // T is LONG here, so 8 extra bytes hold two separate values, at offsets 0 and 4.
  return ExtraValueLocked(*w, index, replacement);
}

}  // namespace

LONG GetWindowLongW(HWND window, int index) { return WindowLong(window, index, nullptr); }

LONG SetWindowLongW(HWND window, int index, LONG value) { return WindowLong(window, index, &value); }

// ------------------------------------------------------------------ texts

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
  if (!text || maxCount <= 0) return 0;
  // Emptied before the window is checked, so the caller has a terminated string even when the call
  // fails.
  text[0] = 0;
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The text comes from the window's procedure, which may answer WM_GETTEXT with something of its
  // own.
  return static_cast<int>(
      SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthW(HWND window) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}
