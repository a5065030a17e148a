// The display backend behind the window manager. The layer owns every
// window's state; a backend only mirrors the top-level windows on a real
// display and lets the display's events in. The layer calls it at a few
// points through the small table below, always without its own lock held.
// Headless there is no backend and every call here does nothing.
#pragma once

#include <string>

#include "platform/WinGdi.h"
#include "platform/WinUser.h"

struct KestrinWindowBackend {
  // A top-level window (not a child, not message-only) was made, before its
  // WM_NCCREATE; it is gone (destroyed, or its thread ended).
  void (*created)(HWND window);
  void (*destroyed)(HWND window);
  // SetWindowPos changed a top-level's geometry, z-order, visibility or
  // frame (`flags` as the layer applied them); the backend reads the
  // window's state itself.
  void (*placed)(HWND window, UINT flags);
  // The window's title or its class's icons changed.
  void (*textChanged)(HWND window);
  void (*iconChanged)(HWND window);
  // The calling thread retrieves messages: the display's events for its
  // windows are handled and what was drawn into their stores since
  // (KestrinTakeWindowDamage) is put on the display.
  void (*pump)();
  // The non-client outsets the display's window manager gives a top-level
  // (its frame around the backend's window); FALSE when the layer's own
  // frame applies.
  BOOL (*frameOutsets)(HWND window, RECT* outsets);
  // Input state the display follows: the capture window (a pointer grab),
  // the current cursor, the pointer's position, the bell.
  void (*captureChanged)(HWND capture);
  void (*cursorChanged)(HCURSOR cursor);
  void (*cursorMoved)(int x, int y);
  void (*beep)();
  // The calling thread is about to wait for messages: whatever it drew
  // must be on the display now.
  void (*idle)();
  // The layer made a top-level its thread's active window.
  void (*activated)(HWND window);
  // The display's clipboard, as UTF-8 text: `offer` makes the program its
  // owner with `text` (null: content without text); `owned`
  // tells whether the program's offer is still what the clipboard holds;
  // `fetch` reads another program's text (FALSE: there is none). These run
  // on any thread and need no message retrieval.
  void (*clipboardOffer)(const std::string* text);
  BOOL (*clipboardOwned)();
  BOOL (*clipboardFetch)(std::string* text);
};

// The backend in use, chosen on first call: the X11 one when DISPLAY is set,
// KESTRIN_HEADLESS is not "1" and the display opens; else null.
const KestrinWindowBackend* KestrinWindowBackendInUse();

// One-line hook calls for the layer's files.
inline void KestrinBackendCreated(HWND window) {
  if (const KestrinWindowBackend* b = KestrinWindowBackendInUse()) b->created(window);
}
inline void KestrinBackendDestroyed(HWND window) {
  if (const KestrinWindowBackend* b = KestrinWindowBackendInUse()) b->destroyed(window);
}
inline void KestrinBackendPlaced(HWND window, UINT flags) {
  if (const KestrinWindowBackend* b = KestrinWindowBackendInUse()) b->placed(window, flags);
}
inline void KestrinBackendTextChanged(HWND window) {
  if (const KestrinWindowBackend* b = KestrinWindowBackendInUse()) b->textChanged(window);
}
inline void KestrinBackendIconChanged(HWND window) {
  if (const KestrinWindowBackend* b = KestrinWindowBackendInUse()) b->iconChanged(window);
}
inline void KestrinBackendPump() {
  if (const KestrinWindowBackend* b = KestrinWindowBackendInUse()) b->pump();
}
// Null when the layer's own frame applies, else `outsets` filled.
inline const RECT* KestrinBackendFrameOutsets(HWND window, RECT& outsets) {
  const KestrinWindowBackend* b = KestrinWindowBackendInUse();
  return b && b->frameOutsets(window, &outsets) ? &outsets : nullptr;
}
inline void KestrinBackendCaptureChanged(HWND capture) {
  if (const KestrinWindowBackend* b = KestrinWindowBackendInUse()) b->captureChanged(capture);
}
inline void KestrinBackendCursorChanged(HCURSOR cursor) {
  if (const KestrinWindowBackend* b = KestrinWindowBackendInUse()) b->cursorChanged(cursor);
}
inline void KestrinBackendCursorMoved(int x, int y) {
  if (const KestrinWindowBackend* b = KestrinWindowBackendInUse()) b->cursorMoved(x, y);
}
inline void KestrinBackendBeep() {
  if (const KestrinWindowBackend* b = KestrinWindowBackendInUse()) b->beep();
}
inline void KestrinBackendIdle() {
  if (const KestrinWindowBackend* b = KestrinWindowBackendInUse()) b->idle();
}
inline void KestrinBackendActivated(HWND window) {
  if (const KestrinWindowBackend* b = KestrinWindowBackendInUse()) b->activated(window);
}

// The display's id of a top-level window (0: none, or no display): a
// dialog another program shows for it is attached there, so that the
// window manager keeps it above its owner.
unsigned long KestrinBackendWindowId(HWND window);
// Makes the managed top-level windows of process `pid` transient for
// `owner`'s top-level window; TRUE once one of them was. For the dialogs
// of helper programs that do not attach themselves.
BOOL KestrinBackendAttachProcessWindows(unsigned long pid, HWND owner);
