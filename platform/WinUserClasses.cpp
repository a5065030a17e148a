// Window classes: registering, unregistering and looking them up.
#include <algorithm>
#include <cstring>

#include "platform/WinUserState.h"

using namespace kestrin::user;

// ---------------------------------------------------------------- classes

namespace {

// Keeps the table of window classes in the shared State and fills, searches and empties it under
// that state's mutex. Both register functions check their pointer and meet in RegisterClassCommon,
// which copies the description into a WindowClass and hands out its atom. A class can be removed
// once its window count is zero. Failures set the last error and return zero or FALSE.
ATOM RegisterClassCommon(const WNDCLASSEXW& wc) {
  if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || !*wc.lpszClassName || wc.cbClsExtra < 0 ||
      wc.cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& state = GetState();
  // The lookup and the insertion share one lock, so two threads cannot both register the same
  // name.
  std::lock_guard lock(state.mutex);
  if (FindClassLocked(state, wc.lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc.lpszClassName;
  cls->key = UpperKey(wc.lpszClassName);
  cls->atom = state.nextAtom++;
  cls->style = wc.style;
  cls->proc = wc.lpfnWndProc;
  cls->clsExtra = wc.cbClsExtra;
  cls->wndExtra = wc.cbWndExtra;
  cls->instance = wc.hInstance;
  cls->icon = wc.hIcon;
  cls->iconSmall = wc.hIconSm;
  cls->cursor = wc.hCursor;
  cls->background = wc.hbrBackground;
  // The class's extra bytes start out as zero.
  cls->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  state.classes.push_back(cls);
  return cls->atom;
}

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* wndClass) {
  if (!wndClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The older structure has no small icon, so that field is null; the rest is carried over in
  // WNDCLASSEXW order.
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW),     wndClass->style,        wndClass->lpfnWndProc,   wndClass->cbClsExtra,
                 wndClass->cbWndExtra,    wndClass->hInstance,    wndClass->hIcon,         wndClass->hCursor,
                 wndClass->hbrBackground, wndClass->lpszMenuName, wndClass->lpszClassName, nullptr};
  return RegisterClassCommon(ex);
}

ATOM RegisterClassExW(const WNDCLASSEXW* wndClass) {
  // A caller must set cbSize before the call; any other size is refused.
  if (!wndClass || wndClass->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return RegisterClassCommon(*wndClass);
}

// The instance is ignored: classes are found by name alone, whichever module registered them.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto cls = FindClassLocked(state, className);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (cls->windowCount > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // Compares shared pointers, so exactly the entry found above goes. The local cls keeps the
  // object alive until the return.
  state.classes.erase(std::remove(state.classes.begin(), state.classes.end(), cls), state.classes.end());
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, LPWNDCLASSW wndClass) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto cls = FindClassLocked(state, className);
  if (!cls || !wndClass) {
    // An unknown class is reported ahead of a null output pointer when both apply.
    SetLastError(cls ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wndClass = WNDCLASSW{cls->style, cls->proc,   cls->clsExtra,   cls->wndExtra, cls->instance,
                        cls->icon,  cls->cursor, cls->background, nullptr,       cls->name.c_str()};
  // The name handed out points into the class's own string, so the caller must not use it after
  // the class is unregistered. The menu name is null because registration does not keep it.
  return cls->atom;
}

int GetClassNameW(HWND window, LPWSTR className, int maxCount) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto w = FindWindowOrFailLocked(state, window);
  // An unknown window gives 0, the same value as an empty copy.
  if (!w) return 0;
  return CopyText(w->cls->name, className, maxCount);
}
