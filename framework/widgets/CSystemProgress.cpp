/*
 * Draws a progress bar as an edge, a one-pixel ring and an inner bar, which is either split at the
 * current value or filled with an eight-row stripe pattern. GetBarRegion and DrawBar both take the
 * bar from BarRect, so the reported region and the painted area agree. The frame is drawn after
 * the base contents and is left out once an auto-hiding bar is complete.
 */
#include "framework/widgets/CSystemProgress.h"

#include <cmath>

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CButtonGraphic.h"

namespace Tarvo {

CSystemProgress::CSystemProgress(CView* super, const CLayoutItem& item) : CProgressBar(super, item) {}

CSystemProgress::CSystemProgress(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding,
                                 CObjID id, bool autoHide)
    : CProgressBar(super, frame, options, binding, id, autoHide) {}

std::uint8_t CSystemProgress::StripeRowOf(std::int32_t row, std::uint32_t phase) {
  // Rotates four set bits within a byte: row 0 in phase 0 shifts by 4 and gives 0xF0, row 1 gives
  // 0xE1, and row 1 in phase 1 gives 0xF0 again, one row lower. The added 8 keeps the sum from
  // going negative, as 4 + 0 - 7 would.
  const std::uint32_t shift = static_cast<std::uint32_t>(4 + row + 8 - static_cast<std::int32_t>(phase % 8)) % 8;
  const std::uint32_t bits = 0x0F;
  return static_cast<std::uint8_t>(((bits << shift) | (bits >> (8 - shift))) & 0xFF);
}

std::int32_t CSystemProgress::DoneWidth(std::int32_t width, double value) {
  return static_cast<std::int32_t>(std::lround(width * value));
}

// Leaves one pixel for the edge and one for the ring that DrawFrame paints, so a 100 by 14 pane
// has a 96 by 10 bar.
CRectL CSystemProgress::BarRect() const { return CButtonGraphic::Inset(GetBounds(), 2); }

void CSystemProgress::GetBarRegion(CRegion& region) const { region.SetRect(BarRect()); }

void CSystemProgress::DrawContents(const CViewRegion& region) {
  CProgressBar::DrawContents(region);
  if (!IsAutoHide() || GetValue() < 1.0) DrawFrame(region);
}

void CSystemProgress::DrawFrame(const CViewRegion&) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const CRectL f = GetBounds();
  CButtonGraphic::PaintEdges(*port, f, *tools->GetShadowFill(), *tools->GetHiliteFill(), false);
  CButtonGraphic::PaintRing(*port, CButtonGraphic::Inset(f, 1), *tools->GetFaceFill());
}

void CSystemProgress::DrawBar(const CViewRegion&) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const CRectL b = BarRect();
  if (b.IsEmpty()) return;
  if (IsIndeterminate()) {
    // The top row goes into the highest byte; phase 0 makes the first word 0xF0E1C387.
    std::uint32_t words[2] = {0, 0};
    for (std::int32_t k = 0; k < 8; ++k)
      words[k / 4] |= static_cast<std::uint32_t>(StripeRowOf(k, GetPhase())) << (8 * (3 - k % 4));
    port->FillRect(b, CFillTool(CPattern(words[0], words[1]), *tools->GetSelectionColor(), CColor(255, 255, 255), 0));
    return;
  }
  // For a bar 96 wide from x = 2, a value of 0.25 puts the split at 26, where the two fills meet
  // without overlapping.
  const std::int32_t split = b.left + DoneWidth(b.right - b.left, GetValue());
  if (split > b.left) port->FillRect(CRectL{b.left, b.top, split, b.bottom}, *tools->GetSelectionFill());
  if (split < b.right) port->FillRect(CRectL{split, b.top, b.right, b.bottom}, *tools->GetFaceFill());
}

void CPaneBuilder<CSystemProgress>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // Filled in first, so the base sees these defaults instead of unset sizes.
  if (item.width == kLayoutUnset) item.width = 100;
  if (item.height == kLayoutUnset) item.height = 14;
  CPaneBuilder<CProgressBar>::AdjustSize(super, context);
}

}  // namespace Tarvo
