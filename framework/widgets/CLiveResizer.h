// The tracker that resizes a window continuously while its size box is
// dragged: the content grows by the pointer's offset from the press, kept
// within the window's limits. Shift constrains the drag to one dimension
// (with Alt the width, with Control the height, else the one the pointer
// moved further along; the height on an exact diagonal). The pointer is
// pinned into the primary monitor's work area while it is over that
// monitor.
#pragma once

#include "framework/core/messaging/CKeyModifiers.h"
#include "framework/windows/CTracker.h"

namespace Tarvo {

class CWindow;

class CLiveResizer : public CTracker {
 public:
  explicit CLiveResizer(CWindow& window);

  bool OnBegin() override;
  bool OnContinue(bool moved, bool modifiersChanged) override;
  void OnFinish(bool aborted) override;

  // The window's size for a pointer moved by (dx, dy) from the press.
  CPointL SizeFor(std::int32_t dx, std::int32_t dy) const;
  // The offset that counts under the modifiers held.
  static CPointL ConstrainOffset(std::int32_t dx, std::int32_t dy, const CKeyModifiers& modifiers);
  const CPointL& GetCurrentSize() const { return fCurrentSize; }

 private:
  CWindow& fWindow;
  CPointL fStartSize{0, 0};
  CPointL fCurrentSize{0, 0};
  CPointL fMinimum{1, 1};
  CPointL fMaximum{32767, 32767};
  CRectL fMonitor{0, 0, 0, 0};
  CRectL fWorkArea{0, 0, 0, 0};
};

// Makes size boxes resize their windows with a CLiveResizer.
void InstallLiveResizer();

}  // namespace Tarvo
