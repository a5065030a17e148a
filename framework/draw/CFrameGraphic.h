// Graphics that draw one part of a control, and the framework's frame
// kinds: group boxes, solid and 3-D rings, wells, the target ring and
// dividers, in the system 3-D colours or through the visual-styles library
// when a window is themed.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"

namespace Tarvo {

class CFillTool;
class CSystemPort;

class CGraphic {
 public:
  virtual ~CGraphic() = default;
  virtual void Draw(CSystemPort& port) const = 0;

 protected:
  CGraphic() = default;
  CGraphic(const CGraphic&) = default;
  CGraphic& operator=(const CGraphic&) = default;
};

enum : std::int32_t {
  kFrameEmpty = 0,
  kFramePrimaryGroup = 1,
  kFrameSecondaryGroup = 2,
  kFrameSolidDark = 3,
  kFrameSolidGray = 4,
  kFrameSolidLight = 5,
  kFrameActiveBorder = 6,
  kFrameDimBorder = 7,
  kFrameOut3D = 8,
  kFrameIn3D = 9,
  kFrameScrollerWell = 10,
  kFrameEtched = 11,
  kFrameTargetRing = 12,
  kFramePlacard = 13,
  kDividerLeft = 50,
  kDividerTop = 51,
  kDividerRight = 52,
  kDividerBottom = 53,
  kDividerLeftRight = 54,
  kDividerTopBottom = 55,
};

class CFrameGraphic : public CGraphic {
 public:
  explicit CFrameGraphic(std::int32_t kind) : fKind(kind) {}
  CFrameGraphic(const CRectL& rect, std::int32_t kind) : fRect(rect), fKind(kind) {}
  CFrameGraphic(const CFrameGraphic&) = default;
  CFrameGraphic& operator=(const CFrameGraphic&) = default;

  void Draw(CSystemPort& port) const override;
  // The group kinds, which a theme draws as a group box.
  virtual bool IsThemedKind() const;

  CRectL GetInterior() const;
  // Frames never supply their own background.
  bool GetBackground(CFillTool&) const { return false; }
  const CRectL& GetRect() const { return fRect; }
  std::int32_t GetKind() const { return fKind; }
  void SetRect(const CRectL& rect) { fRect = rect; }

 private:
  CRectL fRect{0, 0, 0, 0};
  std::int32_t fKind;
};

// Left, top, right and bottom insets of a kind; 0 for unknown kinds.
CRectL GetFrameInsets(std::int32_t kind);
std::int32_t GetFrameInsetLeft(std::int32_t kind);
std::int32_t GetFrameInsetTop(std::int32_t kind);
std::int32_t GetFrameInsetRight(std::int32_t kind);
std::int32_t GetFrameInsetBottom(std::int32_t kind);
CRectL InsetByFrame(const CRectL& rect, std::int32_t kind);
void InsetByFrame(CRectL& rect, std::int32_t kind);
CRectL OutsetByFrame(const CRectL& rect, std::int32_t kind);
void OutsetByFrame(CRectL& rect, std::int32_t kind);

void DrawFrame(CSystemPort& port, const CRectL& rect, std::int32_t kind);

}  // namespace Tarvo
