/*
 * Shows one page at a time under a row of tabs, either as overlapping folder tabs or as an icon
 * bar with the current title beneath. LayoutTabs stores a rectangle and a region in each shown
 * tab; drawing uses the rectangles and TabAtPoint the regions, and both run the layout first.
 * Mouse movement sets the hot tab and the flyout state, which redraw only their own part. A press
 * on a tab selects it through SelectCase, which tells the superview, while a press on the flyout
 * opens the current page's menu. Tab indexes start at 1, and 0 means no tab.
 */
#include "framework/widgets/CTabbedFrame.h"

#include <algorithm>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CMenu.h"
#include "framework/controls/CTip.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CPortState.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/widgets/CTabbedPane.h"
#include "framework/widgets/FolderTabs.h"
#include "framework/windows/CFramePane.h"
#include "framework/windows/CMouseWait.h"

namespace Tarvo {

namespace {

const CColor kRowGrey(179, 179, 179);

// Tests the low limit first, so `low` wins if the limits should cross.
std::int32_t Clamp(std::int32_t a, std::int32_t low, std::int32_t high) { return a < low ? low : a > high ? high : a; }

// Without a font the default-constructed CFont is used, so the members hold a value in either
// case.
CFont FontOr(const CFont* font) { return font ? *font : CFont(); }

void FillLine(CSystemPort& port, const CRectL& rect, const CColor& colour) {
  if (!rect.IsEmpty()) port.FillRect(rect, CFillTool(colour, 0));
}

}  // namespace

CTabMetrics CTabMetrics::For(std::int32_t style, const CFont* boldFont) {
  CTabMetrics m;
  if (style != kTabStyle_IconBar) return m;
  // The icon bar's row has two bands: 25 pixels for the icons and the rest for the current title.
  // A bold line of 13 gives a row of 43, which leaves 18 for the title. Other styles keep the
  // defaults of CTabMetrics.
  m.rowHeight = MeasureLineHeight(boldFont) + 30;
  m.leftInset = 2;
  m.rightInset = 2;
  m.topInset = 1;
  m.squeezeStep = 10;
  m.extraTitleWidth = 0;
  m.minimumTabWidth = 22;
  m.overlap = -2;
  return m;
}

CTabbedFrame::CTabbedFrame(CView* super, const CLayoutItem& item)
    : CSwitchPane(super, item),
      fStyle(ReadTabStyle(item, kTabStyle_Default)),
      fLabelFont(FontOr(ReadLabelFont(item))),
      fBoldLabelFont(FontOr(ReadBoldLabelFont(item))) {
  Construct();
}

CTabbedFrame::CTabbedFrame(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           CObjID caseID, std::int32_t style)
    : CSwitchPane(super, frame, options, binding, id, caseID),
      fStyle(style),
      fLabelFont(FontOr(GetStandardFont(kFont_UI))),
      fBoldLabelFont(FontOr(GetStandardFont(kFont_UIBold))) {
  Construct();
}

// Runs from the constructor bodies, since the metrics are measured with fBoldLabelFont, which must
// be set by then.
void CTabbedFrame::Construct() {
  fMetrics = CTabMetrics::For(fStyle, &fBoldLabelFont);
  InvalidateLayout();
  fPressedTab = nullptr;
  fHotTab = 0;
  fFlyoutState = 0;
  SetDrawBuffer(true);
}

// Counts shown tabs only; a case that isn't a CTabbedPane gives null from GetTab and is passed
// over.
std::int32_t CTabbedFrame::CountVisibleTabs() const {
  std::int32_t n = 0;
  for (std::int32_t i = 1; i <= CountTabs(); ++i)
    if (const CTabbedPane* tab = GetTab(i)) n += tab->IsTabShown() ? 1 : 0;
  return n;
}

CTabbedPane* CTabbedFrame::GetTab(std::int32_t index) const { return dynamic_cast<CTabbedPane*>(GetCase(index)); }

CTabbedPane* CTabbedFrame::GetCurrentTab() const { return dynamic_cast<CTabbedPane*>(GetCurrentCase()); }

// The bounds less one pixel on each side, which leaves room for the black line that DrawContents
// draws around the frame. Row, body and flyout are all placed from this area.
void CTabbedFrame::GetTabArea(CRectL& rect) const {
  const CRectL b = GetBounds();
  rect = CRectL{b.left + 1, b.top + 1, b.right - 1, b.bottom - 1};
}

CRectL CTabbedFrame::TabRow() const {
  CRectL a;
  GetTabArea(a);
  return CRectL{a.left, a.top, a.right, a.top + fMetrics.rowHeight};
}

CRectL CTabbedFrame::Body() const {
  CRectL a;
  GetTabArea(a);
  return CRectL{a.left, a.top + fMetrics.rowHeight, a.right, a.bottom};
}

// In the icon bar the flyout sits at the right end of the title band and stops one pixel short of
// the row's black bottom line; otherwise it is the top right corner of the row.
void CTabbedFrame::GetFlyoutRect(CRectL& rect) const {
  CRectL a;
  GetTabArea(a);
  if (fStyle == kTabStyle_IconBar)
    rect = CRectL{a.right - 18, a.top + 25, a.right, a.top + fMetrics.rowHeight - 1};
  else
    rect = CRectL{a.right - 18, a.top, a.right, a.top + 16};
}

void CTabbedFrame::GetInterior(CRectL& rect, std::int32_t) const {
  CRectL a;
  GetTabArea(a);
  // Lies 2 pixels inside the bounds and 2 plus the row height below their top.
  // CPaneBuilder<CTabbedFrame>::AdjustSize uses the same insets, so a change here needs one there.
  rect = CRectL{a.left + 1, a.top + fMetrics.rowHeight + 1, a.right - 1, a.bottom - 1};
}

void CTabbedFrame::GetBackground(CFillTool& fill, CPointL* origin) const {
  if (CDrawTools* tools = GetDrawTools(true)) fill = *tools->GetFaceFill2();
  if (origin) *origin = CPointL{0, 0};
}

// Selecting the current case again does nothing and sends nothing. The message goes out after the
// change, so its receiver already finds the new case.
void CTabbedFrame::SelectCase(CObjID id) {
  if (id == GetCaseID()) return;
  SetCaseID(id);
  RefreshAll();
  const CValueMessage message(this, GetID(), 2);
  SendValueToSuper(message);
}

void CTabbedFrame::SelectTabPane(CTabbedPane* pane) {
  if (pane) {
    SelectCase(pane->GetID());
    return;
  }
  // A null pane clears the selection; unlike SelectCase, this path sends no value message itself.
  SetCurrentIndex(0);
  RefreshAll();
}

void CTabbedFrame::SetTabShownByID(CObjID id, bool shown) {
  SetTabShown(dynamic_cast<CTabbedPane*>(FindCase(id)), shown);
}

void CTabbedFrame::SetTabShownAt(std::int32_t index, bool shown) { SetTabShown(GetTab(index), shown); }

// A current tab has to hand over the selection before it is hidden. The nearest shown tab to the
// left is preferred, then the nearest to the right: when tab 3 of 4 is hidden, the order is 2, 1,
// 4. If none is shown, index 0 is selected.
void CTabbedFrame::SetTabShown(CTabbedPane* pane, bool shown) {
  if (!pane || pane->IsTabShown() == shown) return;
  // An empty case ID means nothing is selected, so a pane whose ID is empty too isn't taken for
  // the current one.
  if (!shown && GetCaseID() != CObjID() && pane->GetID() == GetCaseID()) {
    const std::int32_t hidden = IndexOfCase(pane->GetID());
    const std::int32_t n = CountTabs();
    std::int32_t next = 0;
    for (std::int32_t i = hidden - 1; i >= 1 && next == 0; --i)
      if (CTabbedPane* t = GetTab(i); t && t->IsTabShown()) next = i;
    for (std::int32_t i = hidden + 1; i <= n && next == 0; ++i)
      if (CTabbedPane* t = GetTab(i); t && t->IsTabShown()) next = i;
    SelectTab(next);
  }
  pane->SetTabShown(shown);
  // The tab area itself hasn't changed, so without this LayoutTabs would return early and keep the
  // old places.
  InvalidateLayout();
  RefreshAll();
}

void CTabbedFrame::LayoutTabs() {
  CRectL area;
  GetTabArea(area);
  // The area is the only thing compared. Anything else that changes the tabs, such as their number
  // or titles, has to call InvalidateLayout to be seen.
  if (area == fLaidOutArea) return;
  fLaidOutArea = area;
  const std::int32_t n = CountTabs(), v = CountVisibleTabs();
  const CTabMetrics& m = fMetrics;
  const CRectL strip{area.left, std::min(area.bottom, area.top + m.rowHeight - 1), area.right, area.bottom};
  const std::int32_t x0 = area.left + m.leftInset, xEnd = area.right - m.rightInset;
  const std::int32_t top = area.top + m.topInset;
  const std::int32_t bottom = area.top + (fStyle == kTabStyle_IconBar ? 25 : m.rowHeight);
  std::int32_t largest = xEnd - x0;
  // Keeps squeezeStep pixels free for each of the other shown tabs, so one long title can't take
  // the whole row: with 300 pixels, three tabs and a step of 10, a tab gets at most 280.
  if (v > 1) largest -= (v - 1) * m.squeezeStep;
  largest = std::max(largest, m.minimumTabWidth);

  // Widths of the shown tabs, then their places.
  std::vector<CTabbedPane*> shown;
  // `shown`, `width` and `left` run in parallel: entry i of each belongs to the same tab, and
  // hidden tabs have no entry.
  std::vector<std::int32_t> width, left;
  for (std::int32_t i = 1; i <= n; ++i) {
    CTabbedPane* tab = GetTab(i);
    if (!tab || !tab->IsTabShown()) continue;
    std::int32_t w = 22;
    // Measured in the bold font even for tabs drawn in the plain one, so the widths don't change
    // with the selection.
    if (fStyle != kTabStyle_IconBar) w = MeasureTextWidth(&fBoldLabelFont, tab->Title()) + m.extraTitleWidth;
    shown.push_back(tab);
    width.push_back(Clamp(w, m.minimumTabWidth, largest));
  }
  PlaceFolderTabs(width, x0, xEnd, m.overlap, m.squeezeStep, left);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    CTabbedPane* tab = shown[i];
    const CRectL r{left[i], top, left[i] + width[i], bottom};
    tab->SetTabRect(r);
    const CRectL hit = fStyle == kTabStyle_IconBar ? CRectL{r.left - 2, r.top, r.right + 2, r.bottom}
                                                   : CRectL{r.left + 5, r.top, r.right - 14, r.bottom};
    CRegion region;
    CRegion::Union(CRegion(strip), CRegion(hit), region);
    tab->SetTabRegion(region);
  }
}

CTabbedPane* CTabbedFrame::TabAtPoint(const CPointL& point) {
  CRectL area;
  GetTabArea(area);
  if (CountCases() == 0 || point.x < area.left || point.x >= area.right || point.y < area.top || point.y >= area.bottom)
    return nullptr;
  // The regions tested below are set here, so the layout has to be up to date first.
  LayoutTabs();
  const std::int32_t n = CountTabs();
  const auto hits = [&](std::int32_t i) -> CTabbedPane* {
    CTabbedPane* t = GetTab(i);
    return t && t->IsTabShown() && t->GetTabRegion().Contains(point) ? t : nullptr;
  };
  CTabbedPane* current = GetCurrentTab();
  if (!current || !current->IsTabShown()) {
    // Without a front tab the folder tabs are drawn from the last to the first, so the lowest
    // number lies on top and is tested first.
    for (std::int32_t i = 1; i <= n; ++i)
      if (CTabbedPane* t = hits(i)) return t;
    return nullptr;
  }
  if (current->GetTabRegion().Contains(point)) return current;
  // Goes through the folder tabs from top to bottom, the reverse of DrawOrder: with 3 current of
  // 5, it tests 3, 2, 1, 4, 5. Where tabs overlap, the one that is visible gets the point.
  const std::int32_t c = GetCurrentIndex();
  for (std::int32_t i = c; i >= 1; --i)
    if (CTabbedPane* t = hits(i)) return t;
  for (std::int32_t i = c + 1; i <= n; ++i)
    if (CTabbedPane* t = hits(i)) return t;
  return nullptr;
}

// `now` draws at once; otherwise the area is only marked for a later update. An invisible frame
// does neither.
void CTabbedFrame::RedrawRect(const CRectL& rect, bool now) {
  if (!IsVisible()) return;
  const CRegion region(rect);
  if (now)
    DrawRegionNow(region, true);
  else
    RefreshRegion(region);
}

// Redraws the whole row, since both the tab that was hot and the one that becomes hot change their
// look.
void CTabbedFrame::SetHotTab(std::int32_t index, bool drawNow) {
  if (index == fHotTab) return;
  fHotTab = index;
  RedrawRect(TabRow(), drawNow);
}

void CTabbedFrame::TrackHotTab(const CPointL& point) {
  CTabbedPane* tab = TabAtPoint(point);
  SetHotTab(tab ? IndexOfCase(tab->GetID()) : 0, true);
}

void CTabbedFrame::SetFlyoutState(std::uint32_t state, bool drawNow) {
  // Only the bits in mask 6 are taken from `state`; the others keep their value. An old state of 9
  // and a new one of 2 give 11.
  const std::uint32_t next = (fFlyoutState & ~6u) | (state & 6u);
  if (next == fFlyoutState) return;
  fFlyoutState = next;
  CRectL r;
  GetFlyoutRect(r);
  // Starts 19 pixels left of the flyout, at area.right - 37, which is where DrawTab ends the front
  // tab's join when there is a flyout.
  RedrawRect(CRectL{r.left - 19, r.top, r.right, r.bottom}, drawNow);
}

void CTabbedFrame::TrackFlyoutHot(const CPointL& point) {
  // Only the hot bit is worked out anew; a pressed flyout stays pressed while the pointer moves.
  std::uint32_t state = fFlyoutState & ~std::uint32_t{kFlyout_Hot};
  const CTabbedPane* current = GetCurrentTab();
  CRectL r;
  GetFlyoutRect(r);
  if (current && current->IsTabShown() && current->GetOptionMenu() && point.x >= r.left && point.x < r.right &&
      point.y >= r.top && point.y < r.bottom)
    state |= kFlyout_Hot;
  SetFlyoutState(state, true);
}

void CTabbedFrame::MouseEnter(const CPointL& point) {
  TrackHotTab(point);
  TrackFlyoutHot(point);
}

void CTabbedFrame::MouseHover(const CInputState& state) {
  TrackHotTab(state.position);
  TrackFlyoutHot(state.position);
}

void CTabbedFrame::MouseMoved(const CInputState& state) {
  CSwitchPane::MouseMoved(state);
  TrackHotTab(state.position);
  TrackFlyoutHot(state.position);
}

void CTabbedFrame::MouseLeave() {
  SetFlyoutState(fFlyoutState & ~std::uint32_t{kFlyout_Hot}, true);
  SetHotTab(0, true);
}

void CTabbedFrame::UpdateTip(const CInputState& state) {
  if (fStyle != kTabStyle_IconBar) {
    CTip::SetCurrent(nullptr);
    return;
  }
  CTabbedPane* tab = TabAtPoint(state.position);
  CTip* tip = nullptr;
  if (tab) tip = tab->FindTip(IsViewActive() ? kTip_Enabled : kTip_Disabled, kTip_General);
  CTip::SetCurrent(tip);
}

void CTabbedFrame::MouseDown(const CInputSample& sample) {
  // A tab is the frame's own, also where a page's frame reaches under it.
  if (TabAtPoint(sample.position)) return Click(sample);
  CSwitchPane::MouseDown(sample);
}

void CTabbedFrame::PressPrimary(const CInputSample& sample) {
  if (!IsEnabled() || !IsViewActive()) return;
  const CRectL row = TabRow();
  const CPointL p = sample.position;
  // Right and bottom edges are outside, as in TabAtPoint. Presses below the row end here without
  // effect.
  if (p.x < row.left || p.x >= row.right || p.y < row.top || p.y >= row.bottom) return;
  ClickTabRow(sample);
}

void CTabbedFrame::ClickTabRow(const CInputSample& sample) {
  if (CountCases() == 0) return;
  CTabbedPane* hit = TabAtPoint(sample.position);
  CMenu* menu = nullptr;
  // A tab goes before the flyout: the flyout is tested only where no tab was hit, and counts only
  // if the shown current page has a menu.
  if (!hit) {
    CTabbedPane* current = GetCurrentTab();
    CRectL r;
    GetFlyoutRect(r);
    const CPointL p = sample.position;
    if (current && current->IsTabShown() && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
      menu = current->GetOptionMenu();
  }
  if (hit)
    TrackTabPress(sample, hit);
  else if (menu)
    PopUpOptionMenu(sample, menu);
}

// The tab is drawn pressed first and then selected, on the press and not on the release.
// SelectTabPane may send a message to the superview; `pane` is used again after it and after the
// tracking, so it must live that long.
void CTabbedFrame::TrackTabPress(const CInputSample& sample, CTabbedPane* pane) {
  fPressedTab = pane;
  RedrawRect(pane->GetTabRect(), true);
  SelectTabPane(pane);
  // Draws the newly selected page before the tracking starts, so it doesn't have to wait for the
  // button's release.
  UpdateNow();
  CViewTracker tracker(this, 0, 0);
  tracker.Track(sample);
  fPressedTab = nullptr;
  RedrawRect(pane->GetTabRect(), true);
}

void CTabbedFrame::PopUpOptionMenu(const CInputSample& sample, CMenu* menu) {
  // The menu's target is the current page, so its commands reach that page first; the frame stands
  // in if there is none.
  CMessenger* target = GetCurrentTab();
  if (!target) target = this;
  CRectL r;
  GetFlyoutRect(r);
  // State changes go through SetFlyoutState, so the button is redrawn at once while the menu is
  // handled.
  PopUpFlyoutMenu(*this, *menu, sample, r, target, fFlyoutState, [this](std::uint32_t s) { SetFlyoutState(s, true); });
}

void CTabbedFrame::DrawContents(const CViewRegion& region) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  // The drawing below reads the stored tab rectangles, which are old if the area has changed since
  // the last layout.
  LayoutTabs();
  port->FrameRect(GetBounds(), *tools->GetBlackLine());
  const auto drawPart = [&](const CRectL& part, bool row) {
    if (!region.GetRegion().Intersects(part)) return;
    CPortState saved(*port);
    CRegion clip, narrowed;
    port->GetClip(clip);
    // The clip is narrowed and not replaced, so neither part draws over the other or beyond the
    // clip the port came with.
    CRegion::Intersect(clip, CRegion(part), narrowed);
    CRegion update;
    CRegion::Intersect(region.GetRegion(), CRegion(part), update);
    port->SetClip(narrowed);
    if (row)
      DrawTabRow(update);
    else
      DrawBody(update);
  };
  drawPart(TabRow(), true);
  drawPart(Body(), false);
}

void CTabbedFrame::DrawBody(const CRegion& region) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const CTabbedPane* current = GetCurrentTab();
  // Uses the face colour while at least one tab is shown, and the row's grey when none is, so row
  // and body then look like one empty area.
  if ((current && current->IsTabShown()) || CountVisibleTabs() > 0)
    port->FillRegion(region, *tools->GetFaceFill());
  else
    port->FillRegion(region, CFillTool(kRowGrey, 0));
}

// Lists the shown tabs from back to front, without the current one, which the caller draws last.
// With 3 current of 5 the order is 5, 4, 1, 2, so the neighbours of the front tab cover those
// farther away. A pressed tab that isn't current moves to the end.
void CTabbedFrame::DrawOrder(std::int32_t current, std::int32_t n, CTabbedPane* (&out)[64], std::int32_t& count) const {
  count = 0;
  const auto add = [&](CTabbedPane* t) {
    // Keeps `count` within the 64 places of `out`.
    if (t && t->IsTabShown() && count < 64) out[count++] = t;
  };
  for (std::int32_t i = n; i > current; --i)
    if (GetTab(i) != fPressedTab) add(GetTab(i));
  for (std::int32_t i = 1; i < current; ++i)
    if (GetTab(i) != fPressedTab) add(GetTab(i));
  if (fPressedTab && fPressedTab != GetTab(current)) add(fPressedTab);
}

void CTabbedFrame::DrawTabRow(const CRegion& region) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const CRectL row = TabRow();
  CTabbedPane* current = GetCurrentTab();
  const bool hasFront = current && current->IsTabShown();
  const std::int32_t n = CountTabs();
  CTabbedPane* order[64];
  std::int32_t count = 0;
  if (fStyle == kTabStyle_IconBar) {
    const bool lively = IsEnabled() && IsViewActive();
    const CRectL upper{row.left, row.top, row.right, row.top + 25};
    const CRectL lower{row.left, row.top + 25, row.right, row.bottom};
    port->FillRect(upper, *tools->GetFaceFill());
    port->FillRect(lower, *tools->GetFaceFill());
    CFillTool face(*tools->GetFaceFill());
    if (lively) {
      port->DrawPicture(*tools->GetIconTabFillTopImage(), upper);
      port->DrawPicture(*tools->GetIconTabFillBottomImage(), lower);
    } else {
      port->DrawPicture(*tools->GetIconTabFillTopFrontImage(), upper);
      port->DrawPicture(*tools->GetIconTabFillTopFrontImage(), lower);
    }
    // A disabled or inactive frame uses lighter greys for its line and title, and the same picture
    // for both bands.
    const std::uint8_t lineGrey = lively ? 80 : 128;
    FillLine(*port, CRectL{upper.left, upper.bottom - 1, upper.right, upper.bottom},
             CColor(lineGrey, lineGrey, lineGrey));
    FillLine(*port, CRectL{row.left, row.bottom - 1, row.right, row.bottom}, CColor(0, 0, 0));
    if (CountVisibleTabs() == 0) return;
    // Without a front tab, n + 1 serves as current: the first loop of DrawOrder is then empty and
    // the second covers all tabs.
    DrawOrder(hasFront ? GetCurrentIndex() : n + 1, n, order, count);
    for (std::int32_t i = 0; i < count; ++i) DrawIconTab(order[i], false);
    // Has to come after the other tabs and the dividing line, since it paints over both.
    if (hasFront) DrawIconTab(current, true);
    if (hasFront && current->GetOptionMenu()) {
      CRectL f;
      GetFlyoutRect(f);
      const CPicture picture = tools->GetIconTabFlyoutImage()->GetImage(
          lively, true, (fFlyoutState & kFlyout_Pressed) != 0, (fFlyoutState & kFlyout_Hot) != 0);
      port->DrawPicture(picture, f.PointAt(0.5, 0.5), 0.5, 0.5, nullptr);
    }
    if (hasFront) {
      CString title = current->Title();
      port->TruncateText(title, fBoldLabelFont, (row.right - row.left) - 4, kTrim_End, 0);
      const std::uint8_t grey = lively ? 32 : 128;
      port->SelectFill(CFillTool(CColor(grey, grey, grey), 0));
      port->DrawTextInRect(title, lower, fBoldLabelFont, kAlign_Center, kAlign_Center, kText_FillColor);
    }
    return;
  }
  port->FillRegion(region, CFillTool(kRowGrey, 0));
  if (CountVisibleTabs() == 0) return;
  if (hasFront) {
    DrawOrder(GetCurrentIndex(), n, order, count);
    for (std::int32_t i = 0; i < count; ++i) {
      CTabbedPane* t = order[i];
      DrawTab(t, CRegion(t->GetTabRect()), false, false);
    }
    const bool flyout = current->GetOptionMenu() != nullptr;
    DrawTab(current, CRegion(current->GetTabRect()), true, flyout);
    if (flyout) {
      CRectL f;
      GetFlyoutRect(f);
      DrawTabFlyout(*port, *tools, f, IsEnabled() && IsViewActive(), fFlyoutState);
    }
    return;
  }
  // With no front tab, all tabs use the plain look, and the lowest number ends on top.
  for (std::int32_t i = n; i >= 1; --i) {
    CTabbedPane* t = GetTab(i);
    if (t && t->IsTabShown()) DrawTab(t, CRegion(t->GetTabRect()), false, false);
  }
  CRectL area;
  GetTabArea(area);
  // DrawFrontTabJoin is called only for a front tab, so without one this white line runs across
  // the full width instead.
  FillLine(*port, CRectL{area.left, area.top + 15, area.right, area.top + 16}, CColor(255, 255, 255));
}

void CTabbedFrame::DrawTab(CTabbedPane* pane, const CRegion&, bool front, bool withFlyout) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools || !pane) return;
  if (fStyle == kTabStyle_IconBar) {
    DrawIconTab(pane, front);
    return;
  }
  const CRectL r = pane->GetTabRect();
  // A pressed tab takes the front shape before it is selected, but the bold title goes to the real
  // front tab only.
  const bool lookFront = front || pane == fPressedTab;
  DrawFolderTab(*port, *tools, r, lookFront, pane->Title(), front ? fBoldLabelFont : fLabelFont);
  if (front) {
    CRectL area;
    GetTabArea(area);
    // With a flyout the join stops 37 pixels before the right edge: 18 for the flyout and 19
    // beside it.
    DrawFrontTabJoin(*port, r, area.left, withFlyout ? area.right - 37 : area.right);
  }
}

void CTabbedFrame::DrawIconTab(CTabbedPane* pane, bool front) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools || !pane) return;
  const CRectL r = pane->GetTabRect();
  const bool lively = IsEnabled() && IsViewActive();
  const bool pressed = front || pane == fPressedTab;
  if (front) {
    // Reaches down to the tab's full bottom edge and so covers the dividing line that DrawTabRow
    // drew at the foot of the icon band. The front tab thereby opens into the title band.
    const CRectL wide{r.left - 2, r.top - 1, r.right + 2, r.bottom};
    port->FillRect(wide, *tools->GetFaceFill());
    port->DrawPicture(*tools->GetIconTabFillTopFrontImage(), wide);
  }
  const CRectL box{r.left, r.top, r.right, r.bottom - 2};
  port->DrawPicture(tools->GetIconTabBoxImage()->GetImage(lively, true, pressed, false), box);
  const bool hot = IndexOfCase(pane->GetID()) == fHotTab;
  // The box looks pressed for the front tab too, but the icon only while its tab is held down; the
  // hot look depends on fHotTab.
  port->DrawPicture(pane->GetIcon().GetImage(lively, true, pane == fPressedTab, hot), box.PointAt(0.5, 0.5), 0.5, 0.5,
                    nullptr);
}

void CPaneBuilder<CTabbedFrame>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // Read from the same item and with the same default as in the layout constructor, so the size
  // worked out here fits the row the frame will have.
  const CTabMetrics m = CTabMetrics::For(ReadTabStyle(item, kTabStyle_Default), ReadBoldLabelFont(item));
  const CRectL insets{2, 2 + m.rowHeight, 2, 2};
  // An unset size becomes that of an empty interior: 4 wide and 4 plus the row height tall, so 47
  // for a row of 43. This has to be filled in before the margins are applied.
  if (item.width == kLayoutUnset) item.width = insets.left + insets.right;
  if (item.height == kLayoutUnset) item.height = insets.top + insets.bottom;
  ApplyFrameMargins(item, insets);
  CPaneClassBuilder::AdjustSize(super, context);
}

}  // namespace Tarvo
