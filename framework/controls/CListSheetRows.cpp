#include "framework/controls/CListSheetRows.h"

#include <algorithm>

#include "framework/controls/CListSheet.h"

namespace Tarvo {

// ------------------------------------------------------------ CListSheetSlot

CListSheet* CListSheetSlot::GetSheet() const { return fParent ? fParent->GetSheet() : nullptr; }

CListSheetRoot* CListSheetSlot::GetRoot() {
  if (fParent) return fParent->GetRoot();
  return dynamic_cast<CListSheetRoot*>(this);
}

CListSheetSlot* CListSheetSlot::GetPrevious(bool deep, bool orParent) {
  if (!fParent) return nullptr;
  const std::uint32_t index = fParent->IndexOf(this);
  if (index == 0) return orParent ? fParent : nullptr;
  CListSheetSlot* row = fParent->GetChild(index - 1);
  while (deep) {
    CListSheetNode* node = row->AsNode();
    if (!node || !node->IsExpanded() || !node->HasChildren()) break;
    row = node->GetChild(node->CountChildren() - 1);
  }
  return row;
}

CListSheetSlot* CListSheetSlot::GetNext(bool deep, bool climb) {
  if (deep) {
    CListSheetNode* node = AsNode();
    if (node && node->IsExpanded() && node->HasChildren()) return node->GetChild(0);
  }
  if (!fParent) return nullptr;
  const std::uint32_t index = fParent->IndexOf(this);
  if (index + 1 < fParent->CountChildren()) return fParent->GetChild(index + 1);
  return climb ? fParent->GetNext(false, true) : nullptr;
}

void CListSheetSlot::SetSelected(bool on) { SetFlag(kFlag_Selected, on); }

void CListSheetSlot::InvalidateSize() {
  SetFlag(kFlag_SizeValid, false);
  if (fParent) fParent->InvalidateChildrenExtent();
}

bool CListSheetSlot::UpdateSize() {
  if (HasFlag(kFlag_SizeValid)) return false;
  const CPointL size = CalcSize();
  const bool changed = size.x != fWidth || size.y != fHeight;
  fWidth = size.x;
  fHeight = size.y;
  SetFlag(kFlag_SizeValid, true);
  return changed;
}

CPointL CListSheetSlot::GetSize() {
  UpdateSize();
  return CPointL{fWidth, fHeight};
}

bool CListSheetSlot::GetTop(std::int32_t* y) {
  if (!fParent) {
    if (y) *y = 0;
    return false;
  }
  return fParent->GetChildTop(this, y);
}

bool CListSheetSlot::GetRowRect(CListSheet& sheet, CRectL& rect) {
  std::int32_t y = 0;
  if (!GetTop(&y)) return false;
  const CRectL content = sheet.GetContentRect();
  rect = CRectL(content.left, y, content.right, y + GetSize().y);
  return true;
}

bool CListSheetSlot::GetExtentRect(CListSheet& sheet, CRectL& rect) {
  std::int32_t y = 0;
  if (!GetTop(&y)) return false;
  const CRectL content = sheet.GetContentRect();
  rect = CRectL(content.left, y, content.right, y + GetExtent().y);
  return true;
}

bool CListSheetSlot::IsRevealed() const { return fParent && fParent->IsExpanded() && fParent->IsRevealed(); }

void CListSheetSlot::Reveal() {
  if (!fParent) return;
  fParent->SetExpanded(true);
  fParent->Reveal();
}

void CListSheetSlot::Redraw(bool now) {
  if (!IsRevealed()) return;
  if (CListSheet* sheet = GetSheet()) sheet->RedrawRow(this, now);
}

void CListSheetSlot::DrawContent(CListSheet& sheet, CRegion& region, const CRectL& rect, std::int32_t depth) {
  sheet.DrawRow(this, region, rect, depth);
}

void CListSheetSlot::Draw(CListSheet& sheet, CRegion& region, std::int32_t, std::int32_t, std::int32_t y,
                          std::int32_t depth) {
  const CRectL content = sheet.GetContentRect();
  const CRectL rect(content.left, y, content.right, y + GetSize().y);
  DrawContent(sheet, region, rect, depth);
  region.SubtractInto(region, CRegion(rect));
}

CListSheetSlot* CListSheetSlot::FindRow(const CPointL& point, std::int32_t& y) {
  return y <= point.y && point.y < y + GetSize().y ? this : nullptr;
}

bool CListSheetSlot::HitPart(std::int32_t, std::int32_t, std::int32_t& part) {
  part = 0;
  return true;
}

CMenu* CListSheetSlot::GetContextMenu(CListSheet& sheet, bool& selectFirst) {
  return sheet.GetRowContextMenu(this, selectFirst);
}

void CListSheetSlot::GetContextMenuPlacement(CListSheet& sheet, CPointL& point, double& hAlign, double& vAlign) {
  sheet.GetContextMenuPlacement(this, point, hAlign, vAlign);
}

CSystemCursor* CListSheetSlot::AdjustCursor(CListSheet& sheet, const CPointL& point, std::int32_t x, std::int32_t y) {
  return sheet.GetRowCursor(this, point, x, y);
}

void CListSheetSlot::OnMouseDown(CListSheet& sheet, const CInputSample& event, std::int32_t x, std::int32_t y) {
  sheet.OnRowMouseDown(this, event, x, y);
}

void CListSheetSlot::OnSecondaryMouseDown(CListSheet& sheet, const CInputSample& event, std::int32_t x,
                                          std::int32_t y) {
  sheet.OnRowSecondaryMouseDown(this, event, x, y);
}

bool CListSheetSlot::OnMultiClick(CListSheet& sheet, const CInputSample& event, std::uint32_t count, std::int32_t x,
                                  std::int32_t y) {
  return sheet.OnRowMultiClick(this, event, count, x, y);
}

// ------------------------------------------------------------ CListSheetNode

CListSheetNode::~CListSheetNode() { DeleteChildren(); }

void CListSheetNode::SetExpanded(bool on) {
  if (on && !IsExpanded()) {
    try {
      EnsureChildren();
      if (!CanExpand()) return;
      SetFlag(kFlag_Expanded, true);
      InvalidateParent();
      OnExpanded();
    } catch (...) {
      SetFlag(kFlag_Expanded, false);
      throw;
    }
  } else if (!on && IsExpanded()) {
    try {
      if (!CanCollapse()) return;
      SetFlag(kFlag_Expanded, false);
      InvalidateParent();
      OnCollapsed();
    } catch (...) {
      SetFlag(kFlag_Expanded, true);
      throw;
    }
  }
}

void CListSheetNode::InvalidateChildren() {
  SetFlag(kFlag_ChildrenBuilt, false);
  InvalidateChildrenExtent();
}

bool CListSheetNode::EnsureChildren() {
  if (AreChildrenBuilt()) return false;
  SetFlag(kFlag_ChildrenBuilt, true);
  try {
    DeleteChildren();
    BuildChildren();
  } catch (...) {
    InvalidateChildren();
    throw;
  }
  Redraw(false);
  return true;
}

bool CListSheetNode::RebuildChildren() {
  InvalidateChildren();
  return EnsureChildren();
}

void CListSheetNode::DiscardChildren() {
  InvalidateChildren();
  DeleteChildren();
}

bool CListSheetNode::BuildAllChildren() {
  bool built = EnsureChildren();
  for (const auto& child : fChildren)
    if (CListSheetNode* node = child->AsNode()) built = node->BuildAllChildren() || built;
  return built;
}

bool CListSheetNode::BuildExpandedChildren() {
  bool built = EnsureChildren();
  if (IsExpanded())
    for (const auto& child : fChildren)
      if (CListSheetNode* node = child->AsNode()) built = node->BuildExpandedChildren() || built;
  return built;
}

CListSheetSlot* CListSheetNode::GetChild(std::uint32_t index) const {
  return index < fChildren.size() ? fChildren[index].get() : nullptr;
}

std::uint32_t CListSheetNode::IndexOf(const CListSheetSlot* child) const {
  for (std::size_t i = 0; child && i < fChildren.size(); ++i)
    if (fChildren[i].get() == child) return static_cast<std::uint32_t>(i);
  return 0;
}

void CListSheetNode::RelayoutSheet(bool relayout, bool now) {
  if (!relayout) return;
  if (CListSheet* sheet = GetSheet()) sheet->Relayout(now);
}

void CListSheetNode::InsertChild(CListSheetSlot* child, std::uint32_t index, bool relayout, bool now) {
  std::unique_ptr<CListSheetSlot> owned(child);
  EnsureChildren();
  if (!owned) return;
  const std::size_t at = std::min<std::size_t>(index, fChildren.size());
  fChildren.insert(fChildren.begin() + static_cast<std::ptrdiff_t>(at), std::move(owned));
  InvalidateChildrenExtent();
  RelayoutSheet(relayout, now);
}

void CListSheetNode::AppendChild(CListSheetSlot* child, bool relayout, bool now) {
  std::unique_ptr<CListSheetSlot> owned(child);
  EnsureChildren();
  InsertChild(owned.release(), CountChildren(), relayout, now);
}

void CListSheetNode::PrependChild(CListSheetSlot* child, bool relayout, bool now) {
  InsertChild(child, 0, relayout, now);
}

void CListSheetNode::MoveChild(CListSheetSlot* child, std::uint32_t index, bool relayout, bool now) {
  EnsureChildren();
  if (index >= fChildren.size() || !child) return;
  const auto found = std::find_if(fChildren.begin(), fChildren.end(), [&](const auto& c) { return c.get() == child; });
  if (found == fChildren.end()) return;
  const std::size_t from = static_cast<std::size_t>(found - fChildren.begin());
  if (from == index) return;
  std::unique_ptr<CListSheetSlot> moving = std::move(*found);
  fChildren.erase(found);
  fChildren.insert(fChildren.begin() + index, std::move(moving));
  InvalidateChildrenExtent();
  RelayoutSheet(relayout, now);
}

void CListSheetNode::RemoveChild(CListSheetSlot* child, bool relayout, bool now) {
  EnsureChildren();
  for (std::size_t i = 0; child && i < fChildren.size(); ++i)
    if (fChildren[i].get() == child) return RemoveChildAt(static_cast<std::uint32_t>(i), relayout, now);
}

void CListSheetNode::RemoveChildAt(std::uint32_t index, bool relayout, bool now) {
  EnsureChildren();
  if (index >= fChildren.size()) return;
  if (CListSheet* sheet = GetSheet()) sheet->ForgetRow(fChildren[index].get());
  std::unique_ptr<CListSheetSlot> gone = std::move(fChildren[index]);
  fChildren.erase(fChildren.begin() + index);
  gone.reset();
  InvalidateChildrenExtent();
  RelayoutSheet(relayout, now);
}

void CListSheetNode::RemoveAllChildren(bool relayout, bool now) {
  if (!fChildren.empty()) {
    DeleteChildren();
    InvalidateChildrenExtent();
  }
  SetFlag(kFlag_ChildrenBuilt, true);
  RelayoutSheet(relayout, now);
}

bool CListSheetNode::GetChildrenTop(std::int32_t* y) {
  std::int32_t top = 0;
  if (!GetTop(&top)) {
    if (y) *y = 0;
    return false;
  }
  if (y) *y = top + GetSize().y;
  return true;
}

bool CListSheetNode::GetChildTop(const CListSheetSlot* child, std::int32_t* y) {
  std::int32_t top = 0;
  if (!IsExpanded() || !GetChildrenTop(&top)) {
    if (y) *y = 0;
    return false;
  }
  EnsureChildren();
  for (const auto& c : fChildren) {
    if (c.get() == child) {
      if (y) *y = top;
      return true;
    }
    top += c->GetExtent().y;
  }
  if (y) *y = top;
  return false;
}

bool CListSheetNode::GetChildrenRect(CListSheet& sheet, CRectL& rect) {
  std::int32_t y = 0;
  if (!IsExpanded() || !GetChildrenTop(&y)) return false;
  const CRectL content = sheet.GetContentRect();
  rect = CRectL(content.left, y, content.right, y + GetChildrenSize().y);
  return true;
}

void CListSheetNode::InvalidateParent() {
  if (CListSheetNode* parent = GetParent()) parent->InvalidateChildrenExtent();
}

void CListSheetNode::InvalidateChildrenExtent() {
  SetFlag(kFlag_ChildrenExtentValid, false);
  if (IsExpanded()) InvalidateParent();
}

bool CListSheetNode::UpdateChildrenExtent() {
  if (HasFlag(kFlag_ChildrenExtentValid)) return false;
  const CPointL extent = CalcChildrenExtent();
  const bool changed = extent.x != fChildrenWidth || extent.y != fChildrenHeight;
  fChildrenWidth = extent.x;
  fChildrenHeight = extent.y;
  SetFlag(kFlag_ChildrenExtentValid, true);
  return changed;
}

void CListSheetNode::RedrawExtent(bool now) {
  if (!IsRevealed()) return;
  if (CListSheet* sheet = GetSheet()) sheet->RedrawExtent(this, now);
}

void CListSheetNode::DrawChildren(CListSheet& sheet, CRegion& region, std::int32_t top, std::int32_t bottom,
                                  std::int32_t y, std::int32_t depth) {
  const std::int32_t height = GetChildrenSize().y;
  if (height <= 0 || y >= bottom || y + height <= top) return;
  EnsureChildren();
  for (std::size_t i = 0; i < fChildren.size() && y < bottom; ++i) {
    CListSheetSlot* child = fChildren[i].get();
    const std::int32_t extent = child->GetExtent().y;
    if (extent <= 0) continue;
    if (y + extent > top) child->Draw(sheet, region, top, bottom, y, depth);
    y += extent;
  }
}

CListSheetSlot* CListSheetNode::FindChildRow(const CPointL& point, std::int32_t& y) {
  const std::int32_t height = GetChildrenSize().y;
  if (height <= 0 || point.y < y || point.y >= y + height) return nullptr;
  EnsureChildren();
  for (const auto& child : fChildren) {
    if (point.y < y) break;
    const std::int32_t extent = child->GetExtent().y;
    if (extent > 0 && point.y < y + extent) {
      std::int32_t top = y;
      if (CListSheetSlot* found = child->FindRow(point, top)) {
        y = top;
        return found;
      }
    }
    y += extent;
  }
  return nullptr;
}

void CListSheetNode::DeleteChildren() {
  if (fChildren.empty()) return;
  if (CListSheet* sheet = GetSheet())
    for (const auto& child : fChildren) sheet->ForgetRow(child.get());
  // Last to first, each entry cleared before its row goes, so that a row's
  // destructor never meets itself in the list.
  while (!fChildren.empty()) {
    std::unique_ptr<CListSheetSlot> gone = std::move(fChildren.back());
    fChildren.pop_back();
  }
}

CPointL CListSheetNode::CalcChildrenExtent() {
  EnsureChildren();
  CPointL extent{0, 0};
  for (const auto& child : fChildren) {
    const CPointL e = child->GetExtent();
    extent.x = std::max(extent.x, e.x);
    extent.y += e.y;
  }
  return extent;
}

void CListSheetNode::SetSelected(bool on) {
  CListSheetSlot::SetSelected(on);
  if (!SelectsChildren()) return;
  EnsureChildren();
  for (const auto& child : fChildren) child->SetSelected(on);
}

CPointL CListSheetNode::GetChildrenSize() {
  UpdateChildrenExtent();
  return CPointL{fChildrenWidth, fChildrenHeight};
}

CPointL CListSheetNode::GetExtent() {
  const CPointL own = GetSize();
  if (!IsExpanded()) return own;
  const CPointL children = GetChildrenSize();
  return CPointL{std::max(own.x, children.x), own.y + children.y};
}

void CListSheetNode::Draw(CListSheet& sheet, CRegion& region, std::int32_t top, std::int32_t bottom, std::int32_t y,
                          std::int32_t depth) {
  const std::int32_t height = GetSize().y;
  if (height > 0 && y < bottom && y + height > top) {
    const CRectL content = sheet.GetContentRect();
    const CRectL rect(content.left, y, content.right, y + height);
    DrawContent(sheet, region, rect, depth);
    region.SubtractInto(region, CRegion(rect));
  }
  if (IsExpanded()) DrawChildren(sheet, region, top, bottom, y + height, depth + 1);
}

CListSheetSlot* CListSheetNode::FindRow(const CPointL& point, std::int32_t& y) {
  const std::int32_t height = GetSize().y;
  if (y <= point.y && point.y < y + height) return this;
  if (!IsExpanded()) return nullptr;
  std::int32_t top = y + height;
  CListSheetSlot* found = FindChildRow(point, top);
  if (found) y = top;
  return found;
}

// ------------------------------------------------------------ CListSheetRoot

CListSheetRoot::~CListSheetRoot() { DeleteChildren(); }

bool CListSheetRoot::GetChildrenTop(std::int32_t* y) {
  if (!fSheet) {
    if (y) *y = 0;
    return false;
  }
  if (y) *y = fSheet->GetContentRect().top;
  return true;
}

void CListSheetRoot::InvalidateParent() {
  if (fSheet) fSheet->InvalidateLayout();
}

void CListSheetRoot::BuildChildren() {
  if (fSheet) fSheet->BuildRootRows(*this);
}

}  // namespace Tarvo
