/*
 * Holds a font, two colours and an opaque value in counted records that copies of a handle share
 * until one of them changes. Each setter follows one path: take a private record, read the
 * LOGFONTW back from the GDI font where the font itself changes, edit it, swap in a new font and
 * refresh the cached GDI values. Size and style are not stored beside the font but read from its
 * handle on demand. Selecting into a device context uses the cached values, so they must be
 * recomputed after any change of colour or opaque value.
 */
#include "framework/draw/CFont.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "framework/core/drawing/DrawingSupport.h"
#include "framework/core/messaging/CException.h"
#include "framework/draw/CSystemPort.h"

namespace Tarvo {

namespace {

constexpr std::int32_t kOutOfMemory = 14;
constexpr int kFaceUnits = 32;  // LF_FACESIZE

// GDI owns stock objects and ignores an attempt to delete them, so Replace and Release can pass
// this handle to DeleteObject without testing for it.
HFONT StockSystemFont() { return static_cast<HFONT>(GetStockObject(SYSTEM_FONT)); }

// The stock system font's character set, read once for the process.
BYTE SystemCharSet() {
  static const BYTE charSet = [] {
    LOGFONTW system{};
    return GetObjectW(StockSystemFont(), sizeof system, &system) ? system.lfCharSet : BYTE{0};
  }();
  return charSet;
}

// Leaves at most 31 units plus the terminator: with a limit of 32, a 40-unit name fills the array
// and its last unit is then overwritten with zero. A null text gives an empty name.
void CopyFace(WCHAR (&to)[kFaceUnits], const CString& face, int limit) {
  std::fill(std::begin(to), std::end(to), u'\0');
  const char16_t* units = face.GetUTF16();
  for (int i = 0; units && units[i] && i < limit; ++i) to[i] = units[i];
  to[kFaceUnits - 1] = u'\0';
}

// Overwrites all four attributes, so bits left out are switched off: style 5 (1 + 4) gives bold
// and underline and clears italic and strikeout. Higher bits have no effect.
void ApplyStyle(LOGFONTW& description, std::uint32_t style) {
  description.lfWeight = (style & kStyle_Bold) ? FW_BOLD : FW_NORMAL;
  description.lfItalic = (style & kStyle_Italic) ? 1 : 0;
  description.lfUnderline = (style & kStyle_Underline) ? 1 : 0;
  description.lfStrikeOut = (style & kStyle_StrikeOut) ? 1 : 0;
}

// The unique_ptr frees the record if a constructor throws before taking it over with release().
std::unique_ptr<CFontRecord> NewRecord(std::int32_t opaque) {
  auto record = std::make_unique<CFontRecord>();
  record->font = StockSystemFont();
  record->opaque = opaque;
  return record;
}

}  // namespace

// Only the value 1 means opaque: 2 draws transparently, yet stays in the record and counts in
// comparisons.
void CFont::Recompute(CFontRecord& r) {
  r.textRef = r.text.ToColorRef();
  r.backRef = r.background.ToColorRef();
  r.backgroundMode = r.opaque == 1 ? OPAQUE : TRANSPARENT;
}

// The record must belong to one handle only, because the old font is deleted and other sharers
// would be left with a dead handle.
void CFont::Replace(CFontRecord& r, const LOGFONTW& description) {
  HFONT made = CreateFontIndirectW(&description);
  if (!made) return;
  HFONT old = r.font;
  r.font = made;
  if (old) DeleteObject(old);
}

void CFont::Create(CFontRecord& r, const CString& face, std::int32_t size, std::uint32_t style) {
  CString localized(face);
  localized.Localize();
  r.requestedFace = localized;
  LOGFONTW description{};
  CopyFace(description.lfFaceName, localized, kFaceUnits);
  // A negative lfHeight asks for the em height, a positive one for the cell height, so size 12 is
  // passed as -12.
  description.lfHeight = -size;
  ApplyStyle(description, style);
  description.lfCharSet = SystemCharSet();
  description.lfOutPrecision = OUT_TT_PRECIS;
  description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  description.lfQuality = DRAFT_QUALITY;
  description.lfPitchAndFamily = DEFAULT_PITCH;
  Replace(r, description);
  Recompute(r);
}

void CFont::Release(CFontRecord* record) {
  if (!record) return;
  if (record->references <= 1) {
    if (record->font) DeleteObject(record->font);
    delete record;
  } else {
    --record->references;
  }
}

CFont::CFont(std::int32_t opaque) {
  auto record = NewRecord(opaque);
  // Needed even for the defaults: backRef starts as 0, which is black, while the background colour
  // starts as white.
  Recompute(*record);
  fRecord = record.release();
}

CFont::CFont(const CString& face, std::int32_t size, std::uint32_t style, std::int32_t opaque)
    : CFont(face, size, style, CColor(CColor::kBlack), CColor(CColor::kWhite), opaque) {}

CFont::CFont(const CString& face, std::int32_t size, std::uint32_t style, const CColor& text, std::int32_t opaque)
    : CFont(face, size, style, text, CColor(CColor::kWhite), opaque) {}

CFont::CFont(const CString& face, std::int32_t size, std::uint32_t style, const CColor& text, const CColor& background,
             std::int32_t opaque) {
  auto record = NewRecord(opaque);
  // The colours go in before Create, which ends by computing their COLORREF values.
  record->text = text;
  record->background = background;
  Create(*record, face, size, style);
  fRecord = record.release();
}

CFont::CFont(HFONT font, std::int32_t opaque) {
  auto record = NewRecord(opaque);
  if (font) record->font = DuplicateFont(font);  // throws on failure
  Recompute(*record);
  fRecord = record.release();
}

CFont::CFont(const LOGFONTW& description, std::int32_t opaque) {
  auto record = NewRecord(opaque);
  HFONT made = CreateFontIndirectW(&description);
  // Unlike the face constructors, which settle for the stock font, this one reports the failure.
  if (!made) throw CSystemError(kOutOfMemory);
  record->font = made;
  Recompute(*record);
  fRecord = record.release();
}

// Starts as a sharer of the other record; the setter then splits off a private one, so the other
// font is untouched.
CFont::CFont(const CFont& other, std::int32_t size, std::uint32_t style, std::int32_t opaque) : CFont(other) {
  SetSizeStyleOpaque(size, style, opaque);
}

CFont::CFont(const CFont& other) : fRecord(other.fRecord) { ++fRecord->references; }

CFont& CFont::operator=(const CFont& other) {
  if (fRecord != other.fRecord) {
    // The new record is counted before the old one is released. Handles already on the same record
    // skip both steps, which covers self-assignment.
    ++other.fRecord->references;
    CFontRecord* old = fRecord;
    fRecord = other.fRecord;
    Release(old);
  }
  return *this;
}

CFont::~CFont() {
  CFontRecord* old = fRecord;
  fRecord = nullptr;
  Release(old);
}

// Fonts are compared by handle, not by description: two fonts created separately from the same
// face and size are unequal, while two records on the stock font can be equal.
bool CFont::operator==(const CFont& other) const {
  if (fRecord == other.fRecord) return true;
  const CFontRecord& a = *fRecord;
  const CFontRecord& b = *other.fRecord;
  return a.font == b.font && a.text == b.text && a.background == b.background && a.opaque == b.opaque;
}

// Must run before any write to the record. The copy is complete before the shared count drops, so
// if DuplicateFont throws, this handle still has its old record.
void CFont::MakeUnique() {
  if (fRecord->references <= 1) return;
  auto copy = std::make_unique<CFontRecord>();
  copy->text = fRecord->text;
  copy->background = fRecord->background;
  copy->opaque = fRecord->opaque;
  copy->font = fRecord->font == StockSystemFont() ? fRecord->font : DuplicateFont(fRecord->font);
  Recompute(*copy);
  --fRecord->references;
  fRecord = copy.release();
}

bool CFont::ReadDescription(LOGFONTW& description) const {
  return fRecord->font && GetObjectW(fRecord->font, sizeof description, &description) == sizeof description;
}

void CFont::SetDescription(const CString& face, std::int32_t size, std::uint32_t style) {
  MakeUnique();
  Create(*fRecord, face, size, style);
}

// Edits the existing description, so size, style and character set survive, whereas SetDescription
// builds a new one from zeros.
void CFont::SetFaceName(const CString& face) {
  MakeUnique();
  CString localized(face);
  localized.Localize();
  fRecord->requestedFace = localized;
  LOGFONTW description{};
  if (ReadDescription(description)) {
    CopyFace(description.lfFaceName, localized, kFaceUnits - 1);
    Replace(*fRecord, description);
  }
  Recompute(*fRecord);
}

void CFont::SetSize(std::int32_t size) {
  MakeUnique();
  LOGFONTW description{};
  if (ReadDescription(description)) {
    description.lfHeight = -size;
    Replace(*fRecord, description);
  }
  Recompute(*fRecord);
}

void CFont::SetStyle(std::uint32_t style) {
  MakeUnique();
  LOGFONTW description{};
  if (ReadDescription(description)) {
    ApplyStyle(description, style);
    Replace(*fRecord, description);
  }
  Recompute(*fRecord);
}

// Changes size and style through one description, so only one new font is made. The opaque value
// is stored even when the font could not be read.
void CFont::SetSizeStyleOpaque(std::int32_t size, std::uint32_t style, std::int32_t opaque) {
  MakeUnique();
  LOGFONTW description{};
  if (ReadDescription(description)) {
    description.lfHeight = -size;
    ApplyStyle(description, style);
    Replace(*fRecord, description);
  }
  fRecord->opaque = opaque;
  Recompute(*fRecord);
}

void CFont::SetTextColor(const CColor& color) {
  MakeUnique();
  fRecord->text = color;
  Recompute(*fRecord);
}

void CFont::SetBackColor(const CColor& color) {
  MakeUnique();
  fRecord->background = color;
  Recompute(*fRecord);
}

void CFont::SetColors(const CColor& text, const CColor& background) {
  MakeUnique();
  fRecord->text = text;
  fRecord->background = background;
  Recompute(*fRecord);
}

void CFont::SetOpaque(std::int32_t opaque) {
  MakeUnique();
  fRecord->opaque = opaque;
  Recompute(*fRecord);
}

CString CFont::GetFaceName() const {
  LOGFONTW description{};
  if (!ReadDescription(description)) return CString();
  return CString(description.lfFaceName);
}

// Undoes the sign used by SetSize. A font adopted with a positive lfHeight of 16 reports -16, and
// setting -16 again restores 16.
std::int32_t CFont::GetSize() const {
  LOGFONTW description{};
  return ReadDescription(description) ? -description.lfHeight : 0;
}

// A weight of 600 does not count as bold, while 900 does and would become FW_BOLD if the result
// were passed to SetStyle.
std::uint32_t CFont::GetStyle() const {
  LOGFONTW description{};
  if (!ReadDescription(description)) return 0;
  std::uint32_t style = 0;
  if (description.lfWeight >= FW_BOLD) style |= kStyle_Bold;
  if (description.lfItalic) style |= kStyle_Italic;
  if (description.lfUnderline) style |= kStyle_Underline;
  if (description.lfStrikeOut) style |= kStyle_StrikeOut;
  return style;
}

CString CFont::GetDescription() const {
  static const char kLetters[] = "BIUKOSCX";
  const std::uint32_t style = GetStyle();
  char bits[9] = {};
  // Bold and underline, style 5, give "B.U.....". The last four places are always dots because
  // GetStyle returns only the low four bits; the ninth char is the terminator.
  for (int i = 0; i < 8; ++i) bits[i] = (style & (1u << i)) ? kLetters[i] : '.';
  CString text("$$$/Tarvo/Font/Description=^0 (^1, ^2)");
  text.Localize();
  text.ReplaceParam(0, GetFaceName());
  text.ReplaceParam(1, CString(std::to_string(GetSize()).c_str()));
  text.ReplaceParam(2, CString(bits));
  return text;
}

HDC CFont::Select(CSystemPort& port) const {
  HDC dc = port.GetSystemContext();
  if (!dc) return nullptr;
  SelectObject(dc, fRecord->font);
  ::SetTextColor(dc, fRecord->textRef);
  // Transparent text does not paint its background, so the context keeps its earlier background
  // colour.
  if (fRecord->opaque == 1) SetBkColor(dc, fRecord->backRef);
  SetBkMode(dc, fRecord->backgroundMode);
  return dc;
}

CFont MakeConfiguredFont(const CFont& base, const CString& faceText, const CString& sizeText, std::uint32_t style) {
  CString face(faceText);
  face.Localize();
  CString size(sizeText);
  size.Localize();
  const CString kDefault("<default>");
  auto sizeOf = [&] {
    // A decimal number as wcstol reads it: 0 without digits.
    const char* text = size.GetUTF8();
    // "12pt" gives 12, while "abc" and "-5" are raised to 1. A number too large for the type
    // saturates and is cut to 2147483647.
    const long long value = text ? std::strtoll(text, nullptr, 10) : 0;
    return static_cast<std::int32_t>(std::clamp<long long>(value, 1, 0x7FFFFFFF));
  };
  if (face != kDefault) {
    // A new face starts with black on white and opaque 0; the base lends only its size. The path
    // below keeps the base's colours and ignores `style`.
    return CFont(face, size != kDefault ? sizeOf() : base.GetSize(), style, 0);
  }
  CFont copy(base);
  if (size != kDefault) copy.SetSize(sizeOf());
  return copy;
}

}  // namespace Tarvo
