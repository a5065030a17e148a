/*
 * Builds the list's rows from the project tree, then sizes them, paints them and handles their
 * clicks. ImageSetRoot measures the columns first and creates the profile rows, which in turn
 * create their image-set rows. The tree node's Depth (1 for a profile, 2 for an image set) picks a
 * row's geometry and drawing. Fold and tick state stay in the tree node and are read at drawing
 * time, whereas the title and details are taken once in the constructor and so change only with
 * new rows.
 */
#include "app/windows/ImageSetNode.h"

#include <algorithm>
#include <vector>

#include "app/shell/Application.h"
#include "app/shell/ParentNode.h"
#include "app/windows/ImageSet.h"
#include "app/windows/ProjectPanes.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CSystemPort.h"

namespace kst {

namespace {

using Tarvo::CColor;
using Tarvo::CPointL;
using Tarvo::CRectL;
using Tarvo::CString;

}  // namespace

ImageSetRoot::ImageSetRoot(ImageSet* sheet) : CListSheetRoot(sheet), fImageSet(sheet) {}

void ImageSetRoot::BuildChildren() {
  // The columns are made before the null check and before the rows: without a tree GetColumns
  // still returns an object, with empty widths, and CalcSize of the image-set rows reads the
  // total.
  ParentNode* tree = fImageSet->GetTreeRoot();
  fColumns = std::make_unique<ImageSetColumns>();
  fColumns->Compute(tree);
  if (!tree) return;
  for (ParentNode* child : tree->Children) {
    auto* row = new ImageSetNode(this, fImageSet, child, 1);
    AppendChild(row, false, false);
    row->EnsureChildren();
    // Folded lives in the tree node, so a rebuilt list comes back with the same profiles open.
    row->SetExpanded(!child->Folded);
  }
  SetExpanded(true);
}

ImageSetNode::ImageSetNode(Tarvo::CListSheetNode* parent, ImageSet* sheet, ParentNode* node, int32_t level)
    : CListSheetNode(parent), fNode(node), fLevel(level), fSheet(sheet) {
  if (!node) return;
  if (node->Depth == 1) {
    fTitle = ImageSetColumns::ProfileTitle(node->Exif);
    fDetails = ImageSetColumns::ProfileDetails(node->Exif);
  } else {
    fTitle = node->Name;
  }
}

// A row without a tree node counts as depth 0, which has no boxes and no child rows.
int32_t ImageSetNode::Depth() const { return fNode ? fNode->Depth : 0; }

int32_t ImageSetNode::RowHeight() const { return Depth() == 1 ? 35 : 24; }

// Boxes are centred on the row's height: 35 / 2 gives 17, so this one runs from 11 to 24, 13
// pixels high.
CRectL ImageSetNode::DisclosureBox() const {
  const int32_t cy = RowHeight() / 2;
  return Depth() == 1 ? CRectL(7, cy - 6, 20, cy + 7) : CRectL();
}

CRectL ImageSetNode::TickBox() const {
  const int32_t cy = RowHeight() / 2;
  if (Depth() == 1) return CRectL(27, cy - 5, 38, cy + 6);
  // An image set's tick box starts at 45, the left edge of its profile's text.
  if (Depth() == 2) return CRectL(45, cy - 5, 56, cy + 6);
  return CRectL();
}

int32_t ImageSetNode::MeasureText(const CString& text) const { return RowTextWidth(fSheet->GetPort(), text); }

CPointL ImageSetNode::CalcSize() {
  // The 45 is where DrawContent starts the text; the heights here must match RowHeight, which
  // places the boxes.
  if (Depth() == 1) return CPointL{std::max(MeasureText(fTitle), MeasureText(fDetails)) + 45, 35};
  if (Depth() == 2) {
    const auto* root = dynamic_cast<ImageSetRoot*>(GetRoot());
    const ImageSetColumns* columns = root ? root->GetColumns() : nullptr;
    // 63 is the tick box's right edge, 56, plus the gap of 7 before the first column in
    // DrawContent.
    return CPointL{63 + (columns ? columns->Total : 0), 24};
  }
  return CPointL{300, 24};
}

void ImageSetNode::BuildChildren() {
  // Rows stop at image sets; their images are only counted, in DrawContent.
  if (!fNode || fNode->Depth != 1) return;
  for (ParentNode* child : fNode->Children) {
    auto* row = new ImageSetNode(this, fSheet, child, fLevel + 1);
    AppendChild(row, false, false);
  }
}

void ImageSetNode::DrawContent(Tarvo::CListSheet& sheet, Tarvo::CRegion&, const CRectL& r, std::int32_t) {
  Tarvo::CSystemPort* port = sheet.GetPort();
  if (!port || !fNode) return;
  const int32_t cy = r.top + (r.bottom - r.top) / 2;
  FillRowBox(*port, r, CColor(0xFF, 0xFF, 0xFF));
  // Each fill covers the one before, so on a row that is both active and under the context menu
  // the menu's colour shows. The separator line comes after them or it would be painted over.
  if (fNode == fSheet->GetActiveNode()) FillRowBox(*port, r, CColor(0x99, 0xCC, 0xFF));
  if (fSheet->GetMode() == ImageSet::kContextMenu && fNode == fSheet->GetContextNode())
    FillRowBox(*port, r, CColor(0xCC, 0xFF, 0xFF));
  FillRowBox(*port, CRectL(r.left, r.bottom - 1, r.right, r.bottom), CColor(0x99, 0x99, 0x99));
  const CRectL tick = TickBox();
  const CRectL tickBox(r.left + tick.left, r.top + tick.top, r.left + tick.right, r.top + tick.bottom);
  if (Depth() == 1) {
    const CRectL d = DisclosureBox();
    DrawRowPicture(*port, fNode->Folded ? RowPicture::kDiscloseRight : RowPicture::kDiscloseDown,
                   CRectL(r.left + d.left, r.top + d.top, r.left + d.right, r.top + d.bottom));
  }
  DrawTickBox(*port, tickBox, fNode->CheckState);
  const Tarvo::CFont* font = RowFont();
  if (!font) return;
  if (Depth() == 1) {
    const CString undefined = CString("$$$/Project/ImageSet/UndefinedName/Message=Undefined").Localize();
    // With nothing known, one centred "Undefined" replaces two equal lines. The test compares
    // localized texts, so ImageSetColumns must give the same wording.
    if (fTitle == undefined && fDetails == undefined) {
      port->DrawTextAt(fTitle, CPointL{r.left + 45, cy}, *font, Tarvo::kAlign_Left, Tarvo::kAlign_Center, 0);
    } else {
      port->DrawTextAt(fTitle, CPointL{r.left + 45, r.top + 10}, *font, Tarvo::kAlign_Left, Tarvo::kAlign_Center, 0);
      port->DrawTextAt(fDetails, CPointL{r.left + 45, r.top + 25}, *font, Tarvo::kAlign_Left, Tarvo::kAlign_Center, 0);
    }
    return;
  }
  auto* root = dynamic_cast<ImageSetRoot*>(GetRoot());
  const ImageSetColumns* columns = root ? root->GetColumns() : nullptr;
  // Without the three measured columns the row keeps its background and tick box but shows no
  // text.
  if (Depth() != 2 || !columns || columns->Widths.size() != 3) return;
  const int32_t x0 = tickBox.right + 7;
  const int32_t x1 = x0 + columns->Widths[0];
  port->DrawTextInRect(ImageSetColumns::ShownFocalLengthText(fNode->Exif), CRectL(x0, r.top, x1, r.bottom), *font,
                       Tarvo::kAlign_Left, Tarvo::kAlign_Center, 0);
  port->DrawTextInRect(ImageSetColumns::ShownFNumberText(fNode->Exif),
                       CRectL(x1, r.top, x1 + columns->Widths[1], r.bottom), *font, Tarvo::kAlign_Left,
                       Tarvo::kAlign_Center, 0);
  std::vector<ParentNode*> images;
  ParentNode::CollectImages(fNode, images, true);
  // The count is placed from the width shared by the children, not the row's own text, so counts
  // line up: a width of 300 puts the box at 250 to 280. A non-null columns pointer implies a
  // non-null root.
  const int32_t width = root->GetChildrenSize().x;
  port->DrawTextInRect(RowCountText(images.size()), CRectL(r.left + width - 50, r.top, r.left + width - 20, r.bottom),
                       *font, Tarvo::kAlign_Right, Tarvo::kAlign_Center, 0);
}

void ImageSetNode::DrawChildren(Tarvo::CListSheet& sheet, Tarvo::CRegion& region, std::int32_t top, std::int32_t bottom,
                                std::int32_t y, std::int32_t depth) {
  // A row that cannot draw leaves the rest of the list drawable.
  try {
    CListSheetNode::DrawChildren(sheet, region, top, bottom, y, depth);
  } catch (...) {
  }
}

void ImageSetNode::OnMouseDown(Tarvo::CListSheet& sheet, const Tarvo::CInputSample&, std::int32_t x, std::int32_t y) {
  if (!fNode) return;
  if (Depth() == 1 && InRowBox(DisclosureBox(), x, y)) {
    // Stored before the toggle: a row still expanded here is about to be folded.
    fNode->Folded = IsExpanded();
    sheet.SetNodeExpanded(this, !IsExpanded(), false);
    return;
  }
  if (InRowBox(TickBox(), x, y)) {
    fSheet->ToggleTick(*this);
    return;
  }
  fSheet->SetActive(fNode, true);
  // The whole list is redrawn because the row that was active must lose its colour too.
  sheet.RedrawExtent(sheet.GetRoot(), false);
}

void ImageSetNode::OnSecondaryMouseDown(Tarvo::CListSheet&, const Tarvo::CInputSample& event, std::int32_t,
                                        std::int32_t) {
  fSheet->ShowRowMenu(*this, event);
}

}  // namespace kst
