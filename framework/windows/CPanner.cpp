/*
 * Turns pointer movement into scrolling. Track records the scroll position and screen offset at
 * the press, then hands over to the base tracker; each TrackMove computes a target from those
 * starting values, clamps it and scrolls the view by the step since the last one.
 */
#include "framework/windows/CPanner.h"

#include <cstdlib>
#include <optional>

#include "framework/draw/CPortState.h"
#include "framework/draw/CSystemPort.h"

namespace Tarvo {

CPanner::CPanner(CView* view, std::uint32_t options)
    : CTracker(view, options & (kTracker_Keys | kTracker_Buttons | kTracker_Idle)),
      fPanFlags(options & (kPan_Horizontal | kPan_Vertical)) {}

void CPanner::Track(const CInputSample& sample) {
  if (CSystemPort* port = GetTrackPort()) port->GetOrigin(fPortOrigin);
  if (fView) {
    // Set before CTracker::Track takes over, because TrackMove measures against them.
    fStartScroll = fLastScroll = fTargetScroll = fView->GetScrollPosition();
    fStartScreenOffset = fView->GetScreenOffset();
  }
  CTracker::Track(sample);
}

bool CPanner::TrackMove(const CInputState& state) {
  fCurrent = state;
  if (!fView) return false;
  fCurrent.position.x -= fStartScreenOffset.x;
  fCurrent.position.y -= fStartScreenOffset.y;
  std::int32_t dx = fStart.position.x - fCurrent.position.x;
  std::int32_t dy = fStart.position.y - fCurrent.position.y;
  const bool h = (fPanFlags & kPan_Horizontal) != 0, v = (fPanFlags & kPan_Vertical) != 0;
  if (h && !v) {
    dy = 0;
  } else if (v && !h) {
    dx = 0;
  } else if (h && v && fCurrent.modifiers.Has(CKeyModifiers::kShift)) {
    // Shift locks a two-way pan to one axis: Option keeps horizontal, Control vertical, otherwise
    // the longer movement wins and a tie goes vertical.
    if (fCurrent.modifiers.Has(CKeyModifiers::kOption))
      dy = 0;
    else if (fCurrent.modifiers.Has(CKeyModifiers::kControl))
      dx = 0;
    else if (std::abs(dy) < std::abs(dx))
      dy = 0;
    else
      dx = 0;
  }
  // Contents follow the pointer: pressed at x 100 and now at 80, dx is 20, so a scroll of 10
  // becomes 30.
  fTargetScroll = CPointL{fStartScroll.x + dx, fStartScroll.y + dy};
  fView->ClampScrollPosition(fTargetScroll);
  if (fTargetScroll == fLastScroll) return false;
  const CPointL delta{fTargetScroll.x - fLastScroll.x, fTargetScroll.y - fLastScroll.y};
  bool go = true;
  {
    std::optional<CPortState> saved;
    if (CSystemPort* port = GetTrackPort()) saved.emplace(*port);
    RestorePortState();
    fView->ScrollBy(delta.x, delta.y, true, false);
    if (fView->HasSmallCoordinates()) {
      fSavedOrigin.x += delta.x;
      fSavedOrigin.y += delta.y;
      fViewArea.Offset(delta.x, delta.y);
    }
    fSavedClip = fViewArea;
    fView->ExcludeSubViews(fSavedClip, nullptr);
  }
  go = OnPan();
  // The step already made stays and is still recorded below.
  if (!go) {
    Stop();
  }
  fLastScroll = fTargetScroll;
  fPrevious = fCurrent;
  return true;
}

}  // namespace Tarvo
