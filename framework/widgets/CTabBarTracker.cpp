/*
 * Turns the vertical travel of a grip drag into new heights for a stack's docks. OnBegin records
 * heights and limits and fixes the docks, OnContinue has Share work out heights from the total
 * travel and lays the docks out from top to bottom, and OnFinish has the stack choose a flexible
 * dock and update its weights. Entries are kept in stack order, so a dock's number is also its
 * index here.
 */
#include "framework/widgets/CTabBarTracker.h"

#include <algorithm>

#include "framework/widgets/CTabDock.h"
#include "framework/widgets/CTabEnclosure.h"
#include "framework/widgets/CTabStack.h"
#include "framework/windows/CWindow.h"

namespace Tarvo {

CTabBarTracker::CTabBarTracker(CTabDock* dock, bool compensate)
    : CTracker(0, dock ? dock->GetContext() : nullptr),
      fStack(dock ? dock->GetStack() : nullptr),
      fDock(dock),
      fCompensate(compensate) {}

bool CTabBarTracker::OnBegin() {
  fEntries.clear();
  if (!fStack || !fDock) return false;
  for (std::int32_t i = 0; i < fStack->CountDocks(); ++i) {
    const CTabDock* dock = fStack->GetDockAt(i);
    Entry e;
    e.height = e.previous = e.start = e.minimum = e.maximum = dock->GetFrameHeight();
    CPointL size, minimum, maximum;
    if (dock->GetSizeLimits(size, minimum, maximum)) {
      // The limits are widened to take in the starting height, so a dock outside them doesn't jump
      // at the first move and the clamp's bounds stay in order.
      e.minimum = std::min(minimum.y, e.start);
      e.maximum = std::max(maximum.y, e.start);
    }
    fEntries.push_back(e);
  }
  fBelow = fStack->CanGrowBelow(fDock->GetNumber());
  fStack->FixAllDocks();
  fLastTravel = 0;
  return true;
}

void CTabBarTracker::Share(std::int32_t d) {
  const std::int32_t k = fDock->GetNumber();
  const std::int32_t n = static_cast<std::int32_t>(fEntries.size());
  if (k < 0 || k >= n) return;
  // Starts over from the recorded heights, so pulling back returns the docks to where they were.
  for (Entry& e : fEntries) e.height = e.start;
  const bool down = d > 0;
  std::int64_t travel = down ? d : -std::int64_t{d};
  // The travel may not exceed what the docks below can give or take. With three docks of 100,
  // limits of 40 to 200 and the middle grip pulled down 80, the room is 60 and the heights become
  // 100, 160 and 40. Uncompensated, they become 100, 180 and 40, and the enclosure grows by 20.
  if (fCompensate && fBelow) {
    std::int64_t room = 0;
    for (std::int32_t i = k + 1; i < n; ++i) {
      const Entry& e = fEntries[static_cast<std::size_t>(i)];
      room += down ? e.start - e.minimum : std::int64_t{e.maximum} - e.start;
    }
    travel = std::min(travel, room);
  }
  const auto take = [](Entry& e, std::int64_t amount, bool grow) {
    const std::int64_t wanted = grow ? std::int64_t{e.start} + amount : std::int64_t{e.start} - amount;
    e.height = static_cast<std::int32_t>(std::clamp<std::int64_t>(wanted, e.minimum, e.maximum));
    return grow ? std::int64_t{e.height} - e.start : std::int64_t{e.start} - e.height;
  };
  std::int64_t total = 0;
  // The pressed dock moves first, and what its limits refuse passes to the docks above it.
  for (std::int32_t i = k; i >= 0 && travel > 0; --i) {
    const std::int64_t moved = take(fEntries[static_cast<std::size_t>(i)], travel, down);
    travel -= moved;
    total += moved;
  }
  if (fCompensate && !fBelow) return;
  for (std::int32_t i = k + 1; i < n && total > 0; ++i)
    total -= take(fEntries[static_cast<std::size_t>(i)], total, !down);
}

bool CTabBarTracker::OnContinue(bool, bool) {
  if (fEntries.empty()) return true;
  const std::int32_t d = GetCurrentState().position.y - GetStart().position.y;
  if (d == fLastTravel) return true;
  fLastTravel = d;
  Share(d);
  bool changed = false;
  std::int64_t before = 0, after = 0;
  for (const Entry& e : fEntries) {
    changed = changed || e.height != e.previous;
    before += e.previous;
    after += e.height;
  }
  if (!changed) return true;
  CRectL interior;
  fStack->GetInterior(interior, 0);
  std::int32_t y = interior.top;
  for (std::size_t i = 0; i < fEntries.size(); ++i) {
    Entry& e = fEntries[i];
    if (CTabDock* dock = fStack->GetDockAt(static_cast<std::int32_t>(i)))
      dock->SetFrameInSuper(CRectL{interior.left, y, interior.right, y + e.height});
    y += e.height;
    e.previous = e.height;
  }
  CTabEnclosure* enclosure = fStack->GetEnclosure();
  if (after != before && enclosure) enclosure->GrowBy(0, static_cast<std::int32_t>(after - before));
  if (enclosure) enclosure->Redraw();
  if (after != before)
    if (CWindow* window = fStack->GetWindow()) window->UpdateNow();
  return true;
}

void CTabBarTracker::OnFinish(bool) {
  if (!fStack) return;
  // Done for an aborted drag too, since OnBegin left the docks fixed.
  fStack->ChooseFlexibleDock();
  fStack->UpdateWeights();
}

}  // namespace Tarvo
