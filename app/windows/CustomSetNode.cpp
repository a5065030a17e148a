/*
 * Builds, measures, draws and handles clicks for a two-level tree of rows over the project's
 * nodes. The root measures the names and makes the group rows, and each group row makes its own
 * image rows. A row copies its node's name when it is made but reads the tick, fold and failure
 * state from the node while drawing, so a new name needs the rows rebuilt where a changed tick
 * needs only a redraw. Selection, context row and highlight mode belong to the sheet, which the
 * rows ask on each draw and to which they pass clicks.
 */
#include "app/windows/CustomSetNode.h"

#include <algorithm>
#include <string>

#include "app/shell/AppIdentifiers.h"
#include "app/shell/ParentNode.h"
#include "app/windows/CustomSet.h"
#include "app/windows/ProjectPanes.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CScreenPort.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemPort.h"

namespace kst {

namespace {

using Tarvo::CColor;
using Tarvo::CPointL;
using Tarvo::CRectL;
using Tarvo::CString;

constexpr int32_t kRowHeight = 24;

// The default group is recognised by its name alone; a null node does not count as one.
bool IsDefaultGroup(const ParentNode* node) { return node && node->Name == UnsortedGroupName(); }

}  // namespace

// Widest names of 80 and 120 pixels give {115, 155}. Images of folded groups are skipped, so the
// result goes stale when a group is opened or folded. With every group folded the second entry is
// just 35.
void CustomSetWidths::Compute(const ParentNode* source) {
  Source = source;
  Widths.clear();
  if (!source || source->Children.empty()) return;
  Tarvo::CDesktopPort port;
  int32_t groups = 0;
  int32_t images = 0;
  for (const ParentNode* group : source->Children) {
    groups = std::max(groups, RowTextWidth(&port, group->Name));
    if (group->Folded) continue;
    for (const ParentNode* image : group->Children) images = std::max(images, RowTextWidth(&port, image->Name));
  }
  Widths = {groups + 35, images + 35};
}

CustomSetRoot::CustomSetRoot(CustomSet* sheet) : CListSheetRoot(sheet), fCustomSet(sheet) {}

// The widths are measured before any row is made, because CalcSize reads them through the root.
// Without groups they stay null, and CalcSize then adds nothing for the name.
void CustomSetRoot::BuildChildren() {
  ParentNode* source = fCustomSet->GetSource();
  fWidths.reset();
  if (source && !source->Children.empty()) {
    fWidths = std::make_unique<CustomSetWidths>();
    fWidths->Compute(source);
    int32_t index = 0;
    for (ParentNode* child : source->Children) {
      auto* row = new CustomSetNode(this, fCustomSet, child, CustomSetNode::kGroupRow, index++);
      AppendChild(row, false, false);
      // The fold state lives in the node, not in the row, and so survives the rows being made
      // again.
      if (!child->Folded) row->SetExpanded(true);
    }
  }
  SetExpanded(true);
}

CustomSetNode::CustomSetNode(Tarvo::CListSheetNode* parent, CustomSet* sheet, ParentNode* node, int32_t level,
                             int32_t index)
    : CListSheetNode(parent), fNode(node), fLevel(level), fIndex(index), fSheet(sheet) {
  if (node) fName = node->Name;
}

int32_t CustomSetNode::GetKind() const { return fNode ? fNode->Kind : ParentNode::kUnread; }

// Searches depth first, beginning with this row itself; a null result lets the caller's loop go on
// to the next sibling.
CustomSetNode* CustomSetNode::FindRow(const ParentNode* node) {
  if (fNode == node) return this;
  for (std::uint32_t i = 0; i < CountChildren(); ++i)
    if (auto* child = dynamic_cast<CustomSetNode*>(GetChild(i)))
      if (CustomSetNode* found = child->FindRow(node)) return found;
  return nullptr;
}

void CustomSetNode::SetDropHighlight(bool on) {
  if (fDropHighlight == on) return;
  fDropHighlight = on;
  Redraw(false);
}

// A 24 pixel row gives h = 12 and the box (7, 6, 20, 19). DrawContent repeats these numbers for
// the picture, so the two must change together or clicks will miss the drawn triangle.
CRectL CustomSetNode::DisclosureBox(int32_t height) const {
  const int32_t h = height / 2;
  return fLevel == kGroupRow ? CRectL(7, h - 6, 20, h + 7) : CRectL();
}

// Serves both drawing and hit testing. At height 24 a group's box is (27, 7, 38, 18), and an
// image's is the same box 18 pixels further right.
CRectL CustomSetNode::TickBox(int32_t height) const {
  const int32_t h = height / 2;
  return fLevel == kGroupRow ? CRectL(27, h - 5, 38, h + 6) : CRectL(45, h - 5, 56, h + 6);
}

int32_t CustomSetNode::NameWidth() const { return RowTextWidth(fSheet->GetPort(), fName); }

// 45 and 63 are where the names start: the tick box's right edge, 38 or 56, plus the gap of 7. An
// 80 pixel group name thus gives 45 + 115 = 160, and the 35 included in that leaves room for the
// image count or the failure mark.
CPointL CustomSetNode::CalcSize() {
  const auto* root = dynamic_cast<CustomSetRoot*>(GetRoot());
  const CustomSetWidths* widths = root ? root->GetWidths() : nullptr;
  const bool measured = widths && widths->Widths.size() == 2;
  if (fLevel == kGroupRow) return CPointL{45 + (measured ? widths->Widths[0] : 0), kRowHeight};
  if (fLevel == kImageRow) return CPointL{63 + (measured ? widths->Widths[1] : 0), kRowHeight};
  return CPointL{300, kRowHeight};
}

void CustomSetNode::BuildChildren() {
  if (fLevel != kGroupRow || !fNode) return;
  fChildCount = static_cast<int32_t>(fNode->Children.size());
  int32_t index = 0;
  for (ParentNode* child : fNode->Children)
    AppendChild(new CustomSetNode(this, fSheet, child, kImageRow, index++), false, false);
}

void CustomSetNode::DrawContent(Tarvo::CListSheet& sheet, Tarvo::CRegion&, const CRectL& r, std::int32_t) {
  Tarvo::CSystemPort* port = sheet.GetPort();
  if (!port || (fLevel != kGroupRow && fLevel != kImageRow)) return;
  const int32_t m = r.top + (r.bottom - r.top) / 2;
  // Later fills cover earlier ones: the context colour wins over the selection colour, and the
  // separator line stays visible on top of both.
  FillRowBox(*port, r, CColor(0xFF, 0xFF, 0xFF));
  if (fNode && fNode == fSheet->GetSelected()) FillRowBox(*port, r, CColor(153, 204, 255));
  if (fNode && fSheet->GetHighlightMode() == CustomSet::kContextHighlight && fNode == fSheet->GetContextNode())
    FillRowBox(*port, r, CColor(204, 255, 255));
  FillRowBox(*port, CRectL(r.left, r.bottom - 1, r.right, r.bottom), CColor(153, 153, 153));
  if (!fNode) return;
  const CRectL tick = TickBox(r.bottom - r.top);
  const CRectL tickBox(r.left + tick.left, r.top + tick.top, r.left + tick.right, r.top + tick.bottom);
  if (fLevel == kGroupRow)
    DrawRowPicture(*port, fNode->Folded ? RowPicture::kDiscloseRight : RowPicture::kDiscloseDown,
                   CRectL(r.left + 7, m - 6, r.left + 20, m + 7));
  DrawTickBox(*port, tickBox, fNode->CheckState);
  const Tarvo::CFont* font = RowFont();
  if (!font) return;
  port->DrawTextAt(fName, CPointL{tickBox.right + 7, m}, *font, Tarvo::kAlign_Left, Tarvo::kAlign_Center, 0);
  if (fLevel == kGroupRow) {
    std::vector<ParentNode*> images;
    ParentNode::CollectImages(fNode, images, true);
    port->DrawTextInRect(RowCountText(images.size()), CRectL(r.right - 35, r.top, r.right - 5, r.bottom), *font,
                         Tarvo::kAlign_Right, Tarvo::kAlign_Center, 0);
    if (fDropHighlight) {
      const CRectL f(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
      const CColor blue(80, 117, 212);
      FillRowBox(*port, CRectL(f.left, f.top, f.right, f.top + 1), blue);
      FillRowBox(*port, CRectL(f.left, f.bottom - 1, f.right, f.bottom), blue);
      FillRowBox(*port, CRectL(f.left, f.top, f.left + 1, f.bottom), blue);
      FillRowBox(*port, CRectL(f.right - 1, f.top, f.right, f.bottom), blue);
    }
  } else if (fNode->IsDetectionFailed()) {
    // The name starts 7 pixels after the tick box, so adding 10 leaves a gap of 3 before the mark.
    // With the box ending at 56 and a name of 100 pixels, the name ends at 163 and the mark covers
    // 166 to 180.
    const int32_t x = tickBox.right + port->GetTextWidth(fName, *font, 0) + 10;
    DrawRowPicture(*port, RowPicture::kDetectionFailure, CRectL(x, m - 7, x + 14, m + 7));
  }
}

void CustomSetNode::DrawChildren(Tarvo::CListSheet& sheet, Tarvo::CRegion& region, std::int32_t top,
                                 std::int32_t bottom, std::int32_t y, std::int32_t depth) {
  // A row that cannot draw leaves the rest of the sheet drawable.
  try {
    CListSheetNode::DrawChildren(sheet, region, top, bottom, y, depth);
  } catch (...) {
  }
}

void CustomSetNode::OnMouseDown(Tarvo::CListSheet& sheet, const Tarvo::CInputSample& event, std::int32_t x,
                                std::int32_t y) {
  // Comes first because a press taken as the start of a drag must not also fold, tick, select or
  // rename.
  if (fSheet->TryStartDrag(event)) return;
  const int32_t height = GetSize().y;
  if (fLevel == kGroupRow && fNode && InRowBox(DisclosureBox(height), x, y)) {
    // Has to be read before the row is toggled: an open row is about to close, so its present
    // state is the new Folded value. RebuildRows then restores the rows from it.
    fNode->Folded = IsExpanded();
    sheet.SetNodeExpanded(this, !IsExpanded(), true);
    // The rows, this one too, are made again: nothing of it is used after.
    CustomSet* groups = fSheet;
    // Folding changes which image names are measured, so the widths are computed again along with
    // the rows. The local pointer is needed because fSheet is a member of this row.
    groups->RebuildRows();
    groups->RefreshSheet();
    return;
  }
  if (fNode && InRowBox(TickBox(height), x, y)) {
    fSheet->ToggleTick(fNode);
  } else if (fLevel == kGroupRow && fNode && fNode == fSheet->GetSelected() && x >= 45 && x < 45 + NameWidth() &&
             IsIdle() && !IsDefaultGroup(fNode)) {
    // Reached only by a press on the name of the group that is already selected, so the first
    // click selects and a later one renames. For a name 80 pixels wide that means x from 45 to
    // 124. The default group falls through to plain selection.
    fSheet->BeginRename(fNode);
  } else {
    fSheet->SelectNode(fNode, false);
  }
  sheet.RedrawExtent(sheet.GetRoot(), false);
}

void CustomSetNode::OnSecondaryMouseDown(Tarvo::CListSheet&, const Tarvo::CInputSample& event, std::int32_t,
                                         std::int32_t) {
  fSheet->ShowRowMenu(*this, event);
}

// True means the command was recognised here, even if the answer is to disable it; false leaves it
// unanswered. The default group can be neither renamed nor deleted.
bool CustomSetNode::AnswerCommandStatus(const Tarvo::CMenuMessage& message) const {
  if (!IsIdle()) return false;
  const Tarvo::CObjID id = message.GetID();
  if (id == Tarvo::CObjID("Project/GroupMenu/RenameGroup") || id == Tarvo::CObjID("Project/GroupMenu/DeleteGroup")) {
    message.SetEnabled(GetKind() == ParentNode::kGroup && !IsDefaultGroup(fNode));
    return true;
  }
  if (id == Tarvo::CObjID("Project/ImageMenu/DeleteImage")) {
    message.SetEnabled(GetKind() == ParentNode::kImage);
    return true;
  }
  return false;
}

}  // namespace kst
