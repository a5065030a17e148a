/*
 * Runs one dock of tabbed panes: a tab bar on top, the current pane below it and a grip at the
 * bottom. Presses on the bar select, drag or collapse, and presses on the grip start a
 * CTabBarTracker. A tab dropped from the same host highlights a zone and then posts an event
 * instead of moving the pane at once. fPanes holds the panes in tab order, matching their numbers,
 * and further pointers name the current, pressed, last clicked and dragged pane. Tab rectangles
 * are cached, so LayoutTabs has to run before they are used.
 */
#include "framework/widgets/CTabDock.h"

#include <algorithm>
#include <climits>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CMenu.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CPortState.h"
#include "framework/draw/CSystemPort.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/widgets/CTabBarTracker.h"
#include "framework/widgets/CTabDrag.h"
#include "framework/widgets/CTabEnclosure.h"
#include "framework/widgets/CTabEvent.h"
#include "framework/widgets/CTabPane.h"
#include "framework/widgets/CTabRecord.h"
#include "framework/widgets/CTabStack.h"
#include "framework/widgets/FolderTabs.h"
#include "framework/windows/CDrop.h"
#include "framework/windows/CSizeBox.h"
#include "framework/windows/CViewInput.h"

namespace Tarvo {

namespace {

// Fills the tab bar, and the body as well while the dock has no panes.
const CColor kBarGrey(179, 179, 179);

// Adds in 64 bits and stops at INT_MAX, because a maximum may already be INT_MAX and adding the
// chrome would overflow.
std::int32_t AddChrome(std::int32_t content, std::int32_t chrome) {
  const std::int64_t s = std::int64_t{content} + chrome;
  return s > INT_MAX ? INT_MAX : static_cast<std::int32_t>(s);
}

// Right and bottom edges are outside, so a point on the border of two adjoining rectangles belongs
// to one of them.
bool InRect(const CRectL& r, const CPointL& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

CString TitleOf(const CTabPane* pane) {
  CString title;
  if (pane && pane->GetRecord()) pane->GetRecord()->GetTitle(title);
  return title;
}

}  // namespace

CTabDock::CTabDock(CTabStack* stack, const CRectL& frame, std::int32_t number)
    : CPane(stack, frame, 0, kBind_Top | kBind_XSizeable, CTabPane::FamilyID("tarvo/tab/dock", number)),
      fHost(stack ? stack->GetHost() : nullptr),
      fStack(stack),
      fNumber(number) {
  SetDrawBuffer(true);
}

CTabDock::~CTabDock() { CTabDock::Dispose(); }

void CTabDock::Dispose() {
  // The list is emptied and the pointers cleared before any pane is deleted, so code reached from
  // a pane's destructor finds an empty dock. It also makes a second call, such as the destructor's
  // after an explicit Dispose, delete nothing twice.
  std::vector<CTabPane*> panes;
  panes.swap(fPanes);
  fCurrent = fPressed = fLastClicked = fDragSource = nullptr;
  for (CTabPane* pane : panes) delete pane;
  CPane::Dispose();
}

// The interior with the tab bar and grip still in it. The dock's own drawing and hit testing
// measure from this, while GetInterior gives what is left for the page.
CRectL CTabDock::StoredInterior() const {
  CRectL r;
  CPane::GetInterior(r, 0);
  return r;
}

void CTabDock::GetInterior(CRectL& rect, std::int32_t) const {
  rect = StoredInterior();
  rect.top += kBarHeight;
  rect.bottom -= kGripHeight;
  // A dock shorter than bar and grip together gets an empty interior instead of an inverted one.
  if (rect.bottom < rect.top) rect.bottom = rect.top;
}

void CTabDock::GetBackground(CFillTool& fill, CPointL* origin) const {
  if (CDrawTools* tools = GetDrawTools(true)) fill = *tools->GetFaceFill();
  if (origin) *origin = CPointL{0, 0};
}

CFont* CTabDock::GetFont() const { return GetStandardFont(kFont_UISmall); }
CFont* CTabDock::GetAlternateFont() const { return GetStandardFont(kFont_UISmallBold); }

// The identifier is derived from the number, so both change together, and the records of all panes
// are told.
void CTabDock::SetNumber(std::int32_t n) {
  fNumber = n;
  SetID(CTabPane::FamilyID("tarvo/tab/dock", n));
  for (CTabPane* pane : fPanes)
    if (pane->GetRecord()) pane->GetRecord()->DockNumberChanged(n);
}

CTabPane* CTabDock::GetPaneAt(std::int32_t index) const {
  return index >= 0 && index < CountPanes() ? fPanes[static_cast<std::size_t>(index)] : nullptr;
}

std::int32_t CTabDock::IndexOfPane(const CTabPane* pane) const {
  const auto it = std::find(fPanes.begin(), fPanes.end(), pane);
  return it == fPanes.end() ? -1 : static_cast<std::int32_t>(it - fPanes.begin());
}

// Uses the size passed in, not the dock's present one, so a pane can be placed before the dock is
// resized around it.
void CTabDock::ContentFrame(CRectL& out, std::int32_t width, std::int32_t height) const {
  const CRectL r = StoredInterior();
  out = CRectL{r.left, r.top + kBarHeight, r.left + width, r.top + kBarHeight + height};
}

CPointL CTabDock::GetContentSize() const { return CPointL{GetFrameWidth(), GetFrameHeight() - kChromeHeight}; }

// The height excludes bar and grip: a height of 0 leaves a dock of kChromeHeight.
void CTabDock::SetContentSize(std::int32_t width, std::int32_t height) {
  ResizeFrameTo(width, AddChrome(height, kChromeHeight));
}

// Makes a pane current, or none for null, and fits the dock around it. The pane is framed first,
// then the dock is resized, and the pane's sizeable binding comes last; with another order the
// dock's resize would stretch the page a second time.
void CTabDock::SelectPane(CTabPane* pane) {
  if (pane == fCurrent) return;
  CTabPane* previous = fCurrent;
  fCurrent = pane;
  for (CTabPane* p : fPanes) {
    if (p->GetRecord()) p->GetRecord()->SetCurrent(p == pane);
    p->Hide();
    // Fixed at the top left, so that resizing the dock below leaves the pages' sizes alone.
    p->SetBinding(kBind_FixedTopLeft);
  }
  if (!pane) {
    SetContentSize(CTabPane::kDefaultWidth, 0);
  } else {
    CTabRecord* record = pane->GetRecord();
    const bool floating = fStack && fStack->GetEnclosure() && fStack->GetEnclosure()->IsFloating();
    CPointL size = record->GetStoredSize();
    // In a docked enclosure the new pane takes over the size of the one it replaces, within its
    // own limits, so that switching tabs disturbs the layout as little as possible. Replacing a
    // 200 by 300 pane with one at least 250 wide gives 250 by 300, if the other limits allow it. A
    // floating enclosure uses the new pane's stored size.
    if (previous && !floating && previous->GetRecord()) {
      previous->StoreSize();
      const CPointL was = previous->GetRecord()->GetStoredSize();
      // std::clamp needs a lower bound no greater than the upper one, so a maximum below the
      // minimum is raised to it.
      size.x = std::clamp(was.x, record->GetMinimumSize().x,
                          std::max(record->GetMinimumSize().x, record->GetMaximumSize().x));
      size.y = std::clamp(was.y, record->GetMinimumSize().y,
                          std::max(record->GetMinimumSize().y, record->GetMaximumSize().y));
      record->SetSize(size);
    }
    CRectL frame;
    ContentFrame(frame, size.x, size.y);
    pane->SetFrameInSuper(frame);
    // A collapsed dock stays collapsed: the pane is current and correctly sized but hidden, and
    // follows the dock in width alone until Expand.
    if (fCollapsed) {
      SetContentSize(size.x, 0);
      pane->SetBinding(kBind_Top | kBind_XSizeable);
    } else {
      SetContentSize(size.x, size.y);
      pane->SetBinding(kBind_XSizeable | kBind_YSizeable);
      pane->Show();
    }
  }
  if (IsVisible()) Refresh();
}

// Gives the current pane's stored, minimum and maximum size as frame sizes, with the chrome added.
// Without a current pane the height is pinned to the chrome and the result is false, which makes
// CTabBarTracker keep the dock at its starting height.
bool CTabDock::GetSizeLimits(CPointL& size, CPointL& minimum, CPointL& maximum) const {
  if (!fCurrent || !fCurrent->GetRecord()) {
    size = minimum = CPointL{0, kChromeHeight};
    maximum = CPointL{INT_MAX, kChromeHeight};
    // The one empty dock of a stack may take any height, as there is no other dock to fill the
    // space.
    if (fPanes.empty() && fStack && fStack->CountDocks() == 1) {
      maximum.y = INT_MAX;
      return true;
    }
    return false;
  }
  const CTabRecord* record = fCurrent->GetRecord();
  const auto add = [&](const CPointL& p) {
    // While collapsed, the page counts as 0 high, so size, minimum and maximum all come to
    // kChromeHeight.
    return CPointL{AddChrome(p.x, 0), AddChrome(fCollapsed ? 0 : p.y, kChromeHeight)};
  };
  size = add(record->GetStoredSize());
  minimum = add(record->GetMinimumSize());
  maximum = add(record->GetMaximumSize());
  return true;
}

// Puts the record's pane at the index, clamped to the ends, and returns it, or null without a
// record or pane. A pane already in this dock is returned where it is, without being moved. One
// from elsewhere is taken out of its old parent, and a record without a pane is asked to make one.
CTabPane* CTabDock::InsertPane(std::int32_t index, CTabRecord* record) {
  if (!record) return nullptr;
  index = std::clamp(index, 0, CountPanes());
  CTabPane* pane = record->GetPane();
  if (pane && IndexOfPane(pane) >= 0) return pane;
  if (pane) {
    if (CView* old = pane->GetSuperView()) old->RemoveSubView(pane);
    pane->SetDock(this);
    AddSubView(pane);
    record->Detach(nullptr);
  } else {
    pane = record->MakePane(this);
    if (!pane) return nullptr;
    if (pane->GetSuperView() != this) {
      if (CView* old = pane->GetSuperView()) old->RemoveSubView(pane);
      AddSubView(pane);
    }
    pane->SetDock(this);
    // A pane joining a dock that is already initialised has missed that pass, so it is initialised
    // here.
    if (IsInitialized()) pane->InitializeAll();
  }
  fPanes.insert(fPanes.begin() + index, pane);
  // Panes from the insertion point on have shifted by one; earlier ones keep their numbers.
  for (std::int32_t i = index; i < CountPanes(); ++i) fPanes[static_cast<std::size_t>(i)]->SetNumber(i);
  // Inserting doesn't select, so the newcomer stays hidden until SelectPane picks it.
  if (pane != fCurrent) pane->Hide();
  InvalidateTabLayout();
  if (IsVisible()) Refresh();
  return pane;
}

// Takes a pane out, deleting it or, with detach, leaving it alive without a dock. Returns whether
// it was the current one; false also stands for an index out of range.
bool CTabDock::RemovePane(std::int32_t index, bool detach) {
  CTabPane* pane = GetPaneAt(index);
  if (!pane) return false;
  const bool wasCurrent = pane == fCurrent;
  if (wasCurrent) {
    // The right neighbour takes over, otherwise the left: removing B from A, B, C selects C, and
    // removing C selects B. This comes before the erase, because SelectPane still stores the old
    // pane's size and hides every pane in the list.
    CTabPane* next = GetPaneAt(index + 1);
    if (!next) next = GetPaneAt(index - 1);
    SelectPane(next);
  }
  fPanes.erase(fPanes.begin() + index);
  if (fPressed == pane) fPressed = nullptr;
  if (fDragSource == pane) fDragSource = nullptr;
  if (detach) {
    RemoveSubView(pane);
    if (pane->GetRecord()) pane->GetRecord()->Detach(pane);
    pane->SetDock(nullptr);
  } else {
    delete pane;
  }
  for (std::int32_t i = index; i < CountPanes(); ++i) fPanes[static_cast<std::size_t>(i)]->SetNumber(i);
  InvalidateTabLayout();
  if (IsVisible()) Refresh();
  // Also forgets fLastClicked, which may be the pane that has just gone.
  EndClickSequence();
  return wasCurrent;
}

void CTabDock::LayoutTabs() {
  CRectL area = StoredInterior();
  area.bottom -= kGripHeight;
  // The cache depends on the area alone, so a change to the panes has to call InvalidateTabLayout,
  // as InsertPane and RemovePane do.
  if (area == fLaidOutArea) return;
  fLaidOutArea = area;
  const std::int32_t n = CountPanes();
  if (n == 0) return;
  // The bar's last row and the body down to the grip. It is part of every tab's region, so
  // TabAtPoint gives it to the current pane by testing that one first.
  const CRectL strip{area.left, std::min(area.bottom, area.top + kBarHeight - 1), area.right, area.bottom};
  const std::int32_t x0 = area.left, xEnd = area.right - 2, top = area.top + 1, bottom = area.top + kBarHeight;
  // Leaves 8 pixels for each other tab: three tabs between 0 and 200 may be up to 184 wide. The
  // floor of 43 keeps the clamp's bounds in order in a narrow dock.
  const std::int32_t largest = std::max(xEnd - x0 - 8 * (n - 1), 43);
  std::vector<std::int32_t> left, width;
  for (const CTabPane* pane : fPanes) {
    CString text;
    if (const CTabRecord* record = pane->GetRecord()) record->GetSizingText(text);
    width.push_back(std::clamp(MeasureTextWidth(GetFont(), text) + 37, 43, largest));
  }
  PlaceFolderTabs(width, x0, xEnd, 24, 8, left);
  for (std::int32_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const CRectL r{left[k], top, left[k] + width[k], bottom};
    CRegion region;
    CRegion::Union(CRegion(strip), CRegion(CRectL{r.left + 5, r.top, r.right - 14, r.bottom}), region);
    fPanes[k]->SetTabRect(r);
    fPanes[k]->SetTabRegion(region);
  }
}

// Tests the tabs from front to back, the reverse of DrawTabBar's painting order: the current one,
// then leftwards from it, then rightwards. Where tabs overlap, the visible one is found.
CTabPane* CTabDock::TabAtPoint(const CPointL& point) {
  LayoutTabs();
  if (fCurrent) {
    if (fCurrent->GetTabRegion().Contains(point)) return fCurrent;
    const std::int32_t c = IndexOfPane(fCurrent);
    for (std::int32_t i = c - 1; i >= 0; --i)
      if (fPanes[static_cast<std::size_t>(i)]->GetTabRegion().Contains(point))
        return fPanes[static_cast<std::size_t>(i)];
    for (std::int32_t i = c + 1; i < CountPanes(); ++i)
      if (fPanes[static_cast<std::size_t>(i)]->GetTabRegion().Contains(point))
        return fPanes[static_cast<std::size_t>(i)];
    return nullptr;
  }
  for (CTabPane* pane : fPanes)
    if (pane->GetTabRegion().Contains(point)) return pane;
  return nullptr;
}

// True when collapsing this dock would leave the stack without an expanded one; ClickTabBar then
// refuses to collapse it in a docked enclosure.
bool CTabDock::IsLastExpanded() const {
  if (fCollapsed) return false;
  if (!fStack) return true;
  for (std::int32_t i = 0; i < fStack->CountDocks(); ++i)
    if (const CTabDock* other = fStack->GetDockAt(i); other != this && other && !other->IsCollapsed()) return false;
  return true;
}

// A docked enclosure needs room to change on both sides of the grip, while a floating one can
// alter its own height instead.
bool CTabDock::CanChangeHeight() const {
  if (!fStack || !fStack->CanGrowAbove(fNumber)) return false;
  const bool floating = fStack->GetEnclosure() && fStack->GetEnclosure()->IsFloating();
  return floating || fStack->CanGrowBelow(fNumber);
}

void CTabDock::EndClickSequence() {
  fLastClicked = nullptr;
  ResetClickCount();
}

void CTabDock::SizeToPane() {
  if (IsVisible()) Refresh();
  if (fStack) {
    fStack->LayoutToEnclosure();
    if (CTabEnclosure* enclosure = fStack->GetEnclosure()) enclosure->OnLayoutChanged();
  }
}

// The page's size is stored and its binding loosened from the dock's height before the dock
// shrinks. The hidden page thus keeps its full height, which Expand reads back.
void CTabDock::Collapse() {
  if (fCollapsed) return;
  if (fCurrent) {
    fCurrent->StoreSize();
    fCurrent->SetBinding(kBind_Top | kBind_XSizeable);
    fCurrent->Hide();
  }
  SetContentSize(GetFrameWidth(), 0);
  fCollapsed = true;
  SizeToPane();
  EndClickSequence();
}

void CTabDock::Expand() {
  if (!fCollapsed) return;
  fExpanding = true;
  fCollapsed = false;
  // The page keeps its height while the dock grows back around it.
  SetContentSize(GetFrameWidth(), fCurrent ? fCurrent->GetFrameHeight() : 0);
  if (fCurrent) {
    // Made sizeable once the dock has grown; earlier, the page would have grown along with it.
    fCurrent->SetBinding(kBind_XSizeable | kBind_YSizeable);
    fCurrent->Show();
  }
  SizeToPane();
  fExpanding = false;
  EndClickSequence();
}

void CTabDock::GetFlyoutRect(CRectL& rect) const {
  const CRectL r = StoredInterior();
  rect = CRectL{r.right - 18, r.top, r.right, r.top + kBarHeight};
}

void CTabDock::SetFlyoutState(std::uint32_t state, bool drawNow) {
  // Just the bits in 6 are replaced and the others kept: a present state of 1 and a new one of 2
  // give 3.
  const std::uint32_t next = (fFlyoutState & ~6u) | (state & 6u);
  if (next == fFlyoutState) return;
  fFlyoutState = next;
  if (!IsVisible()) return;
  CRectL r;
  GetFlyoutRect(r);
  const CRegion region(r);
  if (drawNow)
    DrawRegionNow(region, true);
  else
    RefreshRegion(region);
}

void CTabDock::TrackFlyoutHot(const CPointL& point) {
  std::uint32_t state = fFlyoutState & ~std::uint32_t{kFlyout_Hot};
  CRectL r;
  GetFlyoutRect(r);
  // Without an option menu there is no flyout to light up, so the area stays cold even under the
  // pointer.
  if (fCurrent && fCurrent->GetRecord() && fCurrent->GetRecord()->GetOptionMenu() && InRect(r, point))
    state |= kFlyout_Hot;
  SetFlyoutState(state, true);
}

void CTabDock::MouseMoved(const CInputState& state) {
  CPane::MouseMoved(state);
  TrackFlyoutHot(state.position);
}

void CTabDock::MouseLeave() { SetFlyoutState(fFlyoutState & ~std::uint32_t{kFlyout_Hot}, true); }

bool CTabDock::MultiClickPrimary(const CInputSample& sample, std::uint32_t count) {
  HandleClick(sample, count);
  return true;
}

// Sends a press to the bar or the grip and reports whether it was used. Presses elsewhere, or in a
// disabled or inactive dock, break off a click sequence.
bool CTabDock::HandleClick(const CInputSample& sample, std::uint32_t count) {
  const CRectL r = StoredInterior();
  const CPointL p = sample.position;
  if (IsEnabled() && IsViewActive()) {
    if (InRect(CRectL{r.left, r.top, r.right, r.top + kBarHeight}, p)) {
      ClickTabBar(sample, count);
      return true;
    }
    if (InRect(CRectL{r.left, r.bottom - kGripHeight, r.right, r.bottom}, p)) {
      EndClickSequence();
      TrackGrip(sample);
      return true;
    }
  }
  EndClickSequence();
  return false;
}

void CTabDock::ClickTabBar(const CInputSample& sample, std::uint32_t count) {
  if (fPanes.empty()) return EndClickSequence();
  LayoutTabs();
  CMenu* menu = nullptr;
  CTabPane* hit = nullptr;
  CRectL flyout;
  GetFlyoutRect(flyout);
  // The flyout goes before the tabs, but without a menu its area belongs to whichever tab lies
  // there.
  if (fCurrent && fCurrent->GetRecord() && InRect(flyout, sample.position))
    menu = fCurrent->GetRecord()->GetOptionMenu();
  if (!menu) hit = TabAtPoint(sample.position);
  if (hit) {
    const bool floating = fStack && fStack->GetEnclosure() && fStack->GetEnclosure()->IsFloating();
    StartClickCount(sample);
    // A repeated click counts as a double click when it hits the same tab as the last one. The
    // last expanded dock can be collapsed this way just when floating.
    if (hit == fLastClicked && count > 1 && (floating || !IsLastExpanded())) {
      ToggleCollapsed();
      return;
    }
    fLastClicked = hit;
    DragTab(sample, hit);
    return;
  }
  EndClickSequence();
  if (menu) PopUpOptionMenu(sample, menu);
}

void CTabDock::DragTab(const CInputSample& sample, CTabPane* pane) {
  const CRectL interior = StoredInterior();
  CTabDrag drag(pane, CPointL{sample.position.x - interior.left, sample.position.y - interior.top});
  fPressed = pane;
  // Drawn at once, so the tab looks pressed before the drag takes over the mouse.
  if (IsVisible()) DrawRegionNow(CRegion(pane->GetTabRect()), true);
  CInputSample start(sample);
  LocalToScreen(start.position);
  const bool dragged = drag.Drag(start, CPointL{4, 4});
  // The drop only posted an event: the pane is still here.
  fPressed = nullptr;
  if (IsVisible()) RefreshRegion(CRegion(pane->GetTabRect()));
  // A press that never became a drag is a plain click and activates the pane.
  if (dragged) return;
  pane->Activate();
  if (fStack && fStack->GetEnclosure()) fStack->GetEnclosure()->Redraw();
}

void CTabDock::TrackGrip(const CInputSample& sample) {
  if (!CanChangeHeight()) return;
  const bool floating = fStack->GetEnclosure() && fStack->GetEnclosure()->IsFloating();
  // Docked, the total height has to stay, so the docks below compensate; floating, the enclosure
  // changes height unless Option is held.
  CTabBarTracker tracker(this, !floating || sample.modifiers.Has(CKeyModifiers::kOption));
  CInputSample start(sample);
  LocalToScreen(start.position);
  tracker.Track(start);
}

void CTabDock::AdjustCursor(const CInputState& state) {
  const CRectL r = StoredInterior();
  // The same CanChangeHeight test as in TrackGrip, so a grip that can't move shows the arrow.
  if (!InRect(CRectL{r.left, r.bottom - kGripHeight, r.right, r.bottom}, state.position) || !CanChangeHeight())
    return GetArrowCursor().Set();
  try {
    GetSystemCursor(state.modifiers.Has(CKeyModifiers::kOption) ? 25024 : 25022).Set();
  } catch (...) {
    GetArrowCursor().Set();  // a module without the cursor keeps the arrow
  }
}

// The pane being dragged if it is a tab drag from the same host, otherwise null. The drop methods
// all use it to pass over foreign drags.
CTabPane* CTabDock::DraggedPane(const CDrop& drop) const {
  const auto* drag = dynamic_cast<const CTabDrag*>(drop.GetDrag());
  CTabPane* pane = drag ? drag->GetPane() : nullptr;
  return pane && pane->GetHost() == fHost && fHost ? pane : nullptr;
}

// Claims tab drags for the dock as a whole, so the views inside the page aren't offered them.
CView* CTabDock::FindDropView(CDrop& drop) { return DraggedPane(drop) ? this : CPane::FindDropView(drop); }

void CTabDock::DropHook1(CDrop& drop) {
  if (CTabPane* pane = DraggedPane(drop)) {
    fDragSource = pane;
    fDropZone = kZone_None;
  }
}

std::int32_t CTabDock::ZoneAt(const CPointL& point) const {
  const CRectL r = StoredInterior();
  const bool alone = fStack && fStack->CountDocks() == 1;
  if (alone && fPanes.empty()) return kZone_Join;
  // The last dock has a drop zone twice as high at its bottom, because no dock follows whose area
  // could serve as well.
  const bool last = fStack && fNumber + 1 == fStack->CountDocks();
  // Just the first dock has a zone above; for the others, the lower zone of the dock before covers
  // that place.
  if (fNumber == 0 && point.y < r.top + kGripHeight) return kZone_Above;
  if (point.y >= r.bottom - (last ? 2 * kGripHeight : kGripHeight)) return kZone_Below;
  return kZone_Join;
}

void CTabDock::DropHook2(CDrop& drop) {
  if (!DraggedPane(drop)) return;
  CPointL p = drop.GetState().position;
  ScreenToLocal(p);
  const std::int32_t zone = ZoneAt(p);
  // The pointer moves often, so the dock is redrawn just when the zone changes.
  if (zone == fDropZone) return;
  fDropZone = zone;
  if (IsVisible()) DrawAllNow(true);
}

void CTabDock::DropHook4(CDrop& drop) {
  if (!DraggedPane(drop)) return;
  fDragSource = nullptr;
  fDropZone = kZone_None;
  if (IsVisible()) DrawAllNow(true);
}

void CTabDock::DropHook5(CDrop& drop) {
  if (!DraggedPane(drop)) return;
  // Source and zone are copied and cleared before drawing, so that the redraw removes the
  // highlight.
  CTabPane* pane = fDragSource;
  const std::int32_t zone = fDropZone;
  fDragSource = nullptr;
  fDropZone = kZone_None;
  if (IsVisible()) DrawAllNow(true);
  if (!pane || zone == kZone_None) return;
  // Dropping a tab into its own dock moves nothing and just activates it. Other drops are posted,
  // so the pane still exists when DragTab, further up the call chain, goes on using it.
  if (pane->GetDock() == this && zone == kZone_Join) {
    pane->Activate();
    if (fStack && fStack->GetEnclosure()) fStack->GetEnclosure()->Redraw();
    return;
  }
  PostTabEvent(pane, this, zone);
}

// The area Draw highlights for a zone. Joining is shown as a frame 6 pixels thick that leaves out
// the strips for above and below, or as a solid block where the dock is too small for a hole.
void CTabDock::GetZoneRegion(std::int32_t zone, CRegion& region) const {
  region.MakeEmpty();
  const CRectL r = StoredInterior();
  const bool last = fStack && fNumber + 1 == fStack->CountDocks();
  const std::int32_t bottom = r.bottom - (last ? 2 * kGripHeight : kGripHeight);
  if (zone == kZone_Join) {
    const CRectL outer{r.left, r.top + (fNumber == 0 ? kGripHeight : 0), r.right, bottom};
    const CRectL inner{outer.left + 6, outer.top + 6, outer.right - 6, outer.bottom - 6};
    if (inner.IsEmpty())
      region.SetRect(outer);
    else
      region.SetFrame(outer, inner);
  } else if (zone == kZone_Above) {
    region.SetRect(CRectL{r.left, r.top, r.right, r.top + kGripHeight});
  } else if (zone == kZone_Below) {
    region.SetRect(CRectL{r.left, bottom, r.right, bottom + kGripHeight});
  }
}

void CTabDock::Draw(const CViewRegion& region) {
  // The contents come first, so the highlight lies over them.
  CPane::Draw(region);
  if (fDropZone == kZone_None) return;
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  CRegion zone, shown;
  GetZoneRegion(fDropZone, zone);
  if (!CRegion::Intersect(zone, region.GetRegion(), shown)) return;
  CPortState saved(*port);
  port->SetClip(shown);
  port->FillRegion(shown, *tools->GetSelectionFill());
  // Outlines the whole zone rather than the part being updated; the clip cuts it, so partial
  // redraws fit together.
  port->FrameRect(zone.GetBounds(), *tools->GetBlackLine());
}

void CTabDock::PopUpOptionMenu(const CInputSample& sample, CMenu* menu) {
  CRectL r;
  GetFlyoutRect(r);
  // Commands from the menu go to the current pane, or to the dock if there is none.
  CMessenger* target = fCurrent ? static_cast<CMessenger*>(fCurrent) : this;
  PopUpFlyoutMenu(*this, *menu, sample, r, target, fFlyoutState, [this](std::uint32_t s) { SetFlyoutState(s, true); });
}

bool CTabDock::HandleCommand(const CCommandMessage& message) {
  // While the size box is dragged, this dock takes up the change in height; at the end the stack
  // chooses again.
  if (fStack && message.GetID() == CSizeBox::BeginMessageID()) {
    fStack->SetFlexibleDock(fNumber);
    return true;
  }
  if (fStack && message.GetID() == CSizeBox::EndMessageID()) {
    fStack->ChooseFlexibleDock();
    return true;
  }
  return CPane::HandleCommand(message);
}

void CTabDock::DrawContents(const CViewRegion& region) {
  CSystemPort* port = GetPort();
  if (!port) return;
  LayoutTabs();
  const CRectL r = StoredInterior();
  const CRectL parts[3] = {
      CRectL{r.left, r.top, r.right, r.top + kBarHeight},
      CRectL{r.left, r.top + kBarHeight, r.right, std::max(r.top + kBarHeight, r.bottom - kGripHeight)},
      CRectL{r.left, r.bottom - kGripHeight, r.right, r.bottom}};
  for (int i = 0; i < 3; ++i) {
    if (parts[i].IsEmpty() || !region.GetRegion().Intersects(parts[i])) continue;
    // Restores the clip at the end of each turn; otherwise the next part would be cut against the
    // previous one and come out empty.
    CPortState saved(*port);
    CRegion clip, narrowed, update;
    port->GetClip(clip);
    CRegion::Intersect(clip, CRegion(parts[i]), narrowed);
    CRegion::Intersect(region.GetRegion(), CRegion(parts[i]), update);
    port->SetClip(narrowed);
    if (i == 0) DrawTabBar(update);
    if (i == 1) DrawBody(update);
    if (i == 2) DrawGrip(update);
  }
}

void CTabDock::DrawTab(CTabPane* pane, bool front) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  CFont* font = GetFont();
  if (!port || !tools || !pane || !font) return;
  // A pressed tab is drawn in the front look even while another pane is current.
  DrawFolderTab(*port, *tools, pane->GetTabRect(), front || pane == fPressed, TitleOf(pane), *font);
}

void CTabDock::DrawTabBar(const CRegion& region) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const CRectL r = StoredInterior();
  port->FillRegion(region, CFillTool(kBarGrey, 0));
  const std::int32_t n = CountPanes();
  // Without a current pane c equals n, so the first loop draws nothing and the second draws every
  // tab.
  const std::int32_t c = fCurrent ? IndexOfPane(fCurrent) : n;
  for (std::int32_t i = n - 1; i > c; --i)
    if (fPanes[static_cast<std::size_t>(i)] != fPressed) DrawTab(fPanes[static_cast<std::size_t>(i)], false);
  for (std::int32_t i = 0; i < c && i < n; ++i)
    if (fPanes[static_cast<std::size_t>(i)] != fPressed) DrawTab(fPanes[static_cast<std::size_t>(i)], false);
  // Drawn after the other back tabs so that none covers it; the current tab still goes on top.
  if (fPressed && fPressed != fCurrent) DrawTab(fPressed, false);
  if (!fCurrent) {
    port->FillRect(CRectL{r.left, r.top + 15, r.right, r.top + 16}, *tools->GetWhiteFill());
    return;
  }
  const bool flyout = fCurrent->GetRecord() && fCurrent->GetRecord()->GetOptionMenu();
  DrawTab(fCurrent, true);
  // Stops short of the right edge when there is a flyout, leaving room for its button.
  DrawFrontTabJoin(*port, fCurrent->GetTabRect(), r.left, flyout ? r.right - 37 : r.right);
  if (flyout) {
    CRectL f;
    GetFlyoutRect(f);
    DrawTabFlyout(*port, *tools, f, IsEnabled() && IsViewActive(), fFlyoutState);
  }
}

void CTabDock::DrawBody(const CRegion& region) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  port->FillRegion(region, fPanes.empty() ? CFillTool(kBarGrey, 0) : *tools->GetFaceFill());
}

void CTabDock::DrawGrip(const CRegion&) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const CRectL r = StoredInterior();
  const std::int32_t y = r.bottom - kGripHeight;
  const CFillTool* rows[7] = {tools->GetDarkShadowFill(), tools->GetHiliteFill(), tools->GetHiliteFill(),
                              tools->GetLightFill(),      tools->GetFaceFill(),   tools->GetFaceFill(),
                              tools->GetDarkShadowFill()};
  for (std::int32_t i = 0; i < 7; ++i) port->FillRect(CRectL{r.left, y + i, r.right, y + i + 1}, *rows[i]);
  // The two short grip marks appear just when the height can change. In a dock from 0 to 101 they
  // run from x = 45 to 56.
  if (!CanChangeHeight()) return;
  const std::int32_t x = (r.left + r.right - 11) / 2;
  for (const std::int32_t row : {y + 2, y + 4})
    port->FillRect(CRectL{x, row, x + 11, row + 1}, *tools->GetShadowFill());
}

}  // namespace Tarvo
