// A tracker that resizes a window while the button is held: the window's
// bottom-right corner follows the pointer, never making the window smaller
// than its minimum.
#pragma once

#include "framework/windows/CTracker.h"

namespace Tarvo {

class CWindow;

class CLiveResizer : public CTracker {
 public:
  explicit CLiveResizer(CWindow& window);

  bool OnBegin() override;
  bool OnContinue(bool moved, bool modifiersChanged) override;

  // The window's size for a pointer moved by (dx, dy) from the press.
  CPointL SizeFor(std::int32_t dx, std::int32_t dy) const;

 private:
  CWindow& fWindow;
  CPointL fStartSize{0, 0};
  CPointL fMinimum{1, 1};
  CPointL fLastSize{0, 0};
};

// Makes size boxes resize their windows with a CLiveResizer.
void InstallLiveResizer();

}  // namespace Tarvo
