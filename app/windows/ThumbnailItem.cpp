/*
 * Lays out and paints one cell of the thumbnail strip. The geometry functions divide the cell into
 * an image box above a label and fit the image into that box. Draw then paints frame, background,
 * label and image in that order; the frame comes first because the background leaves out the
 * region UpdateFrame has just stored. DrawImage renders the read image into fPixmap once and
 * reuses it, and as long as there is none it shows a picture for the file's type, with an error
 * picture on top after a failed read.
 */
#include "app/windows/ThumbnailItem.h"

#include <cctype>
#include <map>
#include <string>

#include "app/shell/ParentNode.h"
#include "app/shell/PathUtilities.h"
#include "app/windows/ImageReadPixmap.h"
#include "app/windows/Thumbnail.h"
#include "app/windows/ThumbnailEntry.h"
#include "dng/foundation/dng_exception.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CPicture.h"
#include "framework/draw/CSystemPort.h"
#include "raw/input/wz_negative.h"

namespace kst {

namespace {

// The image takes the top four fifths of a cell (in single precision, as
// the stored layouts were made), the label the bottom fifth.
constexpr float kImagePart = 1.0f - 0.2f;
constexpr double kLabelPart = 0.2;
// Leaves a twentieth of the width and of the height free on each side of a box.
constexpr double kBoxFill = 0.9;

const Tarvo::CColor kCellGrey(0x80, 0x80, 0x80);
const Tarvo::CColor kCurrentGrey(0x64, 0x64, 0x64);
const Tarvo::CColor kHighlight(0x00, 0x4A, 0x95);

// Every conversion of the cell geometry truncates toward zero.
int32_t Trunc(double value) { return int32_t(value); }

struct Centre {
  int32_t x, y;
};

Centre ImageCentre(const Tarvo::CRectL& cell) {
  const double width = double(cell.right) - cell.left, height = double(cell.bottom) - cell.top;
  return {Trunc(cell.left + width * 0.5), Trunc(cell.top + height * double(kImagePart) * 0.5)};
}

Tarvo::CRectL Around(double cx, double cy, double width, double height) {
  return Tarvo::CRectL(Trunc(cx - width * 0.5), Trunc(cy - height * 0.5), Trunc(cx + width * 0.5),
                       Trunc(cy + height * 0.5));
}

// Pictures are drawn on the UI thread only; each is decoded once.
const Tarvo::CPicture& Picture(const std::string& name) {
  // References into a std::map survive later insertions, so a returned picture stays valid while
  // others are added.
  static std::map<std::string, Tarvo::CPicture> pictures;
  auto it = pictures.find(name);
  if (it == pictures.end()) {
    Tarvo::CPicture picture;
    try {
      picture.Load(name.c_str());
    } catch (...) {
      // A picture that fails to load is stored empty, so it is not tried again at every draw.
      picture.Reset();
    }
    it = pictures.emplace(name, picture).first;
  }
  return it->second;
}

}  // namespace

ThumbnailItem::ThumbnailItem(Tarvo::CCellSheet* sheet, std::unique_ptr<ThumbnailEntry> entry)
    : CCellSheetItem(sheet), fEntry(std::move(entry)) {}

ThumbnailItem::~ThumbnailItem() = default;

// For a cell of 78 by 100 at the origin the centre is (39, 40) and the box 70 by 72, from (4, 4)
// to (74, 76).
Tarvo::CRectL ThumbnailItem::GetImageBox(const Tarvo::CRectL& cell) {
  const double width = double(cell.right) - cell.left, height = double(cell.bottom) - cell.top;
  const Centre c = ImageCentre(cell);
  const int32_t w = Trunc(width * kBoxFill), h = Trunc(height * double(kImagePart) * kBoxFill);
  return Around(c.x, c.y, w, h);
}

// In the same 78 by 100 cell the bottom fifth is 20 high, so the label is 70 by 18 around (39,
// 90), from (4, 81) to (74, 99).
Tarvo::CRectL ThumbnailItem::GetLabelRect(const Tarvo::CRectL& cell) {
  const double width = double(cell.right) - cell.left, height = double(cell.bottom) - cell.top;
  const double label = height * kLabelPart;
  const int32_t w = Trunc(width * kBoxFill), h = Trunc(label * kBoxFill);
  return Around(Trunc(cell.left + width * 0.5), Trunc(cell.bottom - label * 0.5), w, h);
}

// Scales the image by the side that meets the box first. In a box of 70 by 72, an image of 6000 by
// 4000 is wider in shape and is scaled by 70/6000 to about 70 by 47; one of 4000 by 6000 is scaled
// by 72/6000 to about 48 by 72.
Tarvo::CRectL ThumbnailItem::FitImage(const Tarvo::CRectL& cell, int32_t imageWidth, int32_t imageHeight) {
  const double width = double(cell.right) - cell.left, height = double(cell.bottom) - cell.top;
  const int32_t w = Trunc(width * kBoxFill), h = Trunc(height * double(kImagePart) * kBoxFill);
  const Centre c = ImageCentre(cell);
  // Negative sizes count as 0. With both sides 0 the scale stays 1 and the result is an empty
  // rectangle at the centre.
  const double iw = imageWidth > 0 ? imageWidth : 0, ih = imageHeight > 0 ? imageHeight : 0;
  double s = 1.0;
  if (iw > 0 || ih > 0) {
    // The box's shape against the image's, in single precision; a side of
    // 0 decides the other way without dividing by it.
    bool byWidth;
    if (ih == 0)
      byWidth = true;
    else if (iw == 0 || h == 0)
      byWidth = false;
    else
      byWidth = float(w) / float(h) < float(iw) / float(ih);
    s = byWidth ? w / iw : h / ih;
  }
  if (iw < w && ih < h) s = 1.0;  // never enlarged
  return Around(c.x, c.y, iw * s, ih * s);
}

// The size comes from the node's Exif fields, not from the read image. Until there is an image the
// rectangle is empty, so DrawBackground takes nothing out and paints grey under the file type
// picture.
Tarvo::CRectL ThumbnailItem::GetImageRect(const Tarvo::CRectL& cell) const {
  ParentNode* node = fEntry->GetNode();
  if (!node || !fEntry->GetImage()) return Tarvo::CRectL(0, 0, 0, 0);
  return FitImage(cell, node->Exif.ImageWidth, node->Exif.ImageLength);
}

// A leaf name of "a.dng" gives "FileTypeDNG.png". A name without a dot, or with nothing after its
// last one, gives an empty string and so no picture.
std::string ThumbnailItem::FileTypePictureName(const std::string& path) {
  const std::string leaf = FileNameOf(path);
  const size_t dot = leaf.rfind('.');
  if (dot == std::string::npos || dot + 1 >= leaf.size()) return std::string();
  std::string extension = leaf.substr(dot + 1);
  // toupper is undefined for negative values, which a plain char can have for bytes outside ASCII;
  // hence the cast.
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  return "FileType" + extension + ".png";
}

void ThumbnailItem::Draw(std::int32_t index, const Tarvo::CRectL& cellRect, const Tarvo::CRectL&,
                         Tarvo::CRegion& update, Tarvo::CRegion&, Tarvo::CRegion&) {
  auto* strip = dynamic_cast<Thumbnail*>(GetSheet());
  if (!strip) return;
  // Held for the whole draw, so a read handed back meanwhile cannot replace the image that
  // DrawImage uses through a bare pointer.
  std::lock_guard<std::recursive_mutex> lock(strip->ItemLock());
  Tarvo::CSystemPort* port = strip->GetPort();
  // The spacing between cells is the strip's to fill.
  update.SubtractInto(update, Tarvo::CRegion(cellRect));
  if (!port) return;
  const bool current = index == strip->GetCurrentIndex();
  const bool hilited = index == strip->GetHotCell();
  UpdateFrame(*port, cellRect, current || hilited);
  DrawBackground(*port, cellRect, current);
  DrawLabel(*port, cellRect);
  DrawImage(*port, cellRect);
}

void ThumbnailItem::UpdateFrame(Tarvo::CSystemPort& port, const Tarvo::CRectL& cell, bool marked) {
  // A selected cell has a frame 2 wide even when it is also current or hot; those alone give 1.
  const int32_t width = IsSelected() ? 2 : marked ? 1 : 0;
  if (width == 0) {
    // Emptied so that the background covers the edge where an earlier frame was drawn.
    fFrameRegion.MakeEmpty();
    return;
  }
  const Tarvo::CRectL inner(cell.left + width, cell.top + width, cell.right - width, cell.bottom - width);
  fFrameRegion = Tarvo::CRegion(Tarvo::CRegion(cell), Tarvo::CRegion(inner), &Tarvo::CRegion::Subtract);
  port.FillRegion(fFrameRegion, Tarvo::CFillTool(kHighlight, 0));
}

void ThumbnailItem::DrawBackground(Tarvo::CSystemPort& port, const Tarvo::CRectL& cell, bool current) {
  Tarvo::CRegion background(cell);
  background.SubtractInto(background, Tarvo::CRegion(GetImageRect(cell)));
  background.SubtractInto(background, fFrameRegion);
  port.FillRegion(background, Tarvo::CFillTool(current ? kCurrentGrey : kCellGrey, 0));
}

void ThumbnailItem::DrawLabel(Tarvo::CSystemPort& port, const Tarvo::CRectL& cell) {
  ParentNode* node = fEntry->GetNode();
  if (!node) return;
  Tarvo::CString leaf = FileNameOf(node->Path);
  if (leaf.IsEmpty()) return;
  const Tarvo::CRectL label = GetLabelRect(cell);
  const Tarvo::CFont* font = Tarvo::GetFontByKind(Tarvo::kFont_UI);
  if (!font) return;
  // Shortens the local copy only; the node's path is unchanged.
  port.TruncateText(leaf, *font, label.right - label.left, Tarvo::kTrim_Middle, 0);
  port.DrawTextInRect(leaf, label, *font, Tarvo::kAlign_Center, Tarvo::kAlign_Center, 0);
}

void ThumbnailItem::DrawImage(Tarvo::CSystemPort& port, const Tarvo::CRectL& cell) {
  ParentNode* node = fEntry->GetNode();
  if (wz_negative* image = fEntry->GetImage()) {
    const Tarvo::CRectL rect = GetImageRect(cell);
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    // The size is fixed by the first draw that has room. Later draws scale this pixmap to their
    // own rectangle and do not render again.
    if (!fPixmap && w > 0 && h > 0) {
      try {
        fPixmap = RenderReadImage(*image, Tarvo::CRectL(0, 0, w, h), w, h, 0, nullptr);
      } catch (const dng_exception&) {
        // An image the engine cannot develop counts as a failed read.
        fEntry->SetImage(nullptr);
        // SetImage may have deleted the image, so `image` must not be used from here on. fPixmap
        // is still empty, so control goes on to the file type picture, and the next draw finds no
        // image to try again.
        fState = kReadFailed;
      }
    }
    if (fPixmap) {
      port.DrawPixmap(*fPixmap, Tarvo::CRectL(0, 0, fPixmap->GetWidth(), fPixmap->GetHeight()), rect);
      return;
    }
  }
  if (!node) return;
  const Tarvo::CRectL box = GetImageBox(cell);
  const std::string name = FileTypePictureName(node->Path.ToUTF8String());
  if (!name.empty()) DrawCentredPicture(port, box, name);
  // Independent of the type picture: a file without an extension shows just this one.
  if (fState == kReadFailed) DrawCentredPicture(port, box, "FileTypeError.png");
}

void ThumbnailItem::DrawCentredPicture(Tarvo::CSystemPort& port, const Tarvo::CRectL& box, const std::string& name) {
  const Tarvo::CPicture& picture = Picture(name);
  if (picture.IsEmpty()) return;
  const double cx = Trunc(box.left + (double(box.right) - box.left) * 0.5);
  const double cy = Trunc(box.top + (double(box.bottom) - box.top) * 0.5);
  // Drawn at its own size around the centre of the box, so a picture larger than the box reaches
  // past it.
  port.DrawPicture(picture, Around(cx, cy, picture.GetWidth(), picture.GetHeight()));
}

}  // namespace kst
