#include "framework/controls/CListSheet.h"

#include <algorithm>

#include "framework/controls/CMenu.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/draw/CSystemPort.h"
#include "framework/draw/CViewRegion.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CViewInput.h"

namespace Tarvo {

namespace {

// Framework key codes of the arrow keys.
constexpr std::int32_t kKeyLeft = 140;
constexpr std::int32_t kKeyRight = 141;
constexpr std::int32_t kKeyUp = 142;
constexpr std::int32_t kKeyDown = 143;

bool IsBelow(const CListSheetSlot* row, const CListSheetNode* node) {
  for (const CListSheetNode* parent = row ? row->GetParent() : nullptr; parent; parent = parent->GetParent())
    if (parent == node) return true;
  return false;
}

// Clears the sheet's context row when the pop-up ends, however it ends, so
// that a command that deleted rows or an error leaves nothing behind.
class ContextRowGuard {
 public:
  ContextRowGuard(CListSheet& sheet, CListSheetSlot*& slot, CListSheetSlot* row)
      : fSheet(sheet), fSlot(slot), fRow(row) {
    fSlot = row;
  }
  ~ContextRowGuard() {
    if (!fRow || fSlot != fRow) return;  // forgotten: the row may be gone
    fSlot = nullptr;
    fSheet.RedrawRow(fRow, true);
  }
  ContextRowGuard(const ContextRowGuard&) = delete;
  ContextRowGuard& operator=(const ContextRowGuard&) = delete;

 private:
  CListSheet& fSheet;
  CListSheetSlot*& fSlot;
  CListSheetSlot* fRow;
};

}  // namespace

CListSheet::CListSheet(CView* super, const CLayoutItem& item) : CSheet(super, item) {}

CListSheet::CListSheet(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id)
    : CSheet(super, frame, options, binding, 0, 0, id) {}

CListSheet::~CListSheet() { DeleteRoot(); }

void CListSheet::DeleteRoot() {
  // The rows forget themselves on the way out; the root goes last.
  if (fRoot) fRoot->DeleteChildren();
  fRoot.reset();
  fSelectedRow = fHoverRow = fContextRow = fPressedRow = nullptr;
  fHoverPart = 0;
}

void CListSheet::Initialize() {
  CSheet::Initialize();
  GetRoot()->SetExpanded(true);
  Relayout(false);
}

void CListSheet::Dispose() {
  DeleteRoot();
  CSheet::Dispose();
}

CListSheetRoot* CListSheet::GetRoot() {
  if (!fRoot) fRoot.reset(CreateRoot());
  return fRoot.get();
}

void CListSheet::ForgetRow(const CListSheetSlot* row) {
  if (!row) return;
  if (fSelectedRow == row) fSelectedRow = nullptr;
  if (fHoverRow == row) {
    fHoverRow = nullptr;
    fHoverPart = 0;
  }
  if (fContextRow == row) fContextRow = nullptr;
  if (fPressedRow == row) fPressedRow = nullptr;
}

void CListSheet::UpdateLayout(bool now) {
  if (fLayoutValid) return;
  const CPointL extent = GetRoot()->GetChildrenSize();
  SetBounds(CRectL(0, 0, extent.y <= 0 ? 0 : extent.x, std::max(extent.y, 0)), true);
  fLayoutValid = true;
  if (now)
    DrawSelfNow();
  else
    RefreshUncovered();
}

void CListSheet::RefreshNode(CListSheetNode* node, bool now) {
  if (node && node->EnsureChildren()) Relayout(now);
}

void CListSheet::RebuildNode(CListSheetNode* node, bool now) {
  if (!node) return;
  if (IsBelow(fSelectedRow, node)) ClearSelection(now);
  if (node->RebuildChildren()) Relayout(now);
}

void CListSheet::SetNodeExpanded(CListSheetNode* node, bool on, bool now) {
  if (!node || node->IsExpanded() == on) return;
  node->SetExpanded(on);
  Relayout(now);
  ScrollToExtent(node, true);
}

void CListSheet::SetChildrenExpanded(CListSheetNode* node, bool on, bool now) {
  if (!node) return;
  node->EnsureChildren();
  bool changed = false;
  for (std::uint32_t i = 0; i < node->CountChildren(); ++i) {
    CListSheetNode* child = node->GetChild(i)->AsNode();
    if (!child || child->IsExpanded() == on) continue;
    child->SetExpanded(on);
    changed = true;
  }
  if (changed) Relayout(now);
}

void CListSheet::RedrawSelectionOf(CListSheetSlot* row, bool now) {
  CListSheetNode* node = row->AsNode();
  if (node && node->SelectsChildren())
    RedrawExtent(node, now);
  else
    RedrawRow(row, now);
}

bool CListSheet::Select(CListSheetSlot* row, bool now) {
  if (row == fSelectedRow) return false;
  CListSheetSlot* old = fSelectedRow;
  fSelectedRow = row;
  if (old) {
    old->SetSelected(false);
    RedrawSelectionOf(old, now);
  }
  if (row) {
    row->SetSelected(true);
    RedrawSelectionOf(row, now);
  }
  OnSelectionChanged(now);
  return true;
}

void CListSheet::ScrollToRow(CListSheetSlot* row, bool minimal) {
  CRectL rect;
  if (!row || !row->IsRevealed() || !row->GetRowRect(*this, rect)) return;
  if (minimal)
    ScrollIntoView(rect, true, true, false);
  else
    ScrollToCenter(rect, true, false);
}

void CListSheet::ScrollToExtent(CListSheetNode* node, bool minimal) {
  CRectL rect;
  if (!node || !node->IsRevealed() || !node->GetExtentRect(*this, rect)) return;
  if (minimal)
    ScrollIntoView(rect, true, true, false);
  else
    ScrollToCenter(rect, true, false);
}

void CListSheet::MakeCurrent(CListSheetSlot* row, bool scroll, bool select, bool expand, bool updateNow) {
  if (!row) return;
  if (select) Select(row, false);
  bool changed = false;
  CListSheetNode* node = row->AsNode();
  if (expand && node && !node->IsExpanded()) {
    node->SetExpanded(true);
    changed = true;
  }
  if (!row->IsRevealed()) {
    row->Reveal();
    changed = true;
  }
  if (changed) Relayout(false);
  if (updateNow && IsVisible()) UpdateUncoveredNow();
  if (scroll) ScrollToRow(row, false);
}

void CListSheet::RedrawRect(const CRectL& rect, bool now) {
  if (!IsVisible()) return;
  CRegion visible;
  GetVisibleRegion(visible);
  CRegion area;
  if (!CRegion::Intersect(visible, CRegion(rect), area)) return;
  if (now)
    DrawSelfRegionNow(area);
  else
    RefreshUncoveredRegion(area);
}

void CListSheet::RedrawRow(CListSheetSlot* row, bool now) {
  CRectL rect;
  if (row && row->IsRevealed() && row->GetRowRect(*this, rect)) RedrawRect(rect, now);
}

void CListSheet::RedrawExtent(CListSheetNode* node, bool now) {
  CRectL rect;
  if (node && node->IsRevealed() && node->GetExtentRect(*this, rect)) RedrawRect(rect, now);
}

void CListSheet::DrawRow(CListSheetSlot*, CRegion&, const CRectL& rect, std::int32_t) {
  CFillTool fill;
  GetBackground(fill, nullptr);
  if (CSystemPort* port = GetPort()) port->FillRect(rect, fill);
}

void CListSheet::FillBackground(const CRegion& region) {
  CFillTool fill;
  GetBackground(fill, nullptr);
  if (CSystemPort* port = GetPort()) port->FillRegion(region, fill);
}

void CListSheet::DrawContents(const CViewRegion& update) {
  CRegion region(update.GetRegion());
  CListSheetRoot* root = GetRoot();
  if (root->IsExpanded()) {
    const CRectL box = region.GetBounds();
    root->DrawChildren(*this, region, box.top, box.bottom, GetContentRect().top, 0);
  }
  if (region.IsNotEmpty()) FillBackground(region);
}

CListSheetSlot* CListSheet::FindRow(const CPointL& point, std::int32_t* top) {
  std::int32_t y = GetContentRect().top;
  CListSheetSlot* found = nullptr;
  if (fRoot && fRoot->IsExpanded()) {
    found = fRoot->FindChildRow(point, y);
    if (!found) y = GetContentRect().top;
  }
  if (top) *top = y;
  return found;
}

void CListSheet::SetHover(CListSheetSlot* row, std::int32_t part, bool now) {
  if (row == fHoverRow && part == fHoverPart) return;
  CListSheetSlot* old = fHoverRow;
  fHoverRow = row;
  fHoverPart = part;
  if (old && old != row) RedrawRow(old, now);
  if (row) RedrawRow(row, now);
}

void CListSheet::UpdateHover(const CPointL& point) {
  CListSheetSlot* row = nullptr;
  std::int32_t part = 0;
  if (IsLive()) {
    std::int32_t top = 0;
    std::int32_t p = 0;
    CListSheetSlot* r = FindRow(point, &top);
    if (r && r->HitPart(point.x - GetContentRect().left, point.y - top, p)) {
      row = r;
      part = p;
    }
  }
  SetHover(row, part, true);
}

CMenu* CListSheet::GetRowContextMenu(CListSheetSlot*, bool&) { return GetContextMenu(); }

void CListSheet::GetContextMenuPlacement(CListSheetSlot*, CPointL& point, double& hAlign, double& vAlign) {
  point.x += 4;
  hAlign = vAlign = 0.0;
}

void CListSheet::ShowContextMenu(const CInputSample& event, CMenu* menu, CListSheetSlot* row) {
  if (!menu) return;
  CInputSample where(event);
  double hAlign = 0.0, vAlign = 0.0;
  if (row)
    row->GetContextMenuPlacement(*this, where.position, hAlign, vAlign);
  else
    where.position.x += 4;
  LocalToPort(where.position);
  // Cleared however the pop-up ends; a row a command deleted is never
  // touched again (ForgetRow has cleared it).
  ContextRowGuard guard(*this, fContextRow, row);
  if (row) RedrawRow(row, true);
  menu->Popup(this, where, hAlign, vAlign);
}

CSystemCursor* CListSheet::GetCursor(const CPointL&) { return &GetArrowCursor(); }

CSystemCursor* CListSheet::GetRowCursor(CListSheetSlot*, const CPointL&, std::int32_t, std::int32_t) {
  return &GetArrowCursor();
}

void CListSheet::OnClickEmpty(const CInputSample&) { ClearSelection(true); }

void CListSheet::OnSecondaryClickEmpty(const CInputSample& event) {
  if (CMenu* menu = GetContextMenu())
    ShowContextMenu(event, menu, nullptr);
  else
    OnClickEmpty(event);
}

void CListSheet::OnRowMouseDown(CListSheetSlot* row, const CInputSample&, std::int32_t, std::int32_t) {
  Select(row, true);
}

void CListSheet::OnRowSecondaryMouseDown(CListSheetSlot* row, const CInputSample& event, std::int32_t x,
                                         std::int32_t y) {
  bool selectFirst = false;
  CMenu* menu = row->GetContextMenu(*this, selectFirst);
  if (menu) {
    if (selectFirst) Select(row, true);
    ShowContextMenu(event, menu, row);
  } else {
    row->OnMouseDown(*this, event, x, y);
  }
}

bool CListSheet::OnRowMultiClick(CListSheetSlot* row, const CInputSample&, std::uint32_t count, std::int32_t,
                                 std::int32_t) {
  CListSheetNode* node = row->AsNode();
  if (count <= 1 || !node) return false;
  SetNodeExpanded(node, !node->IsExpanded(), true);
  return true;
}

// ------------------------------------------------------------ input

void CListSheet::MouseEnter(const CPointL& point) { UpdateHover(point); }

void CListSheet::MouseOver(const CInputState& state) {
  CSheet::MouseOver(state);
  UpdateHover(state.position);
}

void CListSheet::MouseLeave() { SetHover(nullptr, 0, true); }

void CListSheet::AdjustCursor(const CInputState& state) {
  std::int32_t top = 0;
  CSystemCursor* cursor = nullptr;
  if (CListSheetSlot* row = FindRow(state.position, &top))
    cursor = row->AdjustCursor(*this, state.position, state.position.x - GetContentRect().left, state.position.y - top);
  else
    cursor = GetCursor(state.position);
  if (cursor) cursor->Set();
}

void CListSheet::PressPrimary(const CInputSample& sample) {
  if (!IsLive()) {
    fPressedRow = nullptr;
    return;
  }
  std::int32_t top = 0;
  if (CListSheetSlot* row = FindRow(sample.position, &top)) {
    fPressedRow = row;
    row->OnMouseDown(*this, sample, sample.position.x - GetContentRect().left, sample.position.y - top);
  } else {
    fPressedRow = nullptr;
    OnClickEmpty(sample);
  }
}

void CListSheet::PressContext(const CInputSample& sample) {
  fPressedRow = nullptr;
  if (!IsLive()) return;
  std::int32_t top = 0;
  if (CListSheetSlot* row = FindRow(sample.position, &top))
    row->OnSecondaryMouseDown(*this, sample, sample.position.x - GetContentRect().left, sample.position.y - top);
  else
    OnSecondaryClickEmpty(sample);
}

bool CListSheet::MultiClickPrimary(const CInputSample& sample, std::uint32_t count) {
  std::int32_t top = 0;
  CListSheetSlot* row = IsLive() ? FindRow(sample.position, &top) : nullptr;
  if (!row) {
    fPressedRow = nullptr;
    return false;
  }
  if (row == fPressedRow)
    return row->OnMultiClick(*this, sample, count, sample.position.x - GetContentRect().left, sample.position.y - top);
  // Another row: a new click count starts there, as a single click.
  RestartClickCount();
  fPressedRow = row;
  return false;
}

void CListSheet::GetScrollSteps(CPointL& line, CPointL& page) const {
  line = CPointL{16, 16};
  const CRectL frame = GetFrame();
  page = CPointL{std::max(frame.right - frame.left - 16, 16), std::max(frame.bottom - frame.top - 16, 16)};
}

void CListSheet::ClampScrollPosition(CPointL& position) const {
  position.x = GetScrollPosition().x;
  const std::int32_t range = std::max(GetScrollRange().y, 0);
  position.y = std::clamp(position.y, 0, range);
}

// ------------------------------------------------------------ keys

void CListSheet::SelectFirst() {
  CListSheetRoot* root = GetRoot();
  root->EnsureChildren();
  if (root->HasChildren()) MakeCurrent(root->GetChild(0), true, true, false, false);
}

void CListSheet::SelectLast() {
  CListSheetRoot* root = GetRoot();
  root->EnsureChildren();
  if (!root->HasChildren()) return;
  CListSheetSlot* row = root->GetChild(root->CountChildren() - 1);
  for (CListSheetNode* node = row->AsNode(); node && node->IsExpanded(); node = row->AsNode()) {
    node->EnsureChildren();
    if (!node->HasChildren()) break;
    row = node->GetChild(node->CountChildren() - 1);
  }
  MakeCurrent(row, true, true, false, false);
}

void CListSheet::SelectNext() {
  if (!fSelectedRow) return SelectFirst();
  CListSheetSlot* next = fSelectedRow->GetNext(true, true);
  if (next && !next->AsRoot()) MakeCurrent(next, true, true, false, false);
}

void CListSheet::SelectPrevious() {
  if (!fSelectedRow) return SelectLast();
  CListSheetSlot* previous = fSelectedRow->GetPrevious(true, true);
  if (previous && !previous->AsRoot()) MakeCurrent(previous, true, true, false, false);
}

bool CListSheet::HandleNavigationKey(const CKeyboardMessage& message) {
  CKeyModifiers control;
  control.SetControl(true);
  if (message.IsKeyDown(kKeyDown)) {
    SelectNext();
    return true;
  }
  if (message.IsKeyDown(kKeyUp)) {
    SelectPrevious();
    return true;
  }
  if (message.IsKeyCommand(kKeyRight, control, false)) {
    CListSheetNode* node = fSelectedRow ? fSelectedRow->AsNode() : nullptr;
    if (node && !node->IsExpanded()) {
      node->EnsureChildren();
      if (node->HasChildren()) SetNodeExpanded(node, true, false);
    }
    return true;
  }
  if (message.IsKeyCommand(kKeyLeft, control, false)) {
    CListSheetNode* node = fSelectedRow ? fSelectedRow->AsNode() : nullptr;
    if (node && node->IsExpanded()) SetNodeExpanded(node, false, false);
    return true;
  }
  return false;
}

// ------------------------------------------------------------ messages

bool CListSheet::HandleMenu(const CMenuMessage& message) {
  if (fContextRow && fContextRow->HandleMenu(message)) return true;
  if (fSelectedRow && fSelectedRow->HandleMenu(message)) return true;
  return CSheet::HandleMenu(message);
}

bool CListSheet::HandleCommand(const CCommandMessage& message) {
  if (fContextRow && fContextRow->HandleCommand(message)) return true;
  if (fSelectedRow && fSelectedRow->HandleCommand(message)) return true;
  return CSheet::HandleCommand(message);
}

bool CListSheet::HandleValue(const CValueMessage& message) {
  if (fContextRow && fContextRow->HandleValue(message)) return true;
  if (fSelectedRow && fSelectedRow->HandleValue(message)) return true;
  return CSheet::HandleValue(message);
}

bool CListSheet::HandleKey(const CKeyboardMessage& message) {
  if (IsVisible() && IsViewActive() && IsEnabled()) {
    if (fContextRow && fContextRow->HandleKeyboard(message)) return true;
    if (fSelectedRow && fSelectedRow->HandleKeyboard(message)) return true;
    if (HandleNavigationKey(message) || HandleEditKey(message)) return true;
  }
  return CSheet::HandleKey(message);
}

}  // namespace Tarvo
