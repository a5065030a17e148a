/*
 * Keeps two rectangles through a drag: the result the caller reads and the one shown on screen.
 * Each pointer step rebuilds both from the start and current points and redraws the view under the
 * old and new frames, while idle time advances the stripe phase and draws the frame again.
 * Finishing clears only the shown one, so the result outlives the drag.
 */
#include "framework/windows/CZoomTracker.h"

#include <algorithm>

#include "framework/draw/CFillTool.h"
#include "framework/draw/CPortState.h"
#include "framework/draw/CSystemPort.h"

namespace Tarvo {

namespace {

constexpr double kPhaseSeconds = 0.05;
constexpr std::uint8_t kStripeRows[8] = {0x87, 0xC3, 0xE1, 0xF0, 0x78, 0x3C, 0x1E, 0x0F};

CRectL Clipped(const CRectL& r, const CRectL& clip) {
  CRectL out{std::max(r.left, clip.left), std::max(r.top, clip.top), std::min(r.right, clip.right),
             std::min(r.bottom, clip.bottom)};
  // Rectangles that don't meet would come out with crossed edges, so they become one plain empty
  // value.
  if (out.IsEmpty()) out = CRectL{0, 0, 0, 0};
  return out;
}

}  // namespace

CZoomTracker::CZoomTracker(CView* view, std::uint32_t options) : CZoomTracker(view, options, CPointL{0, 0}) {}

CZoomTracker::CZoomTracker(CView* view, std::uint32_t options, const CPointL& autoScrollStep)
    : CTracker(view, options, autoScrollStep), fLastStep(CTimeStamp::Now()) {}

CPattern CZoomTracker::StripePattern(std::int32_t phase) {
  const std::int32_t k = phase & 7;
  std::uint32_t words[2] = {0, 0};
  // Rows are packed four to a word, first row in the high byte: at phase 3, table row 3 leads the
  // first word and row 2 ends the second.
  for (int row = 0; row < 8; ++row) words[row / 4] |= std::uint32_t(kStripeRows[(k + row) & 7]) << (8 * (3 - row % 4));
  return CPattern(words[0], words[1]);
}

void CZoomTracker::DrawZoomRect(const CRectL& rect, const CRegion& clipRegion) {
  CSystemPort* port = GetTrackPort();
  if (!port) return;
  CRectL clip = clipRegion.GetBounds();
  // A side cut by the clip becomes a false frame edge; the margin puts it outside the region's
  // bounds.
  clip.left -= 2, clip.top -= 2, clip.right += 2, clip.bottom += 2;
  const CRectL r = Clipped(rect, clip);
  if (r.IsEmpty()) return;
  port->FillFrame(r, CRectL{1, 1, 1, 1}, CFillTool(StripePattern(fPhase), 0));
}

void CZoomTracker::OnShiftPoints(std::int32_t dx, std::int32_t dy) {
  fZoomRect.Offset(dx, dy);
  fDrawnRect.Offset(dx, dy);
}

void CZoomTracker::DrawTree(const CViewRegion& region) {
  if (!fView) return;
  if (CSystemPort* port = GetTrackPort()) {
    {
      CPortState state(*port);
      fView->DrawTree(region);
    }
    DrawZoomRect(fDrawnRect, region.GetRegion());
  }
}

bool CZoomTracker::OnBegin() {
  const CPointL p = fStart.position;
  fZoomRect = CRectL{p.x, p.y, p.x, p.y};
  fDrawnRect = fZoomRect;
  return true;
}

void CZoomTracker::RedrawArea(const CRegion& area) {
  CSystemPort* port = GetTrackPort();
  if (!port || !fView) return;
  CRegion r(area);
  region_intersect_in_place(r, CRegion(fViewArea.GetBounds()));
  region_intersect_in_place(r, fViewArea);
  if (r.IsEmpty()) return;
  CPortState state(*port);
  port->SetOrigin(fSavedOrigin);
  port->SetClip(r);
  fView->Draw(CViewRegion(fView, r));
}

bool CZoomTracker::OnContinue(bool, bool) {
  const CRectL old = fDrawnRect;
  const CPointL s = fStart.position, c = fCurrent.position;
  // The added 1 takes in the pointer's own pixel: a drag from (10, 20) to (4, 25) gives 4, 20, 11,
  // 26.
  fZoomRect = CRectL{std::min(s.x, c.x), std::min(s.y, c.y), std::max(s.x, c.x) + 1, std::max(s.y, c.y) + 1};
  fDrawnRect = fZoomRect;
  if (fDrawnRect == old) return true;
  CRegion area(old);
  area.UnionWith(CRegion(fDrawnRect));
  RedrawArea(area);
  return true;
}

bool CZoomTracker::OnIdle(const CTimeStamp& time) {
  if ((time - fLastStep).GetSeconds() < kPhaseSeconds) return true;
  fPhase = (fPhase + 1) & 7;
  // Restarts from the current time, so a late call moves one phase and doesn't catch up.
  fLastStep = time;
  if (CSystemPort* port = GetTrackPort()) {
    CPortState state(*port);
    port->SetOrigin(fSavedOrigin);
    port->SetClip(fViewArea);
    DrawZoomRect(fDrawnRect, fViewArea);
  }
  return true;
}

void CZoomTracker::OnFinish(bool) {
  const CRectL old = fDrawnRect;
  // Emptied before the redraw, so a DrawTree from here on finds no frame to draw.
  fDrawnRect = CRectL{0, 0, 0, 0};
  if (!old.IsEmpty()) RedrawArea(CRegion(old));
}

}  // namespace Tarvo
