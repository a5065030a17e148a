#include "framework/widgets/CPopupGraphic.h"

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CStateImage.h"
#include "framework/draw/CSystemPort.h"

namespace Tarvo {

CPopupGraphic::CPopupGraphic(const CRectL& rect, std::int32_t direction, std::int32_t state)
    : fRect(rect), fDirection(direction), fState(state) {}

const char* CPopupGraphic::GetArrowName() const {
  switch (fDirection) {
    case kPopupDirection_Up: return "PopupUpArrowSm.png";
    case kPopupDirection_Right: return "PopupRtArrowSm.png";
    case kPopupDirection_Left: return "PopupLfArrowSm.png";
    default: return "PopupDnArrowSm.png";
  }
}

CPointL CPopupGraphic::GetArrowCentre() const {
  CPointL c{fRect.left + (fRect.right - fRect.left - 1) / 2, fRect.top + (fRect.bottom - fRect.top - 1) / 2};
  if (fDirection == kPopupDirection_Right) ++c.x;
  if (fState == 1) ++c.x, ++c.y;
  return c;
}

void CPopupGraphic::Draw(CSystemPort& port) const {
  CDrawTools* tools = GetDrawTools(true);
  if (!tools || fRect.IsEmpty()) return;
  const CFillTool* ring = tools->GetBlackFill();
  const CFillTool* topLeft = tools->GetHiliteFill();
  const CFillTool* bottomRight = tools->GetShadowFill();
  if (fState == 1) topLeft = tools->GetShadowFill();
  if (fState >= 3 && fState <= 5) {
    ring = tools->GetShadowFill();
    topLeft = bottomRight = tools->GetFaceFill();
  }
  port.FillFrame(fRect, CRectL(1, 1, 1, 1), *ring);
  const CRectL bevel{fRect.left + 1, fRect.top + 1, fRect.right - 1, fRect.bottom - 1};
  if (!bevel.IsEmpty()) {
    // Right and bottom first: the top-left edges are drawn last, over the corners.
    port.FillRect(CRectL{bevel.right - 1, bevel.top, bevel.right, bevel.bottom}, *bottomRight);
    port.FillRect(CRectL{bevel.left, bevel.bottom - 1, bevel.right, bevel.bottom}, *bottomRight);
    port.FillRect(CRectL{bevel.left, bevel.top, bevel.left + 1, bevel.bottom}, *topLeft);
    port.FillRect(CRectL{bevel.left, bevel.top, bevel.right, bevel.top + 1}, *topLeft);
    const CRectL face{bevel.left + 1, bevel.top + 1, bevel.right - 1, bevel.bottom - 1};
    if (!face.IsEmpty()) port.FillRect(face, *tools->GetFaceFill());
  }
  port.DrawPicture(CStateImage(GetArrowName()).GetFirstImage(), GetArrowCentre(), 0.5, 0.5, nullptr);
}

void CPopupGraphic::DrawArrowField(CSystemPort& port, const CRectL& bounds, const CRectL& interior, const CRectL& arrow,
                                   bool lit, bool pressed) {
  CDrawTools& tools = *GetDrawTools(true);
  const CRectL ring(bounds.left + 1, bounds.top + 1, bounds.right - 1, bounds.bottom - 1);
  if (lit) {
    port.FillRect(interior, *tools.GetWindowFill());
    CPopupGraphic(arrow, kPopupDirection_Right, pressed ? 1 : 0).Draw(port);
    port.DrawBevel(bounds, CRectL(1, 1, 1, 1), tools.GetShadowFill(), tools.GetShadowFill(), tools.GetHiliteFill(),
                   tools.GetHiliteFill(), false);
    port.FillFrame(ring, CRectL(1, 1, 1, 1), *tools.GetBlackFill());
  } else {
    port.FillRect(interior, *tools.GetFaceFill());
    CPopupGraphic(arrow, kPopupDirection_Right, 3).Draw(port);
    port.FillFrame(bounds, CRectL(1, 1, 1, 1), *tools.GetFaceFill());
    port.FillFrame(ring, CRectL(1, 1, 1, 1), *tools.GetShadowFill());
  }
}

}  // namespace Tarvo
