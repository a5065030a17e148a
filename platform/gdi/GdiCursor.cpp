// Cursors: the system's shapes by IDC_* number, and the current cursor.
#include <atomic>
#include <iterator>

#include "platform/WinError.h"
#include "platform/WinGdi.h"
#include "platform/WinIcon.h"
#include "platform/WinUserBackend.h"

namespace {

struct SystemCursor {
  WORD id;
  const char* themeName;  // the X cursor theme's name for the shape
};

// The address of an entry serves as the cursor's handle, so the table must stay in static storage.
const SystemCursor kSystemCursors[] = {
    {32512, "left_ptr"},
    {32513, "xterm"},
    {32514, "watch"},
    {32515, "crosshair"},
    {32516, "sb_up_arrow"},
    {32642, "bottom_right_corner"},
    {32643, "bottom_left_corner"},
    {32644, "sb_h_double_arrow"},
    {32645, "sb_v_double_arrow"},
    {32646, "fleur"},
    {32648, "not-allowed"},
    {32649, "hand2"},
    {32650, "left_ptr_watch"},
    {32651, "question_arrow"},
};

// Compares addresses and never reads through the handle, so null and handles of other kinds can be
// passed too.
const SystemCursor* SystemCursorOf(HCURSOR cursor) {
  for (const SystemCursor& c : kSystemCursors)
    if (reinterpret_cast<HCURSOR>(const_cast<SystemCursor*>(&c)) == cursor) return &c;
  return nullptr;
}

std::atomic<HCURSOR> g_current{nullptr};

}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  const auto number = reinterpret_cast<ULONG_PTR>(name);
  // A name of at most 0xFFFF is not a pointer but a number carried in one, so it must not be read
  // as text.
  if (!instance && number <= 0xFFFF) {
    for (const SystemCursor& c : kSystemCursors)
      if (c.id == number) return reinterpret_cast<HCURSOR>(const_cast<SystemCursor*>(&c));
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (!instance) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HCURSOR>(LoadImageW(instance, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HCURSOR SetCursor(HCURSOR cursor) {
  // The exchange fetches and replaces in one atomic step. The backend hears only of real changes,
  // so setting the same cursor repeatedly costs it nothing.
  const HCURSOR old = g_current.exchange(cursor);
  if (old != cursor) KestrinBackendCursorChanged(cursor);
  return old;
}

HCURSOR GetCursor() { return g_current.load(); }

BOOL DestroyCursor(HCURSOR cursor) {
  // System cursors are shared: destroying one changes nothing.
  if (SystemCursorOf(cursor)) return TRUE;
  return DestroyIcon(cursor);
}

// Null for a cursor that is not in the system table, such as one loaded from a module.
const char* KestrinCursorThemeName(HCURSOR cursor) {
  const SystemCursor* c = SystemCursorOf(cursor);
  return c ? c->themeName : nullptr;
}
