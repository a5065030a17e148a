/*
 * Draws a menu button straight onto the frame and tracks it by hand, as it is not a view of its
 * own. Each draw places the button again, and the mouse methods test against that stored
 * rectangle, so they ignore the button until it has been placed. Commands from the menu go to the
 * sheet found in Initialize, or to the pane itself when there is none.
 */
#include "app/windows/CustomSetPane.h"

#include "app/windows/CustomSet.h"
#include "app/windows/CustomSetMenu.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CStateImage.h"
#include "framework/draw/CSystemPort.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CViewBuilder.h"

namespace kst {

namespace {

Tarvo::CPaneBuilder<CustomSetPane, Tarvo::CFramePaneBuilder> gCustomSetPaneBuilder("CustomSetPane");

// Right and bottom edges are outside, so an 18 pixel wide button reacts to exactly 18 columns.
bool Contains(const Tarvo::CRectL& r, const Tarvo::CPointL& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

CustomSetPane::CustomSetPane(Tarvo::CView* super, const Tarvo::CLayoutItem& item)
    : CFramePane(super, item), fMenu(std::make_unique<CustomSetMenu>()) {}

CustomSetPane::~CustomSetPane() = default;

void CustomSetPane::Initialize() {
  CFramePane::Initialize();
  fSheet = dynamic_cast<CustomSet*>(FindSubViewByID(Tarvo::CObjID("Project/BrowserWindow/CustomSet"), true));
}

void CustomSetPane::GetBackground(Tarvo::CFillTool& fill, Tarvo::CPointL* origin) const {
  if (Tarvo::CDrawTools* tools = Tarvo::GetDrawTools()) fill = *tools->GetFaceFill();
  if (origin) *origin = Tarvo::CPointL{0, 0};
}

// An interior from (0, 0) and 200 wide gives the rectangle (179, 6, 197, 19). At a width of
// exactly 70 the button is hidden; the rectangle is still set, so callers must check fButtonShown
// first.
void CustomSetPane::PlaceButton() {
  Tarvo::CRectL inside;
  GetInterior(inside, Tarvo::kInterior_ScrollerPane);
  fButtonShown = inside.right - inside.left > 70;
  const int32_t right = inside.right - 3;
  const int32_t top = inside.top + 6;
  fButtonRect = Tarvo::CRectL(right - 18, top, right, top + 13);
}

void CustomSetPane::DrawContents(const Tarvo::CViewRegion& region) {
  CFramePane::DrawContents(region);
  PlaceButton();
  Tarvo::CSystemPort* port = GetPort();
  if (!fButtonShown || !port) return;
  // Kept once loaded; asked for again until the program's module is known.
  static Tarvo::CStateImage button;
  if (button.GetWidth() == 0) button.Load("ManageSubsets.png");
  const Tarvo::CPicture picture = button.GetImage(IsEnabled(), IsViewActive(), (fButtonState & kButtonPressed) != 0,
                                                  (fButtonState & kButtonHot) != 0);
  if (picture.IsEmpty()) return;
  const Tarvo::CPointL centre{(fButtonRect.left + fButtonRect.right) / 2,
                              (fButtonRect.top + fButtonRect.bottom) / 2 - 1};
  const int32_t left = centre.x - picture.GetWidth() / 2;
  const int32_t top = centre.y - picture.GetHeight() / 2;
  port->DrawPicture(picture, Tarvo::CRectL(left, top, left + picture.GetWidth(), top + picture.GetHeight()));
}

void CustomSetPane::MouseOver(const Tarvo::CInputState& state) {
  CFramePane::MouseOver(state);
  if (!fButtonShown) return;
  const bool over = Contains(fButtonRect, state.position);
  // Redraws only when the mouse crosses the button's edge, not on every move.
  if (over == ((fButtonState & kButtonHot) != 0)) return;
  fButtonState = over ? fButtonState | kButtonHot : fButtonState & ~kButtonHot;
  RefreshAll();
}

void CustomSetPane::PressPrimary(const Tarvo::CInputSample& sample) {
  CFramePane::PressPrimary(sample);
  // The ClosedSince test keeps the click that dismisses the open menu from popping it up again at
  // once.
  if (!fButtonShown || !fMenu || fMenu->ClosedSince(sample.time.GetSeconds())) return;
  if (!Contains(fButtonRect, sample.position)) return;
  fButtonState |= kButtonPressed;
  RefreshAll();
  Tarvo::CRectL inside;
  GetInterior(inside, Tarvo::kInterior_ScrollerPane);
  Tarvo::CInputSample where(sample);
  where.position = Tarvo::CPointL{inside.right - 22, inside.top + 24};
  LocalToPort(where.position);
  fMenu->Popup(fSheet ? static_cast<Tarvo::CMessenger*>(fSheet) : this, where, 0.0, 0.0);
  // The mouse may have moved while the menu was up, so the hot state is worked out from the real
  // cursor position. Assigning the whole state also drops the pressed bit.
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  Tarvo::CPointL here{cursor.x, cursor.y};
  ScreenToLocal(here);
  fButtonState = Contains(fButtonRect, here) ? static_cast<uint32_t>(kButtonHot) : 0u;
  RefreshAll();
}

}  // namespace kst
