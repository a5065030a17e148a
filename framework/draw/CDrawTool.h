// The line tool: colours, a pattern or picture, a pen size and a transfer
// mode, realised once as a GDI pen and brush in a shared record. Thin solid
// tools get a cosmetic pen; everything else a geometric inside-frame pen.
// Handles share records and copy them before any change.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CBitmap.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CFillTool.h"
#include "platform/Windows.h"

namespace Tarvo {

class CSystemPort;

struct CDrawToolRecord {
  std::uint32_t references = 1;
  CColor foreground{CColor::kBlack};
  CColor background{CColor::kWhite};
  CPattern pattern;
  CBitmap picture;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::int32_t mode = 0;
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  COLORREF foreRef = 0;
  COLORREF backRef = 0;
  std::int32_t rasterOperation = R2_COPYPEN;
  std::int32_t backgroundMode = OPAQUE;
  bool patterned = false;
  bool thinPen = false;
  std::uint16_t patternWidth = 8;
  std::uint16_t patternHeight = 8;
};

class CDrawTool {
 public:
  // A negative height means a height equal to the width, in every
  // constructor and setter that takes a size.
  explicit CDrawTool(std::int32_t width = 1, std::int32_t height = -1, std::int32_t mode = 0);
  CDrawTool(const CColor& color, std::int32_t width, std::int32_t height, std::int32_t mode);
  CDrawTool(const CPattern& pattern, std::int32_t width, std::int32_t height, std::int32_t mode);
  CDrawTool(const CPattern& pattern, const CColor& foreground, const CColor& background, std::int32_t width,
            std::int32_t height, std::int32_t mode);
  CDrawTool(const CBitmap& picture, std::int32_t width, std::int32_t height, std::int32_t mode);
  CDrawTool(const CFillTool& fill, std::int32_t width, std::int32_t height);
  CDrawTool(const CDrawTool& other, std::int32_t width, std::int32_t height);
  CDrawTool(const CDrawTool& other);
  CDrawTool& operator=(const CDrawTool& other);
  ~CDrawTool();

  // Descriptions compare (pictures by handle); GDI objects do not.
  bool operator==(const CDrawTool& other) const;

  void Set(std::int32_t width, std::int32_t height, std::int32_t mode);
  void Set(const CColor& color, std::int32_t width, std::int32_t height, std::int32_t mode);
  void Set(const CPattern& pattern, std::int32_t width, std::int32_t height, std::int32_t mode);
  void Set(const CPattern& pattern, const CColor& foreground, const CColor& background, std::int32_t width,
           std::int32_t height, std::int32_t mode);
  void Set(const CBitmap& picture, std::int32_t width, std::int32_t height, std::int32_t mode);
  void Set(const CFillTool& fill, std::int32_t width, std::int32_t height);
  void Set(const CDrawTool& other, std::int32_t width, std::int32_t height);
  void SetForeColor(const CColor& color);
  void SetBackColor(const CColor& color);
  void SetColors(const CColor& foreground, const CColor& background);
  void SetPattern(const CPattern& pattern);
  void SetPicture(const CBitmap& picture);
  void SetSize(std::int32_t width, std::int32_t height);
  void SetMode(std::int32_t mode);

  const CColor& GetForeColor() const { return fRecord->foreground; }
  const CColor& GetBackColor() const { return fRecord->background; }
  const CPattern& GetPattern() const { return fRecord->pattern; }
  const CBitmap& GetPicture() const { return fRecord->picture; }
  std::int32_t GetWidth() const { return fRecord->width; }
  std::int32_t GetHeight() const { return fRecord->height; }
  std::int32_t GetMode() const { return fRecord->mode; }
  HPEN GetPen() const { return fRecord->pen; }
  HBRUSH GetBrush() const { return fRecord->brush; }
  COLORREF GetForeColorRef() const { return fRecord->foreRef; }
  COLORREF GetBackColorRef() const { return fRecord->backRef; }
  std::int32_t GetRasterOperation() const { return fRecord->rasterOperation; }
  std::int32_t GetBackgroundMode() const { return fRecord->backgroundMode; }
  bool IsPatterned() const { return fRecord->patterned; }
  bool IsThin() const { return fRecord->thinPen; }
  std::uint16_t GetPatternWidth() const { return fRecord->patternWidth; }
  std::uint16_t GetPatternHeight() const { return fRecord->patternHeight; }
  std::uint32_t GetShareCount() const { return fRecord->references; }
  bool SharesRecordWith(const CDrawTool& other) const { return fRecord == other.fRecord; }

  // Thin tools select the null brush, others their own; then the pen,
  // colours and modes. Answers the port's device context.
  HDC Select(CSystemPort& port) const;

 private:
  template <class ChangeFn>
  void Change(ChangeFn change);
  void MakeUnique();
  static void Realize(CDrawToolRecord& record);
  static void Release(CDrawToolRecord* record);

  CDrawToolRecord* fRecord;
};

}  // namespace Tarvo
