// The text tool: a shared, counted record holding a system font, the text
// and background colours and whether text is drawn on an opaque
// background. Changes give the handle a record of its own first.
#pragma once

#include <cstdint>

#include "framework/core/text/CString.h"
#include "framework/draw/CColor.h"
#include "platform/Windows.h"

namespace Tarvo {

class CSystemPort;

// Style bits of a font description (bits 16-128 are not used by fonts but
// appear in descriptions).
enum : std::uint32_t {
  kStyle_Bold = 1,
  kStyle_Italic = 2,
  kStyle_Underline = 4,
  kStyle_StrikeOut = 8,
};

struct CFontRecord {
  std::uint32_t references = 1;
  CColor text{CColor::kBlack};
  CColor background{CColor::kWhite};
  std::int32_t opaque = 0;
  HFONT font = nullptr;
  COLORREF textRef = 0;
  COLORREF backRef = 0;
  std::int32_t backgroundMode = TRANSPARENT;
  CString requestedFace;
};

class CFont {
 public:
  // The stock system font.
  explicit CFont(std::int32_t opaque = 0);
  // A "$$$/" face text is localised first; the size is the em height in
  // pixels. A font the system cannot make leaves the stock system font.
  CFont(const CString& face, std::int32_t size, std::uint32_t style, std::int32_t opaque);
  CFont(const CString& face, std::int32_t size, std::uint32_t style, const CColor& text, std::int32_t opaque);
  CFont(const CString& face, std::int32_t size, std::uint32_t style, const CColor& text, const CColor& background,
        std::int32_t opaque);
  // A duplicate of `font` (the caller keeps its handle); null keeps the
  // stock system font. Throws CSystemError 14 when duplication fails.
  CFont(HFONT font, std::int32_t opaque);
  // Throws CSystemError 14 when the system makes no font of it.
  CFont(const LOGFONTW& description, std::int32_t opaque);
  // The other font's face at another size and style.
  CFont(const CFont& other, std::int32_t size, std::uint32_t style, std::int32_t opaque);
  CFont(const CFont& other);
  CFont& operator=(const CFont& other);
  ~CFont();

  // Same font handle, colours and opaque value.
  bool operator==(const CFont& other) const;

  void SetDescription(const CString& face, std::int32_t size, std::uint32_t style);
  void SetFaceName(const CString& face);
  void SetSize(std::int32_t size);
  void SetStyle(std::uint32_t style);
  void SetSizeStyleOpaque(std::int32_t size, std::uint32_t style, std::int32_t opaque);
  void SetTextColor(const CColor& color);
  void SetBackColor(const CColor& color);
  void SetColors(const CColor& text, const CColor& background);
  void SetOpaque(std::int32_t opaque);

  CString GetFaceName() const;
  std::int32_t GetSize() const;
  std::uint32_t GetStyle() const;
  // "Face (size, BIUKOSCX)" with a dot for each style bit not set.
  CString GetDescription() const;

  HFONT GetFont() const { return fRecord->font; }
  const CColor& GetTextColor() const { return fRecord->text; }
  const CColor& GetBackColor() const { return fRecord->background; }
  std::int32_t GetOpaque() const { return fRecord->opaque; }
  std::int32_t GetBackgroundMode() const { return fRecord->backgroundMode; }
  const CString& GetRequestedFace() const { return fRecord->requestedFace; }
  std::uint32_t GetShareCount() const { return fRecord->references; }

  // Selects the font and its colours into the port's device context and
  // answers it (null when the port has none).
  HDC Select(CSystemPort& port) const;

 private:
  void MakeUnique();
  static void Release(CFontRecord* record);
  static void Recompute(CFontRecord& record);
  // Replaces the record's font with one made from `description`; keeps the
  // old font when the system makes none.
  static void Replace(CFontRecord& record, const LOGFONTW& description);
  static void Create(CFontRecord& record, const CString& face, std::int32_t size, std::uint32_t style);
  bool ReadDescription(LOGFONTW& description) const;

  CFontRecord* fRecord;
};

// The base font reconfigured by two localisable texts: a face text other
// than "<default>" makes a font of that face in `style`, at the size text
// (a whole number, at least 1) or else the base's size; a size text alone
// resizes a copy of the base; otherwise the copy is the base unchanged.
CFont MakeConfiguredFont(const CFont& base, const CString& faceText, const CString& sizeText, std::uint32_t style);

}  // namespace Tarvo
