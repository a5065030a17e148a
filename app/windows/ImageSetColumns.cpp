/*
 * Turns the Exif data of profiles and image sets into the texts of their rows, and derives the
 * list's column widths from those texts. Compute gathers the image sets below a root, measures
 * their focal length and f-number texts and stores the padded widths with their sum. The measuring
 * function is a parameter, so the widths can be worked out without a screen.
 */
#include "app/windows/ImageSetColumns.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "app/shell/ParentNode.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CScreenPort.h"

namespace kst {

namespace {

using Tarvo::CString;

// Locale-free and defined for any width of the value.
template <class T>
std::string RowNumberText(T value) {
  // A 64-bit integer takes at most 20 characters, so the buffer cannot run out. No terminator is
  // written; the end comes from result.ptr.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string RowOneDecimal(float value) {
  // Fixed notation of the largest float has 39 digits before the point, which still fits. A value
  // of 49.96 gives "50.0".
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 1);
  return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("N/A");
}

CString RowUndefinedText() { return CString("$$$/Project/ImageSet/UndefinedName/Message=Undefined").Localize(); }

// The given parts joined by ", "; "Undefined" when none was given.
CString JoinRowParts(const std::vector<CString>& parts) {
  CString joined;
  bool any = false;
  for (const CString& part : parts) {
    // Skipping empty parts avoids stray separators: "A", "" and "C" give "A, C".
    if (part.IsEmpty()) continue;
    if (any) joined += CString(", ");
    joined += part;
    any = true;
  }
  return any ? joined : RowUndefinedText();
}

bool HasNoSetData(const ExifData& exif) { return exif.FocalLength == 0 && exif.FNumber == 0; }

}  // namespace

CString ImageSetColumns::FocalLengthText(const ExifData& exif) {
  return exif.FocalLength > 0 ? CString((RowOneDecimal(exif.FocalLength) + " mm").c_str()) : CString("N/A");
}

CString ImageSetColumns::FNumberText(const ExifData& exif) {
  return exif.FNumber > 0 ? CString(("f/" + RowOneDecimal(exif.FNumber)).c_str()) : CString("N/A");
}

// With both values zero, this column says "Undefined" and the f-number column stays empty, so the
// row says it once. With only the focal length missing, the two read "N/A" and "f/2.8".
CString ImageSetColumns::ShownFocalLengthText(const ExifData& exif) {
  if (exif.FocalLength > 0) return FocalLengthText(exif);
  return HasNoSetData(exif) ? RowUndefinedText() : CString("N/A");
}

CString ImageSetColumns::ShownFNumberText(const ExifData& exif) {
  if (exif.FNumber > 0) return FNumberText(exif);
  return HasNoSetData(exif) ? CString() : CString("N/A");
}

CString ImageSetColumns::ProfileTitle(const ExifData& exif) { return JoinRowParts({exif.Make, exif.Model, exif.Lens}); }

CString ImageSetColumns::ProfileDetails(const ExifData& exif) {
  std::vector<CString> parts{exif.FileKind};
  // The size needs both sides; 6000 by 4000 with mode 3 and 16 bits adds "6000 x 4000, RGB,
  // 16-Bit".
  if (exif.ImageWidth > 0 && exif.ImageLength > 0)
    parts.emplace_back((RowNumberText(exif.ImageWidth) + " x " + RowNumberText(exif.ImageLength)).c_str());
  if (exif.ColorMode == 1) parts.emplace_back("Grayscale");
  if (exif.ColorMode == 3) parts.emplace_back("RGB");
  if (exif.BitDepth > 0) parts.emplace_back((RowNumberText(exif.BitDepth) + "-Bit").c_str());
  return JoinRowParts(parts);
}

void ImageSetColumns::Compute(ParentNode* root) {
  Tarvo::CDesktopPort port;
  const Tarvo::CFont* font = Tarvo::GetFontByKind(Tarvo::kFont_UI);
  // Without a font every text measures 0, and the columns fall back to 80, 20 and 50.
  Compute(root, [&](const CString& text) { return font ? port.GetTextWidth(text, *font, 0) : 0; });
}

void ImageSetColumns::Compute(ParentNode* root, const Measure& measure) {
  TreeRoot = root;
  // Cleared before the null check, so a null root leaves no widths and a total of 0.
  Widths.clear();
  Total = 0;
  if (!root) return;
  std::vector<ParentNode*> profiles;
  std::vector<ParentNode*> sets;
  ParentNode::CollectContainers(root, profiles, false);
  for (ParentNode* profile : profiles) ParentNode::CollectContainers(profile, sets, false);
  int32_t focal = 0;
  int32_t aperture = 0;
  for (const ParentNode* set : sets) {
    focal = std::max(focal, measure(FocalLengthText(set->Exif)));
    aperture = std::max(aperture, measure(FNumberText(set->Exif)));
  }
  Widths = {std::max(focal, 60), aperture, 30};
  // The inner addition runs first, so the total includes the padding: 60, 35 and 30 become 80, 55
  // and 50, in total 185.
  for (int32_t& width : Widths) Total += width += 20;
}

}  // namespace kst
