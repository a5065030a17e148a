/*
 * Draws the titles of a menu bar in a row and opens the menu of the title that is pressed. Layout
 * measures the titles into a cached list, and the rectangles, the hit test and the drawing all
 * read that list, so the mouse handlers and DrawContents call Layout(false) first. The hot and the
 * open index are the other shared state: SetStates changes them and repaints the titles affected.
 * A press goes through OpenTitle, which finds the title, shows it open and runs its menu's Popup.
 */
#include "framework/widgets/CMenuBarPane.h"

#include <algorithm>

#include "framework/controls/CMenu.h"
#include "framework/controls/CMenuBar.h"
#include "framework/core/text/CString.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CFrameGraphic.h"
#include "framework/draw/CRegion.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"

namespace Tarvo {

namespace {

// Titles are shown without their mnemonic marks.
constexpr std::uint32_t kTitleText = kText_Mnemonic | kText_HideMnemonic;

}  // namespace

CMenuBarPane::CMenuBarPane(CView* super, const CLayoutItem& item)
    : CPane(super, item), fFont(ReadFont(item, "menu_bar_font", ReadControlFont(item))) {}

CMenuBarPane::CMenuBarPane(CView* super, const CRectL& frame, CObjID id, std::uint32_t binding, std::uint32_t options,
                           const CFont* font, CMenuBar* bar)
    : CPane(super, frame, options | kView_InvalidOnActivate, binding, id),
      fMenuBar(bar),
      fFont(font ? font : GetStandardFont(2)) {}

CMenuBarPane::~CMenuBarPane() = default;

// fFont may be null, so a default font stands in. It is a function static because the caller gets
// a reference that must outlive the call.
const CFont& CMenuBarPane::BarFont() const {
  static const CFont plain;
  return fFont ? *fFont : plain;
}

void CMenuBarPane::SetMenuBar(CMenuBar* bar, bool redraw) {
  // The same bar again is ignored, so a caller that changes the menus inside the current bar has
  // to call InvalidateLayout itself.
  if (bar == fMenuBar) return;
  fMenuBar = bar;
  InvalidateLayout(redraw);
}

void CMenuBarPane::InvalidateLayout(bool redraw) {
  // The flag is cleared even while the pane is hidden. Nothing is measured here: the next
  // Layout(false), from drawing or a mouse event, does that.
  fLayoutValid = false;
  if (!IsVisible()) return;
  redraw ? DrawSelfNow() : Refresh();
}

void CMenuBarPane::Layout(bool force) {
  if (!force && fLayoutValid) return;
  CSystemPort* port = GetPort();
  if (!port) return;  // measured once the pane is in a port
  CFontInfo info;
  port->GetFontInfo(BarFont(), info);
  fLineHeight = info.ascent + info.descent;
  // The width of a "0" is the unit for all horizontal gaps. If it is 6, the left margin is 12; a
  // first title 30 wide then puts the second at 12 + 30 + 12 = 54.
  fSpacing = port->GetTextWidth(CString("0"), BarFont(), 0);
  fLeftMargin = 2 * fSpacing;
  // Centres the line in the pane: a 15 high line in a 23 high frame starts 4 down.
  fTopOffset = (GetFrameHeight() - fLineHeight) / 2;
  fTitles.clear();
  if (fMenuBar) {
    std::int32_t x = fLeftMargin;
    // One entry is stored for each menu, in order, so an index into fTitles is also the menu's
    // index in the bar.
    for (std::uint32_t i = 0; i < fMenuBar->GetMenuCount(); ++i) {
      const CMenu* menu = fMenuBar->GetMenuAt(i);
      const std::int32_t width = port->GetTextWidth(CString(menu->GetText()), BarFont(), kTitleText);
      fTitles.push_back(Title{x, width});
      x += width + 2 * fSpacing;
    }
  }
  fLayoutValid = true;
}

CRectL CMenuBarPane::GetTitleRect(std::int32_t index) const {
  const CRectL b = GetBounds();
  const std::int32_t top = b.top + fTopOffset;
  if (index < 0 || index >= GetTitleCount()) return CRectL(b.left, top, b.left, top + fLineHeight);
  const Title& t = fTitles[static_cast<std::size_t>(index)];
  return CRectL(b.left + t.x, top, b.left + t.x + t.width, top + fLineHeight);
}

// Widening by one spacing uses up the two spacings between titles, so neighbours touch without a
// gap. With spacing 6, titles at 12 to 42 and from 54 on give items 6 to 48 and from 48 on. An
// index of -1 still yields a strip two spacings wide at the left, which is why callers check the
// index first.
CRectL CMenuBarPane::GetItemRect(std::int32_t index) const {
  const CRectL title = GetTitleRect(index);
  const CRectL b = GetBounds();
  return CRectL(title.left - fSpacing, b.top, title.right + fSpacing, b.bottom);
}

void CMenuBarPane::InvalidateItem(std::int32_t index, bool redraw) {
  if (!IsVisible()) return;
  const CRegion region(GetItemRect(index));
  redraw ? DrawRegionNow(region, true) : RefreshRegion(region);
}

void CMenuBarPane::GetStates(std::int32_t& hot, std::int32_t& open) const {
  hot = fHot;
  open = fOpen;
}

void CMenuBarPane::SetStates(std::int32_t hot, std::int32_t open, bool redraw) {
  const std::int32_t oldHot = fHot, oldOpen = fOpen;
  // Both fields are set before anything is invalidated, because an immediate redraw runs
  // DrawContents, which reads them.
  fHot = hot;
  fOpen = open;
  // Handles the hot and the open change alike. Moving hot from 1 to 2 repaints items 1 and 2,
  // while an unchanged open index is skipped, so repeated mouse events over one title cause no
  // drawing.
  for (const auto& [before, after] : {std::pair{oldHot, hot}, std::pair{oldOpen, open}}) {
    if (before == after) continue;
    if (before >= 0) InvalidateItem(before, redraw);
    if (after >= 0) InvalidateItem(after, redraw);
  }
}

std::int32_t CMenuBarPane::HitTest(const CPointL& point) const {
  for (std::int32_t i = 0; i < GetTitleCount(); ++i) {
    const CRectL r = GetItemRect(i);
    // The right and bottom edges are excluded, so the edge shared by two neighbouring items
    // belongs to the right one alone.
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return i;
  }
  return -1;
}

void CMenuBarPane::ClearHot() { SetStates(-1, fOpen, true); }

void CMenuBarPane::TrackHot(const CPointL& point) {
  const std::int32_t hit = HitTest(point);
  if (hit < 0)
    ClearHot();
  else
    SetStates(hit, fOpen, true);
}

void CMenuBarPane::GetBackground(CFillTool& fill, CPointL* origin) const {
  fill = *GetDrawTools(true)->GetFaceFill();
  if (origin) *origin = CPointL{0, 0};
}

void CMenuBarPane::DrawContents(const CViewRegion& region) {
  Layout(false);
  CSystemPort* port = GetPort();
  if (!port) return;
  CFillTool background;
  GetBackground(background, nullptr);
  port->FillRegion(region.GetRegion(), background);
  if (!fMenuBar) return;
  // In an inactive or disabled pane no title is raised or sunk, whatever the stored indexes say,
  // and the titles are drawn disabled.
  const bool enabled = IsViewActive() && IsEnabled();
  const CRectL b = GetBounds();
  for (std::int32_t i = 0; i < GetTitleCount(); ++i) {
    const CMenu* menu = fMenuBar->GetMenuAt(static_cast<std::uint32_t>(i));
    if (!menu) continue;
    const bool open = enabled && i == fOpen;
    const bool hot = enabled && i == fHot;
    // An open title keeps its normal text even when its menu is disabled.
    const std::uint32_t style = (!enabled || !menu->IsEnabled()) && !open ? std::uint32_t{kText_Disabled} : 0u;
    CRectL title = GetTitleRect(i);
    const CRectL frame(title.left - fSpacing, b.top + 1, title.right + fSpacing, b.bottom - 1);
    if (open) {
      CFrameGraphic(frame, kFrameIn3D).Draw(*port);
      // The text moves one pixel right and down with the sunk frame, so it looks pressed in.
      title = CRectL(title.left + 1, title.top + 1, title.right + 1, title.bottom + 1);
    } else if (hot) {
      CFrameGraphic(frame, kFrameOut3D).Draw(*port);
    }
    port->DrawTextAt(CString(menu->GetText()), CPointL{title.left, title.top}, BarFont(), kAlign_Left, kAlign_Top,
                     style | kTitleText);
  }
}

void CMenuBarPane::MouseEnter(const CPointL& point) {
  Layout(false);
  TrackHot(point);
}

void CMenuBarPane::MouseOver(const CInputState& state) {
  CPane::MouseOver(state);
  Layout(false);
  TrackHot(state.position);
}

void CMenuBarPane::MouseHover(const CInputState& state) {
  Layout(false);
  TrackHot(state.position);
}

// Only the hot title is dropped; an open one stays marked until OpenTitle resets it.
void CMenuBarPane::MouseLeave() {
  Layout(false);
  ClearHot();
}

void CMenuBarPane::AdjustCursor(const CInputState&) {
  Layout(false);
  GetArrowCursor().Set();
}

void CMenuBarPane::AdjustCursor2(const CInputState&) {
  Layout(false);
  GetArrowCursor().Set();
}

void CMenuBarPane::OpenTitle(const CInputSample& sample) {
  Layout(false);
  if (!IsViewActive() || !IsEnabled() || !fMenuBar) return;
  const std::int32_t index = HitTest(sample.position);
  CMenu* menu = index >= 0 ? fMenuBar->GetMenuAt(static_cast<std::uint32_t>(index)) : nullptr;
  // The click that closed this title's menu does not open it again.
  if (!menu || menu->ClosedSince(sample.time.GetSeconds())) return;
  CInputSample event = sample;
  // The menu is placed at the item's left edge, one pixel below the pane. For an item from 48 in a
  // pane 23 high with its top left at 0, that is (48, 24) before the conversion to port
  // coordinates.
  const CRectL item = GetItemRect(index);
  event.position = CPointL{item.left, item.bottom + 1};
  LocalToPort(event.position);
  // The previous open index is saved so that both ways out of Popup can put it back.
  std::int32_t hot = -1, open = -1;
  GetStates(hot, open);
  SetStates(hot, index, true);
  try {
    menu->Popup(GetMenuTarget(), event, 0.0, 0.0);
  } catch (...) {
    // Without this a throwing Popup would leave the title sunk. Hot goes to -1 on both ways out,
    // and the next mouse event over the pane sets it again.
    SetStates(-1, open, true);
    throw;
  }
  SetStates(-1, open, true);
}

void CPaneBuilder<CMenuBarPane>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  if (item.width == kLayoutUnset) item.width = 100;
  if (item.height == kLayoutUnset) item.height = 23;
  // The defaults are filled in first so that the base class works with sizes that are set.
  CPaneClassBuilder::AdjustSize(super, context);
}

// The new pane has no bar yet; it shows only its background until SetMenuBar is called.
CPane* CPaneBuilder<CMenuBarPane>::Create(CView* super, CLayoutContext& context) {
  return new CMenuBarPane(super, context.GetItem());
}

}  // namespace Tarvo
