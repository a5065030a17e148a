// Drags the contents of a scrolling view so that they follow the pointer
// (the hand tool, space-drag). Option 1 pans horizontally, 2 vertically;
// keys (4), buttons (8) and idle (16) are passed to the tracker.
#pragma once

#include <cstdint>

#include "framework/windows/CTracker.h"

namespace Tarvo {

class CPanner : public CTracker {
 public:
  enum : std::uint32_t { kPan_Horizontal = 1, kPan_Vertical = 2 };

  CPanner(CView* view, std::uint32_t options);

  // Asked after every pan step; false stops tracking.
  virtual bool OnPan() { return true; }

  bool TrackMove(const CInputState& state) override;
  void Track(const CInputSample& sample) override;

  std::uint32_t GetPanFlags() const { return fPanFlags; }
  const CPointL& GetStartScroll() const { return fStartScroll; }
  const CPointL& GetLastScroll() const { return fLastScroll; }
  const CPointL& GetTargetScroll() const { return fTargetScroll; }

 private:
  std::uint32_t fPanFlags = 0;
  CPointL fPortOrigin{0, 0};
  CPointL fStartScroll{0, 0};
  CPointL fLastScroll{0, 0};
  CPointL fTargetScroll{0, 0};
  // Screen → view offset when tracking began: moves are measured in the
  // coordinates the press had, however far the view has scrolled since.
  CPointL fStartScreenOffset{0, 0};
};

}  // namespace Tarvo
