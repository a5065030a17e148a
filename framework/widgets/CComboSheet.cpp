/*
 * Shows a combo box's items as rows and turns pointer and key input into a choice. Mouse tracking
 * and the arrow keys both go through SetHilite, which writes the new position to the owner,
 * repaints the two rows concerned and reports the change. Positions count from 1 with 0 for no
 * row, while cell indexes count from 0, hence the steps of one between them. The value held when
 * the sheet was built stays in fStart, so that Escape can restore it and a final report can tell
 * whether anything changed.
 */
#include "framework/widgets/CComboSheet.h"

#include "framework/draw/CFillTool.h"
#include "framework/draw/CRegion.h"
#include "framework/draw/CSystemPort.h"
#include "framework/widgets/CComboBox.h"
#include "framework/widgets/CComboPopdown.h"
#include "framework/windows/CMouseWait.h"

namespace Tarvo {

namespace {

CPointL RowSize(const CComboBox* owner) {
  const CRectL text = owner->GetTextRect();
  return CPointL{text.right - text.left, text.bottom - text.top};
}

}  // namespace

CComboSheet::CComboSheet(CComboBox* owner, CComboPopdown* popdown, CView* super, const CRectL& frame,
                         std::uint32_t binding)
    : CCellSheet(super, frame, kView_NoOptions, binding, SheetID(), kCellSheet_OneDimension, CRectL(0, 0, 0, 0),
                 RowSize(owner), CPointL{0, 0}, static_cast<std::int32_t>(owner->CountItems())),
      fOwner(owner),
      fPopdown(popdown),
      fStart(owner->GetValue()),
      fPressHilite(fStart),
      fHilite(fStart) {}

CObjID CComboSheet::SheetID() { return CObjID("Tarvo/ComboPopdown/Sheet"); }

std::int32_t CComboSheet::CreateItems() { return static_cast<std::int32_t>(fOwner->CountItems()); }

void CComboSheet::Initialize() {
  CCellSheet::Initialize();
  // Brings the current choice into view when the list opens; a value of 0 means there is no row to
  // scroll to.
  if (fOwner->GetValue()) ScrollToCell(static_cast<std::int32_t>(fOwner->GetValue()) - 1, true);
}

void CComboSheet::Close() {
  if (fPopdown) fPopdown->Close();
}

// Moves the hilite and the owner's value together. Going from position 2 to 5 repaints cells 1 and
// 4, and either side may be 0, which has no cell to repaint.
void CComboSheet::SetHilite(std::uint32_t position, bool tracking, bool deferred, bool scroll) {
  if (position == fHilite) {
    if (scroll && position) ScrollToCell(static_cast<std::int32_t>(position) - 1, true);
    return;
  }
  const std::uint32_t old = fHilite;
  // The owner's value must change before the repaints, because DrawCell marks the row that matches
  // the owner's value and does not look at fHilite.
  fOwner->SetValue(position, false);
  fHilite = position;
  if (old) RedrawCell(static_cast<std::int32_t>(old) - 1, true);
  if (position) RedrawCell(static_cast<std::int32_t>(position) - 1, true);
  if (scroll && position) ScrollToCell(static_cast<std::int32_t>(position) - 1, true);
  fOwner->ValueChanged(fStart, old, position, tracking, deferred);
}

// Once the pointer has been inside, fInside stays set. Before that, and over a gap or an
// unselectable row, the target falls back to the row hilited when the press began.
void CComboSheet::TrackPoint(const CPointL& point) {
  const CRectL b = GetBounds();
  if (point.x >= b.left && point.x < b.right && point.y >= b.top && point.y < b.bottom) fInside = true;
  std::uint32_t target = fPressHilite;
  std::int32_t index = -1;
  if (fInside && HitCell(point, index) && fOwner->IsItemSelectable(static_cast<std::uint32_t>(index) + 1))
    target = static_cast<std::uint32_t>(index) + 1;
  SetHilite(target, true, false, false);
}

bool CComboSheet::IsOutsideFrame(const CPointL& point) const {
  const CRectL b = GetBounds();
  return fInside && !(point.x >= b.left && point.x < b.right && point.y >= b.top && point.y < b.bottom);
}

void CComboSheet::PressPrimary(const CInputSample& sample) {
  if (!IsViewActive() || !IsEnabled()) return;
  CViewTracker tracker(this, 0, 0);
  tracker.TrackValue(sample, 0);
}

bool CComboSheet::TrackBegin(CViewTracker* tracker) {
  // Both are read again from the owner, since keys may have moved the choice after the sheet was
  // built; fStart is left alone.
  fPressHilite = fHilite = fOwner->GetValue();
  TrackPoint(tracker->GetCurrentState().position);
  return true;
}

bool CComboSheet::TrackContinue(CViewTracker* tracker, bool, bool) {
  TrackPoint(tracker->GetCurrentState().position);
  return true;
}

void CComboSheet::TrackFinish(CViewTracker*, bool) {
  // A release that never came inside leaves the list open. The final report passes false for
  // tracking, unlike those sent during the drag.
  if (fInside) Close();
  if (fHilite != fStart) fOwner->ValueChanged(fStart, fStart, fHilite, false, true);
}

void CComboSheet::DrawCell(std::int32_t index, const CRectL& cellRect, const CRectL& frameRect, CRegion& update,
                           CRegion& margins, CRegion&) {
  CSystemPort* port = GetPort();
  if (!port) return;
  CFillTool background;
  GetBackground(background, nullptr);
  const auto position = static_cast<std::uint32_t>(index) + 1;
  // A position without an item gets plain background.
  if (CComboItem* item = fOwner->GetItem(position))
    item->DrawInList(*port, cellRect, background, *this, position == fOwner->GetValue());
  else
    port->FillRect(cellRect, background);
  margins.UnionWith(CRegion(frameRect));
  update.SubtractInto(update, CRegion(cellRect));
}

bool CComboSheet::HandleKey(const CKeyboardMessage& message) {
  if (!IsVisible() || !IsViewActive() || !IsEnabled()) return CCellSheet::HandleKey(message);
  const MSG& native = message.GetNative();
  if (native.message == WM_CHAR && message.IsReturnKey()) {
    // The arrow keys have already stored the value in the owner, so Return just sends the final
    // report, and none if the choice is back at the start.
    if (fHilite != fStart) fOwner->ValueChanged(fStart, fStart, fHilite, false, true);
    Close();
    return true;
  }
  if (native.message == WM_CHAR && message.IsEscapeKey()) {
    SetHilite(fStart, true, true, true);
    Close();
    return true;
  }
  if (native.message != WM_KEYDOWN) return CCellSheet::HandleKey(message);
  std::uint32_t from = 0;
  bool backward = false;
  // Each key sets where the search begins and which way it runs. Up from position 4 starts at 3
  // going backward, Up from 1 or from no row starts at 1, and Down from no row also starts at 1.
  switch (native.wParam) {
    case VK_UP: from = fHilite > 1 ? fHilite - 1 : 1, backward = true; break;
    case VK_DOWN: from = fHilite + 1; break;
    case VK_HOME: from = 1; break;
    case VK_END: from = fOwner->CountItems(), backward = true; break;
    default: return CCellSheet::HandleKey(message);
  }
  // Past the last row there is nothing further down.
  if (from <= fOwner->CountItems() && fOwner->FindSelectableItem(from, backward)) SetHilite(from, true, true, true);
  return true;
}

}  // namespace Tarvo
