/*
 * Stores a progress value, works out which part of the pane a change affects, and paints either a
 * two-part bar or a stripe pattern. SetFraction, Reset and Complete all go through SetValue, which
 * normalizes the number and calls RedrawValue when something visible changed. Drawing splits the
 * damaged region at the bar region, leaving what lies outside it to DrawBehind.
 */
#include "framework/controls/CProgressBar.h"

#include <cmath>

#include "framework/controls/CScrollBar.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CSystemPort.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CLayoutItem.h"

namespace Tarvo {

namespace {
constexpr double kStripeStep = 0.05;  // seconds between stripe steps, at least
}  // namespace

CProgressBar::CProgressBar(CView* super, const CLayoutItem& item)
    : CPane(super, item), fAutoHide(item.GetBool("progress_auto_hide", false)), fLastStep(CTimeStamp::Now()) {}

CProgressBar::CProgressBar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                           bool autoHide)
    : CPane(super, frame, options, binding, id), fAutoHide(autoHide), fLastStep(CTimeStamp::Now()) {}

void CProgressBar::SetValue(double value, bool now) {
  const double old = fValue;
  // A fraction of nothing (0 / 0) must not become a width: it is unknown.
  const double fresh = std::isnan(value) ? -1.0 : std::min(value, 1.0);
  bool stepped = false;
  // The stripes move only from one negative value to another, so the call that enters the
  // indeterminate state shows the current phase. Calls that come too soon leave fLastStep alone,
  // otherwise frequent callers would keep putting the step off.
  if (old < 0.0 && fresh < 0.0) {
    const CTimeStamp t = CTimeStamp::Now();
    if (t.GetSeconds() > fLastStep.GetSeconds() + kStripeStep) {
      fLastStep = t;
      ++fPhase;
      stepped = true;
    }
  }
  fValue = fresh;
  if (fresh != old || stepped) RedrawValue(old, fresh, now);
}

void CProgressBar::RedrawValue(double oldValue, double newValue, bool now) {
  // Reaching or leaving 1 makes the whole bar vanish or appear, so the full pane is redrawn
  // instead of the bar region.
  if (fAutoHide && (oldValue >= 1.0 || newValue >= 1.0)) {
    DrawAllNow(now);
    return;
  }
  CRegion bar;
  GetBarRegion(bar);
  DrawRegionNow(bar, now);
}

void CProgressBar::GetBarRegion(CRegion& region) const { region.SetRect(GetBounds()); }

void CProgressBar::SetFraction(double done, double total, bool now) {
  // The test keeps 0 / 0 from reaching SetValue as not-a-number, which would show an empty job as
  // indeterminate.
  SetValue(total == 0.0 ? 1.0 : done / total, now);
}

std::uint8_t CProgressBar::StripeRow(std::int32_t row, std::uint32_t phase) {
  const std::uint32_t shift = (static_cast<std::uint32_t>(row) + phase) % 8;
  const std::uint32_t bits = 0x87;
  // With shift 1, 0x87 >> 1 is 0x43 and 0x87 << 7 ends in 0x80, together 0xC3. With shift 0 the
  // left part lies wholly above the low byte and is masked off.
  return static_cast<std::uint8_t>(((bits >> shift) | (bits << (8 - shift))) & 0xFF);
}

void CProgressBar::DrawContents(const CViewRegion& region) {
  if (fAutoHide && fValue >= 1.0) {
    DrawBehind(region);
    return;
  }
  CRegion bar;
  GetBarRegion(bar);
  CRegion inside, outside;
  CRegion::Intersect(region.GetRegion(), bar, inside);
  CRegion::Subtract(region.GetRegion(), bar, outside);
  if (outside.IsNotEmpty()) DrawBehind(CViewRegion(region, outside));
  if (inside.IsNotEmpty()) DrawBar(CViewRegion(region, inside));
}

void CProgressBar::DrawBar(const CViewRegion&) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const CRectL r = GetBounds();
  if (fValue < 0.0) {
    // Packs the eight rows into two words with the first row in the highest byte: row 0 is shifted
    // by 24 bits, row 3 by 0, and row 4 starts the second word.
    std::uint32_t words[2] = {0, 0};
    for (std::int32_t k = 0; k < 8; ++k)
      words[k / 4] |= static_cast<std::uint32_t>(StripeRow(k, fPhase)) << (8 * (3 - k % 4));
    port->FillRect(r, CFillTool(CPattern(words[0], words[1]), *tools->GetSelectionColor(), CColor(255, 255, 255), 0));
    return;
  }
  // Both parts share this edge, so they neither overlap nor leave a gap. A width of 200 at 0.25
  // splits after 50 pixels.
  const std::int32_t split = RoundToInt32((r.right - r.left) * fValue);
  const CRectL done(r.left, r.top, r.left + split, r.bottom);
  const CRectL rest(r.left + split, r.top, r.right, r.bottom);
  if (!done.IsEmpty()) port->FillRect(done, *tools->GetSelectionFill());
  if (!rest.IsEmpty()) port->FillRect(rest, *tools->GetWindowFill());
}

CPane* CPaneBuilder<CProgressBar>::Create(CView* super, CLayoutContext& context) {
  return new CProgressBar(super, context.GetItem());
}

}  // namespace Tarvo
