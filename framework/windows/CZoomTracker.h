// Drags a zoom rectangle with marching-stripe feedback. It does not zoom:
// whoever ran it reads GetZoomRect once Track returns.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CTimeStamp.h"
#include "framework/draw/CColor.h"
#include "framework/windows/CTracker.h"

namespace Tarvo {

class CZoomTracker : public CTracker {
 public:
  CZoomTracker(CView* view, std::uint32_t options);
  CZoomTracker(CView* view, std::uint32_t options, const CPointL& autoScrollStep);

  virtual CRectL GetZoomRect() const { return fZoomRect; }
  // Frames `rect` with the stripes of the current phase, clipped to the
  // region's bounding box grown by 2.
  virtual void DrawZoomRect(const CRectL& rect, const CRegion& clipRegion);

  void OnShiftPoints(std::int32_t dx, std::int32_t dy) override;
  void DrawTree(const CViewRegion& region) override;
  bool OnBegin() override;
  bool OnContinue(bool moved, bool modifiersChanged) override;
  bool OnIdle(const CTimeStamp& time) override;
  void OnFinish(bool aborted) override;

  const CRectL& GetDrawnRect() const { return fDrawnRect; }
  std::int32_t GetPhase() const { return fPhase; }

  // The eight rows of the stripe pattern at a phase (taken modulo 8).
  static CPattern StripePattern(std::int32_t phase);

 private:
  // Redraws the view over `area` (local), clipped to the view area.
  void RedrawArea(const CRegion& area);

  CRectL fZoomRect;
  CRectL fDrawnRect;
  CTimeStamp fLastStep;
  std::int32_t fPhase = 0;
};

}  // namespace Tarvo
