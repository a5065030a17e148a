// A size bar that is never dragged to a new place: a drag of two pixels
// or more to the right (or down) collapses the snap side, two pixels or
// more back restores it, all within one drag.
#pragma once

#include "framework/windows/CSizeBar.h"

namespace kst {

class CustomSizeBar : public Tarvo::CSizeBar {
 public:
  using Tarvo::CSizeBar::CSizeBar;

  Tarvo::CSizeBarTracker* MakeTracker() override;
};

class CustomSizeBarTracker : public Tarvo::CSizeBarTracker {
 public:
  CustomSizeBarTracker(Tarvo::CSizeBar* bar, Tarvo::CView* leftPane, Tarvo::CView* rightPane, bool movesHorizontally);

  // Neither the bar nor the panes follow the mouse, and the window does
  // not resize live.
  bool OnBegin() override { return true; }
  bool OnContinue(bool moved, bool modifiersChanged) override;
  void OnFinish(bool) override {}

 private:
  Tarvo::CSizeBar* fSnapBar;
  bool fAlongX;
};

}  // namespace kst
