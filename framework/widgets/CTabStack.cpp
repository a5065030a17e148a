/*
 * Keeps a column of docks that it owns, fills a new dock from the host's records and divides the
 * enclosure's height among the docks. In a docked enclosure UpdateWeights turns the present frame
 * heights into shares, Layout turns the shares into frames, and ChooseFlexibleDock then sets the
 * bindings that Layout left fixed. A floating enclosure skips the sharing: each dock keeps its
 * height and the stack's frame follows. A dock's number equals its index in fDocks, so inserting
 * and removing renumber the docks behind.
 */
#include "framework/widgets/CTabStack.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "framework/widgets/CTabDock.h"
#include "framework/widgets/CTabEnclosure.h"
#include "framework/widgets/CTabPane.h"
#include "framework/widgets/CDockHost.h"
#include "framework/widgets/CTabRecord.h"

namespace Tarvo {

namespace {

constexpr std::int32_t kGrip = CTabDock::kGripHeight;
constexpr std::int32_t kChrome = CTabDock::kBarHeight + CTabDock::kGripHeight;

// INT_MAX stands for "no limit" in the size limits, so a sum that passes it stays there instead of
// wrapping to a negative height.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  const std::int64_t s = std::int64_t{a} + b;
  return s > INT_MAX ? INT_MAX : static_cast<std::int32_t>(s);
}

// Hands out `left` (positive or negative) among the heights in passes of
// an equal step, each height staying within its limits.
void ShareLeftover(std::vector<std::int32_t>& h, const std::vector<std::int32_t>& low,
                   const std::vector<std::int32_t>& high, std::int32_t left) {
  const std::int32_t sign = left > 0 ? 1 : -1;
  std::int32_t count = static_cast<std::int32_t>(h.size());
  const auto room = [&](std::size_t i) { return sign > 0 ? high[i] - h[i] : h[i] - low[i]; };
  while (left != 0 && count > 0) {
    // With 10 left and three heights that have room, the first pass gives 3 each, and the second
    // uses the minimum step of 1 to hand the last pixel to the first height.
    const std::int32_t step = std::max(std::abs(left) / count, 1);
    for (std::size_t i = 0; i < h.size() && left != 0; ++i) {
      const std::int32_t take = std::min({step, room(i), std::abs(left)});
      if (take <= 0) continue;
      h[i] += sign * take;
      left -= sign * take;
    }
    count = 0;
    // Counts only heights that can still move in this direction; when none can, the loop ends with
    // part of `left` not handed out.
    for (std::size_t i = 0; i < h.size(); ++i) count += room(i) > 0 ? 1 : 0;
  }
}

}  // namespace

CTabStack::CTabStack(CView* super, CTabEnclosure* enclosure, const CRectL& frame, std::int32_t number)
    : CPane(super, frame, 0,
            enclosure && enclosure->IsFloating() ? std::uint32_t{kBind_XSizeable | kBind_YSizeable}
                                                 : std::uint32_t{kBind_Top | kBind_XSizeable},
            CTabPane::FamilyID("tarvo/tab/stack", number)),
      fHost(enclosure ? enclosure->GetHost() : nullptr),
      fEnclosure(enclosure),
      fNumber(number) {}

CTabStack::~CTabStack() { CTabStack::Dispose(); }

void CTabStack::Dispose() {
  // The list is emptied before the docks are deleted, so a call back into the stack finds no
  // half-deleted dock, and a second Dispose, as from the destructor, deletes nothing twice.
  std::vector<CTabDock*> docks;
  docks.swap(fDocks);
  for (CTabDock* dock : docks) delete dock;
  CPane::Dispose();
}

CTabDock* CTabStack::GetDockAt(std::int32_t index) const {
  return index >= 0 && index < CountDocks() ? fDocks[static_cast<std::size_t>(index)] : nullptr;
}

std::int32_t CTabStack::IndexOfDock(const CTabDock* dock) const {
  const auto it = std::find(fDocks.begin(), fDocks.end(), dock);
  return it == fDocks.end() ? -1 : static_cast<std::int32_t>(it - fDocks.begin());
}

void CTabStack::Renumber(std::int32_t from) {
  for (std::int32_t i = std::max(from, 0); i < CountDocks(); ++i) fDocks[static_cast<std::size_t>(i)]->SetNumber(i);
}

CTabDock* CTabStack::CreateDock(std::int32_t number) {
  CRectL interior;
  CPane::GetInterior(interior, 0);
  // A new dock starts with chrome only and no page height; a later layout gives it its share.
  const CRectL frame{interior.left, interior.top, interior.right, interior.top + kChrome};
  return new CTabDock(this, frame, number);
}

// Clamps the index, shifts the docks behind and then asks the host for the records of position 0,
// 1, 2 and so on, until it answers null or a record already shown in this dock.
CTabDock* CTabStack::InsertNewDock(std::int32_t index) {
  index = std::clamp(index, 0, CountDocks());
  CTabDock* dock = CreateDock(index);
  fDocks.insert(fDocks.begin() + index, dock);
  Renumber(index + 1);
  if (IsInitialized()) dock->InitializeAll();
  CTabPane* current = nullptr;
  // A host that keeps answering the same record would never end the list.
  for (std::int32_t p = 0; fHost && p < static_cast<std::int32_t>(CTabPane::kFamilySize); ++p) {
    CTabRecord* record = fHost->GetRecord(fNumber, dock->GetNumber(), p);
    if (!record || (record->GetPane() && record->GetPane()->GetDock() == dock)) break;
    // Read before AppendPane, so the mark counts as the host delivered it. The first marked record
    // wins and is selected once all panes are in.
    const bool marked = record->IsCurrent();
    CTabPane* pane = dock->AppendPane(record);
    if (marked && !current) current = pane;
  }
  if (current) dock->SelectPane(current);
  return dock;
}

void CTabStack::RemoveDockAt(std::int32_t index) {
  CTabDock* dock = GetDockAt(index);
  if (!dock) return;
  fDocks.erase(fDocks.begin() + index);
  delete dock;
  Renumber(index);
}

// Widths take the tightest limits of the docks, heights add up. A dock without kBind_YSizeable
// counts with its present height in both limits, so the result depends on the bindings set last. A
// fixed dock of 40 and a flexible one of 60 to 200 give 100 to 240, each less one grip.
bool CTabStack::GetSizeLimits(CPointL& size, CPointL& minimum, CPointL& maximum) const {
  bool any = false;
  size = CPointL{0, 0};
  minimum = CPointL{0, 0};
  maximum = CPointL{INT_MAX, 0};
  std::int32_t fixed = 0, flexible = 0;
  bool hasFlexible = false;
  for (const CTabDock* dock : fDocks) {
    CPointL s, lo, hi;
    // The call stands left of ||, so each dock fills s, lo and hi even when an earlier one has
    // already answered true.
    any = dock->GetSizeLimits(s, lo, hi) || any;
    size.x = std::max(size.x, s.x);
    minimum.x = std::max(minimum.x, lo.x);
    maximum.x = std::min(maximum.x, hi.x);
    size.y = SaturatingAdd(size.y, s.y);
    if (dock->GetBinding() & kBind_YSizeable) {
      minimum.y = SaturatingAdd(minimum.y, lo.y);
      flexible = hi.y;
      hasFlexible = true;
    } else {
      minimum.y = SaturatingAdd(minimum.y, s.y);
      fixed = SaturatingAdd(fixed, s.y);
    }
  }
  maximum.y = hasFlexible ? SaturatingAdd(fixed, flexible) : fixed;
  if (minimum.y > 6) minimum.y -= kGrip;
  if (maximum.y > 6 && maximum.y != INT_MAX) maximum.y -= kGrip;
  if (maximum.y == 0) maximum.y = INT_MAX;
  // If the widest minimum exceeds the narrowest maximum, the minimum wins; std::clamp below needs
  // the limits in order.
  maximum.x = std::max(maximum.x, minimum.x);
  maximum.y = std::max(maximum.y, minimum.y);
  size.x = std::clamp(size.x, minimum.x, maximum.x);
  size.y = std::clamp(size.y, minimum.y, maximum.y);
  if (size.x == 0) size.x = CTabPane::kDefaultWidth;
  return any;
}

CPointL CTabStack::GetSize() const {
  CPointL size, minimum, maximum;
  GetSizeLimits(size, minimum, maximum);
  return size;
}

// Looks at docks from `from` up to but not including `to`. Collapsed docks don't count, nor does
// the last expanded one unless the enclosure floats.
bool CTabStack::CanGrow(std::int32_t from, std::int32_t to) const {
  const bool floating = fEnclosure && fEnclosure->IsFloating();
  for (std::int32_t i = std::max(from, 0); i < std::min(to, CountDocks()); ++i) {
    const CTabDock* dock = fDocks[static_cast<std::size_t>(i)];
    if (dock->IsCollapsed() || (!floating && dock->IsLastExpanded())) continue;
    const CTabPane* pane = dock->GetCurrentPane();
    const CTabRecord* record = pane ? pane->GetRecord() : nullptr;
    if (record && record->GetMinimumSize().y < record->GetMaximumSize().y) return true;
  }
  return false;
}

// The dock at `index` counts as above: with index 1 of three docks, this looks at 0 and 1, and
// CanGrowBelow at 2.
bool CTabStack::CanGrowAbove(std::int32_t index) const { return CanGrow(0, index + 1); }

bool CTabStack::CanGrowBelow(std::int32_t index) const { return CanGrow(index + 1, CountDocks()); }

void CTabStack::UpdateWeights() {
  if (fDocks.empty()) return;
  std::int64_t sum = 0;
  for (CTabDock* dock : fDocks) {
    dock->SetWeight(0.0);
    // Counting at least 1 keeps the sum positive while any dock is open, and gives an open dock
    // without page height a small share. Page heights of 100 and 300 become 0.25 and 0.75.
    if (!dock->IsCollapsed()) sum += std::max(dock->GetFrameHeight() - kChrome, 1);
  }
  if (sum <= 0) return;
  for (CTabDock* dock : fDocks)
    if (!dock->IsCollapsed())
      dock->SetWeight(static_cast<double>(std::max(dock->GetFrameHeight() - kChrome, 1)) / static_cast<double>(sum));
}

void CTabStack::SetSizeTracking(bool on) {
  fStackState = on ? fStackState & ~std::uint32_t{kState_NoSizeReports} : fStackState | kState_NoSizeReports;
}

void CTabStack::Layout() {
  if (fDocks.empty()) {
    ResizeFrameTo(0, 0);
    return;
  }
  const CPointL enclosure = fEnclosure ? fEnclosure->GetSize() : CPointL{GetFrameWidth(), GetFrameHeight()};
  CPointL size, minimum, maximum;
  GetSizeLimits(size, minimum, maximum);
  std::int32_t width = std::clamp(enclosure.x, minimum.x, maximum.x);
  if (width == 0) width = CTabPane::kDefaultWidth;

  const std::size_t n = fDocks.size();
  std::vector<std::int32_t> low(n), high(n), h(n);
  // One grip is added because the last one hangs below the stack; the same grip is taken off again
  // in the final ResizeFrameTo.
  std::int64_t available = std::int64_t{enclosure.y} + kGrip;
  std::int64_t lowSum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    CPointL s, lo, hi;
    fDocks[i]->GetSizeLimits(s, lo, hi);
    low[i] = std::max(lo.y - kChrome, 0);
    high[i] = hi.y == INT_MAX ? INT_MAX : std::max(hi.y - kChrome, low[i]);
    h[i] = low[i];
    available -= kChrome;
    lowSum += low[i];
  }
  const std::int32_t avail = static_cast<std::int32_t>(std::clamp<std::int64_t>(available, 0, INT_MAX));

  for (std::size_t i = 0; i < n; ++i) {
    CTabDock* dock = fDocks[i];
    if (!dock->IsExpanding()) continue;
    const std::int32_t present = std::max(dock->GetFrameHeight() - kChrome, 1);
    const double w = dock->GetWeight();
    // Both tests keep the divisions below defined: present is at least 1, so avail is above 1
    // here, and w is below 1.
    if (present < avail && w < 1.0) {
      const double share = static_cast<double>(present) / avail;
      // The expanding dock keeps its present height and the others shrink in proportion, so a
      // weight sum of 1 is kept. With weights 0.25 and 0.75, present 200 and avail 400, the first
      // becomes 0.5 and the second 0.75 * 0.667 = 0.5.
      const double scale = (1.0 - share) / (1.0 - w);
      for (CTabDock* other : fDocks)
        if (other != dock) other->SetWeight(other->GetWeight() * scale);
      dock->SetWeight(share);
    }
    break;
  }

  // Otherwise the docks stay at their minimum, and the stack may become taller than its enclosure.
  if (lowSum < avail) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double share = std::round(fDocks[i]->GetWeight() * avail);
      const std::int64_t rounded = static_cast<std::int64_t>(std::clamp(share, 0.0, double{INT_MAX}));
      h[i] = static_cast<std::int32_t>(std::clamp<std::int64_t>(rounded, low[i], high[i]));
      sum += h[i];
    }
    // Rounding and the limits can make the sum miss avail in either direction, so the difference
    // may be negative.
    const std::int64_t left = std::clamp<std::int64_t>(avail - sum, INT_MIN, INT_MAX);
    if (left != 0) ShareLeftover(h, low, high, static_cast<std::int32_t>(left));
  }

  CRectL interior;
  CPane::GetInterior(interior, 0);
  std::int32_t y = interior.top;
  for (std::size_t i = 0; i < n; ++i) {
    CTabDock* dock = fDocks[i];
    const std::int32_t height = SaturatingAdd(kChrome, h[i]);
    dock->SetBinding(kBind_FixedTopLeft);
    dock->SetFrameInSuper(CRectL{interior.left, y, interior.left + width, SaturatingAdd(y, height)});
    if (CTabPane* pane = dock->GetCurrentPane()) pane->StoreSize();
    y = SaturatingAdd(y, height);
  }
  ResizeFrameTo(width, std::max(y - interior.top - kGrip, 0));
}

void CTabStack::LayoutToEnclosure() {
  if (fDocks.empty()) {
    ResizeFrameTo(0, 0);
    return;
  }
  if (!fEnclosure || !fEnclosure->IsFloating()) {
    UpdateWeights();
    Layout();
    ChooseFlexibleDock();
    return;
  }
  // Size tracking is off only while the frames are set; it is on afterwards, whatever it was
  // before.
  SetSizeTracking(false);
  const std::int32_t width = GetSize().x;
  CRectL interior;
  CPane::GetInterior(interior, 0);
  std::int32_t y = interior.top;
  for (CTabDock* dock : fDocks) {
    const std::int32_t height = dock->GetFrameHeight();
    dock->SetBinding(kBind_FixedTopLeft);
    dock->SetFrameInSuper(CRectL{interior.left, y, interior.left + width, y + height});
    y += height;
  }
  ResizeFrameTo(width, std::max(y - interior.top - kGrip, 0));
  SetSizeTracking(true);
  ChooseFlexibleDock();
}

void CTabStack::FixAllDocks() {
  for (CTabDock* dock : fDocks) dock->SetBinding(kBind_FixedTopLeft);
}

// Docks above the flexible one hold to the top and those below to the bottom. An index equal to
// the number of docks means none is flexible, and all hold to the top.
void CTabStack::SetFlexibleDock(std::int32_t index) {
  const std::int32_t n = CountDocks();
  for (std::int32_t i = 0; i < n; ++i) {
    CTabDock* dock = fDocks[static_cast<std::size_t>(i)];
    if (i < index)
      dock->SetBinding(kBind_Top | kBind_XSizeable);
    else if (i > index)
      dock->SetBinding(kBind_Bottom | kBind_XSizeable);
    else
      dock->SetBinding(kBind_XSizeable | kBind_YSizeable);
  }
  if (n == 1 && index >= n && fDocks[0]->CountPanes() == 0) fDocks[0]->SetBinding(kBind_XSizeable | kBind_YSizeable);
}

// Takes the lowest open dock whose current page has a height range; without one, `chosen` stays at
// the count.
void CTabStack::ChooseFlexibleDock() {
  std::int32_t chosen = CountDocks();
  for (std::int32_t i = CountDocks() - 1; i >= 0 && chosen == CountDocks(); --i) {
    const CTabDock* dock = fDocks[static_cast<std::size_t>(i)];
    const CTabPane* pane = dock->GetCurrentPane();
    const CTabRecord* record = pane ? pane->GetRecord() : nullptr;
    if (!dock->IsCollapsed() && record && record->GetMinimumSize().y < record->GetMaximumSize().y) chosen = i;
  }
  SetFlexibleDock(chosen);
}

}  // namespace Tarvo
