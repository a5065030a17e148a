#pragma once

// The mouse trackers of the preview's tools: the ruler's rubber line, the
// zoom rectangle and the hand's pan. Each lives for one press.

#include "framework/windows/CPanner.h"
#include "framework/windows/CTracker.h"
#include "framework/windows/CZoomTracker.h"

namespace kst {

// Whether p lies in r, its right and bottom edges included (a drag that
// ends on the image's last edge still counts as on it); never in an empty r.
inline bool OnImageRect(const Tarvo::CRectL& r, const Tarvo::CPointL& p) {
  return !r.IsEmpty() && r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

class ImagePreview;

class MeasureRuler : public Tarvo::CTracker {
 public:
  // Further than this in x or y, a drag is a measurement.
  static constexpr int32_t kThreshold = 4;

  explicit MeasureRuler(ImagePreview* preview);

  Tarvo::CPointL GetStart() const { return fStartPoint; }
  Tarvo::CPointL GetEnd() const { return fEnd; }
  bool HasMoved() const { return fMoved; }
  // Where the segment start→end first leaves the rectangle (edges tried
  // top, bottom, left, right); false when it crosses none.
  static bool ClipToRect(const Tarvo::CRectL& rect, const Tarvo::CPointL& start, const Tarvo::CPointL& end,
                         Tarvo::CPointL& point);
  // The line's next end for a pointer at `p`: p inside the visible image,
  // else where the line to it crosses the image's edge; false when none.
  bool Candidate(const Tarvo::CPointL& p, Tarvo::CPointL& out) const;

  bool OnBegin() override;
  bool OnContinue(bool moved, bool modifiersChanged) override;
  void OnShiftPoints(std::int32_t dx, std::int32_t dy) override;
  void OnFinish(bool aborted) override;

 private:
  void Feedback();
  void InvertLine(const Tarvo::CPointL& a, const Tarvo::CPointL& b);

  ImagePreview* fPreview;
  Tarvo::CPointL fStartPoint{0, 0}, fEnd{0, 0}, fLast{0, 0};
  bool fMoved = false;
};

class ZoomTracker : public Tarvo::CZoomTracker {
 public:
  explicit ZoomTracker(Tarvo::CView* view) : CZoomTracker(view, 0) {}
  // The press and the pointer's box, one pixel wider and higher, within
  // the preview's visible image.
  Tarvo::CRectL ComputeRect() const;
  static Tarvo::CRectL RectOf(const Tarvo::CPointL& press, const Tarvo::CPointL& pointer, const Tarvo::CRectL& within);
};

class PreviewPanner : public Tarvo::CPanner {
 public:
  explicit PreviewPanner(Tarvo::CView* view) : CPanner(view, kPan_Horizontal | kPan_Vertical) {}
};

}  // namespace kst
