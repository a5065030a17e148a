// Keyboard cues: the UI-state messages. A change travels up to the
// top-level window, which applies it to itself and every descendant, so a
// whole window shows or hides its access-key underlines at once.
#include <vector>

#include "platform/WinUserState.h"

namespace kestrin::user {

namespace {

bool ValidUiChange(WPARAM wParam) {
  const WORD action = LOWORD(wParam);
  const WORD flags = HIWORD(wParam);
  if (action < UIS_SET || action > UIS_INITIALIZE) return false;
  return (flags & ~(UISF_HIDEFOCUS | UISF_HIDEACCEL | UISF_ACTIVE)) == 0;
}

WORD ApplyUiChange(WORD state, WPARAM wParam, bool cuesKeptOn) {
  const WORD flags = HIWORD(wParam);
  switch (LOWORD(wParam)) {
    case UIS_SET: return static_cast<WORD>(state | flags);
    case UIS_CLEAR: return static_cast<WORD>(state & ~flags);
    default: return cuesKeptOn ? 0 : UISF_HIDEFOCUS | UISF_HIDEACCEL;  // UIS_INITIALIZE: start over
  }
}

}  // namespace

LRESULT DefUiStateProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  State& state = GetState();
  switch (message) {
    case WM_QUERYUISTATE: {
      std::lock_guard lock(state.mutex);
      auto w = FindWindowLocked(state, window);
      return w ? w->uiState : 0;
    }
    case WM_CHANGEUISTATE: {
      if (!ValidUiChange(wParam)) return 0;
      HWND parent = nullptr;
      {
        std::lock_guard lock(state.mutex);
        auto w = FindWindowLocked(state, window);
        if (!w) return 0;
        if (w->style & WS_CHILD) parent = w->parent;
        // Nothing would change: stop here, as the system does.
        else if (LOWORD(wParam) != UIS_INITIALIZE &&
                 ApplyUiChange(w->uiState, wParam, state.keyboardCues) == w->uiState)
          return 0;
      }
      if (parent) return SendMessageW(parent, WM_CHANGEUISTATE, wParam, 0);
      SendMessageW(window, WM_UPDATEUISTATE, wParam, 0);
      return 0;
    }
    case WM_UPDATEUISTATE: {
      if (!ValidUiChange(wParam)) return 0;
      std::vector<HWND> children;
      {
        std::lock_guard lock(state.mutex);
        auto w = FindWindowLocked(state, window);
        if (!w) return 0;
        w->uiState = ApplyUiChange(w->uiState, wParam, state.keyboardCues);
        children = w->children;
      }
      for (HWND child : children)
        if (IsWindow(child)) SendMessageW(child, WM_UPDATEUISTATE, wParam, 0);
      return 0;
    }
    default: return 0;
  }
}

}  // namespace kestrin::user
