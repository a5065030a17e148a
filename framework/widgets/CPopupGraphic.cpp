#include "framework/widgets/CPopupGraphic.h"

#include <algorithm>

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CSystemPort.h"

namespace Tarvo {

CPopupGraphic::CPopupGraphic(const CRectL& rect, std::int32_t kind, std::int32_t state)
    : fRect(rect), fKind(kind), fState(state) {}

void CPopupGraphic::Draw(CSystemPort& port) const {
  CDrawTools* tools = GetDrawTools(true);
  if (!tools || fRect.IsEmpty()) return;
  // The classic drop-down button: a raised face with the arrow on it.
  const bool pressed = fState == 1;
  port.FillRect(fRect, *tools->GetFaceFill());
  if (pressed)
    port.FillFrame(fRect, CRectL(1, 1, 1, 1), *tools->GetShadowFill());
  else
    port.DrawBevel(fRect, CRectL(1, 1, 1, 1), tools->GetHiliteFill(), tools->GetHiliteFill(),
                   tools->GetDarkShadowFill(), tools->GetDarkShadowFill(), true);
  if (fKind != 2) return;
  // Four rows: 7, 5, 3 and 1 pixels wide.
  const std::int32_t rows = 4;
  const std::int32_t shift = pressed ? 1 : 0;
  const std::int32_t cx = (fRect.left + fRect.right) / 2 + shift;
  const std::int32_t top = (fRect.top + fRect.bottom - rows) / 2 + shift;
  const auto arrow = [&](std::int32_t dx, std::int32_t dy, const CFillTool& ink) {
    for (std::int32_t i = 0; i < rows; ++i) {
      const std::int32_t reach = rows - 1 - i;
      port.FillRect(CRectL(cx - reach + dx, top + i + dy, cx + reach + 1 + dx, top + i + 1 + dy), ink);
    }
  };
  if (fState == 3) {
    arrow(1, 1, *tools->GetHiliteFill());
    arrow(0, 0, *tools->GetShadowFill());
  } else {
    arrow(0, 0, *tools->GetBlackFill());
  }
}

}  // namespace Tarvo
