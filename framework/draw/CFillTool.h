// How the framework paints an area: colours, a pattern or bitmap, and a
// transfer mode, realised once as a GDI brush and pen in a shared record.
// Handles share records; every change first gives its handle a record of
// its own, so a change never shows through another handle.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CBitmap.h"
#include "framework/draw/CColor.h"
#include "platform/Windows.h"

namespace Tarvo {

class CDrawTool;
class CSystemPort;

// The raster operation of a transfer mode: 1 and 7 merge, 2 inverts
// through the pen (not-xor), 3 and 5 merge the inverse, 4 copies the
// inverse, 6 xors, everything else copies.
std::int32_t RasterOperationOfMode(std::int32_t mode);

struct CFillToolRecord {
  std::uint32_t references = 1;
  CColor foreground{CColor::kBlack};
  CColor background{CColor::kWhite};
  CPattern pattern;
  CBitmap bitmap;
  std::int32_t mode = 0;
  HBRUSH brush = nullptr;
  HPEN pen = nullptr;
  COLORREF foreRef = 0;
  COLORREF backRef = 0;
  std::int32_t rasterOperation = R2_COPYPEN;
  std::int32_t backgroundMode = OPAQUE;
  bool monoPattern = false;
  std::uint16_t patternWidth = 8;
  std::uint16_t patternHeight = 8;
};

class CFillTool {
 public:
  explicit CFillTool(std::int32_t mode = 0);
  CFillTool(const CColor& color, std::int32_t mode);
  CFillTool(const CPattern& pattern, std::int32_t mode);
  CFillTool(const CPattern& pattern, const CColor& foreground, const CColor& background, std::int32_t mode);
  // The bitmap is duplicated; the caller keeps its own.
  CFillTool(const CBitmap& bitmap, std::int32_t mode);
  CFillTool(const CFillTool& other);
  CFillTool& operator=(const CFillTool& other);
  ~CFillTool();

  // Descriptions compare; the realised GDI objects do not.
  bool operator==(const CFillTool& other) const;

  void Set(std::int32_t mode);
  void Set(const CColor& color, std::int32_t mode);
  void Set(const CPattern& pattern, std::int32_t mode);
  void Set(const CPattern& pattern, const CColor& foreground, const CColor& background, std::int32_t mode);
  void Set(const CBitmap& bitmap, std::int32_t mode);
  void SetForeColor(const CColor& color);
  void SetBackColor(const CColor& color);
  void SetColors(const CColor& foreground, const CColor& background);
  void SetPattern(const CPattern& pattern);
  void SetBitmap(const CBitmap& bitmap);
  void SetMode(std::int32_t mode);

  const CColor& GetForeColor() const { return fRecord->foreground; }
  const CColor& GetBackColor() const { return fRecord->background; }
  const CPattern& GetPattern() const { return fRecord->pattern; }
  const CBitmap& GetBitmap() const { return fRecord->bitmap; }
  std::int32_t GetMode() const { return fRecord->mode; }
  HBRUSH GetBrush() const { return fRecord->brush; }
  HPEN GetPen() const { return fRecord->pen; }
  COLORREF GetForeColorRef() const { return fRecord->foreRef; }
  COLORREF GetBackColorRef() const { return fRecord->backRef; }
  std::int32_t GetRasterOperation() const { return fRecord->rasterOperation; }
  std::int32_t GetBackgroundMode() const { return fRecord->backgroundMode; }
  bool IsMonoPattern() const { return fRecord->monoPattern; }
  std::uint16_t GetPatternWidth() const { return fRecord->patternWidth; }
  std::uint16_t GetPatternHeight() const { return fRecord->patternHeight; }
  std::uint32_t GetShareCount() const { return fRecord->references; }
  bool SharesRecordWith(const CFillTool& other) const { return fRecord == other.fRecord; }

  // Selects brush, pen, colours and modes into the port's device context
  // and answers it. With a line tool its pen replaces the fill's.
  HDC Select(CSystemPort& port) const;
  HDC SelectBackground(CSystemPort& port) const { return Select(port); }
  HDC SelectWithLine(CSystemPort& port, const CDrawTool& line) const;

 private:
  template <class ChangeFn>
  void Change(ChangeFn change);
  void MakeUnique();
  static void Realize(CFillToolRecord& record);
  static void Release(CFillToolRecord* record);

  CFillToolRecord* fRecord;
};

}  // namespace Tarvo
