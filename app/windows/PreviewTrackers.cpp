/*
 * Turns mouse drags over the image preview into a measuring line and a zoom rectangle, both kept
 * within the visible part of the image. For the line, each pointer move becomes a candidate end
 * point, and Feedback takes the old line off and draws the new one by inverting it. Start, current
 * end and last drawn end share one coordinate space and shift together. The zoom rectangle keeps
 * no state and is worked out from press and pointer on request.
 */
#include "app/windows/PreviewTrackers.h"

#include <algorithm>
#include <cstdlib>

#include "app/windows/ImagePreview.h"
#include "framework/draw/CDrawTool.h"
#include "framework/draw/CPortState.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/draw/CSystemPort.h"

namespace kst {

namespace {

constexpr std::uint32_t kRulerDragCursor = 25029;

}  // namespace

MeasureRuler::MeasureRuler(ImagePreview* preview) : CTracker(preview, 0), fPreview(preview) {}

bool MeasureRuler::ClipToRect(const Tarvo::CRectL& rect, const Tarvo::CPointL& s, const Tarvo::CPointL& e,
                              Tarvo::CPointL& point) {
  // 64-bit values are needed because the formulas below multiply three coordinate differences,
  // which passes 32 bits at about 1300 pixels each.
  const int64_t edges[4][4] = {{rect.left, rect.top, rect.right, rect.top},
                               {rect.left, rect.bottom, rect.right, rect.bottom},
                               {rect.left, rect.top, rect.left, rect.bottom},
                               {rect.right, rect.top, rect.right, rect.bottom}};
  for (const auto& edge : edges) {
    const int64_t x1 = edge[0], y1 = edge[1], x2 = edge[2], y2 = edge[3];
    const int64_t a = x2 - x1, b = y2 - y1, c = int64_t(e.x) - s.x, d = int64_t(e.y) - s.y;
    const int64_t det = a * d - b * c;
    // Zero means the edge and the segment are parallel, or one has no length; skipping it also
    // avoids dividing by zero.
    if (det == 0) continue;
    const int64_t X = (a * c * (y1 - s.y) + a * d * s.x - b * c * x1) / det;
    const int64_t Y = (d * b * (x1 - s.x) + b * c * s.y - a * d * y1) / (b * c - a * d);
    // A positive product puts the crossing outside the segment or the edge. With a rectangle of
    // 0,0,100,100, a start at (50,50) and an end at (150,70), top gives X = -200, bottom 300 and
    // left 0, all refused; right gives (100,60). A crossing at the start itself is skipped, so a
    // drag begun on an edge can still find the far one.
    if ((X - s.x) * (X - e.x) > 0 || (X - x1) * (X - x2) > 0 || (Y - s.y) * (Y - e.y) > 0 || (Y - y1) * (Y - y2) > 0 ||
        (X == s.x && Y == s.y))
      continue;
    point = Tarvo::CPointL{int32_t(X), int32_t(Y)};
    return true;
  }
  return false;
}

bool MeasureRuler::Candidate(const Tarvo::CPointL& p, Tarvo::CPointL& out) const {
  const Tarvo::CRectL visible = fPreview->GetVisibleImageRect();
  if (OnImageRect(visible, p)) {
    out = p;
    return true;
  }
  return ClipToRect(visible, fStartPoint, p, out);
}

bool MeasureRuler::OnBegin() {
  fStartPoint = fEnd = fLast = fStart.position;
  return true;
}

bool MeasureRuler::OnContinue(bool, bool) {
  Tarvo::CPointL candidate;
  if (!Candidate(fCurrent.position, candidate) || candidate == fEnd) return true;
  fEnd = candidate;
  Feedback();
  return true;
}

void MeasureRuler::InvertLine(const Tarvo::CPointL& a, const Tarvo::CPointL& b) {
  Tarvo::CSystemPort* port = GetTrackPort();
  if (!port) return;
  Tarvo::CPortState state(*port);
  port->SetOrigin(fSavedOrigin);
  port->SetClip(fViewArea);
  port->DrawLine(a, b, Tarvo::CDrawTool(Tarvo::CColor(0x000000u), 1, 1, 2));
}

void MeasureRuler::Feedback() {
  // The threshold matters only until fMoved is set; after that the line follows the pointer even
  // back near the start.
  if (std::abs(fStartPoint.x - fEnd.x) > kThreshold || std::abs(fStartPoint.y - fEnd.y) > kThreshold) {
    try {
      Tarvo::GetSystemCursor(kRulerDragCursor).Set();
    } catch (...) {
      Tarvo::GetArrowCursor().Set();
    }
    if (!fMoved) {
      // The old line goes only once the new one is a real drag.
      fPreview->ClearRulerLine();
      fMoved = true;
      fPreview->DrawSelfNow();
    }
  }
  if (!fMoved) return;
  // fLast equal to the start means no line is on screen, so there is nothing to invert away.
  if (fLast != fStartPoint) InvertLine(fStartPoint, fLast);
  InvertLine(fStartPoint, fEnd);
  fLast = fEnd;
}

void MeasureRuler::OnShiftPoints(std::int32_t dx, std::int32_t dy) {
  fStartPoint.x += dx, fStartPoint.y += dy;
  fEnd.x += dx, fEnd.y += dy;
  fLast.x += dx, fLast.y += dy;
}

void MeasureRuler::OnFinish(bool) {
  // The rubber line goes; the measured line is drawn with the next draw.
  if (fMoved && fLast != fStartPoint) InvertLine(fStartPoint, fLast);
  fLast = fStartPoint;
}

Tarvo::CRectL ZoomTracker::RectOf(const Tarvo::CPointL& press, const Tarvo::CPointL& pointer,
                                  const Tarvo::CRectL& within) {
  // The added 1 takes in the far pixel: press (10,10) and pointer (5,20) give 5,10,11,21.
  Tarvo::CRectL r(std::min(press.x, pointer.x), std::min(press.y, pointer.y), std::max(press.x, pointer.x) + 1,
                  std::max(press.y, pointer.y) + 1);
  r = Tarvo::CRectL(std::max(r.left, within.left), std::max(r.top, within.top), std::min(r.right, within.right),
                    std::min(r.bottom, within.bottom));
  if (r.IsEmpty()) r = Tarvo::CRectL(0, 0, 0, 0);
  return r;
}

Tarvo::CRectL ZoomTracker::ComputeRect() const {
  const Tarvo::CPointL press = GetStart().position, pointer = GetCurrentState().position;
  if (auto* preview = dynamic_cast<ImagePreview*>(GetView()))
    return RectOf(press, pointer, preview->GetVisibleImageRect());
  return RectOf(press, pointer, Tarvo::CRectL(INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2));
}

}  // namespace kst
