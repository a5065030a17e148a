// Dragging a tab: the outline of the tab and its dock follows the mouse;
// docks of the same host show where the tab would go. A drop outside
// every dock tears the tab off when the host allows it. Nothing moves
// while the drag runs: the move is a tab event run later.
#pragma once

#include "framework/windows/CDrag.h"

namespace Tarvo {

class CTabPane;

class CTabDrag : public CDrag {
 public:
  // `grabOffset`: the press relative to the top-left of the dock's interior.
  CTabDrag(CTabPane* pane, const CPointL& grabOffset);

  CTabPane* GetPane() const { return fPane; }
  const CPointL& GetGrabOffset() const { return fGrabOffset; }

  // Over no dock: a tear-off, when the host allows one.
  void OnDropRefused() override;

 private:
  CTabPane* fPane;
  CPointL fGrabOffset;
};

}  // namespace Tarvo
