/*
 * Steps a frame counter round 0 to 7 and sets the same system cursor each time, so only the count
 * tells progress.
 */
#include "framework/draw/CWaitCursor.h"

#include "framework/draw/CSystemCursor.h"

namespace Tarvo {

namespace {
constexpr std::uint32_t kWaitCursorId = 25012;
}

void CWaitCursor::Set() {
  fFrame = (fFrame + 1) % 8;
  GetSystemCursor(kWaitCursorId).Set();
}

void CWaitCursor::Start() {
  fFrame = 0;
  GetSystemCursor(kWaitCursorId).Set();
}

CWaitCursor& GetWaitCursor() {
  static CWaitCursor cursor;
  return cursor;
}

}  // namespace Tarvo
