// What the framework benchmarks share: a plain host window for panes and a
// step before the run that chooses the headless window layer, so no display
// is needed.
#pragma once

#include <cstdlib>

#include "framework/windows/CWindow.h"

namespace kestrin_bench {

class HeadlessHostWindow : public Tarvo::CWindow {
 public:
  explicit HeadlessHostWindow(const Tarvo::CRectL& frame) : CWindow(Describe(frame)) {}

 private:
  static Tarvo::CWindowDescription Describe(const Tarvo::CRectL& frame) {
    Tarvo::CWindowDescription d;
    d.kind = Tarvo::kWin_PlainToolPopup;
    d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, frame);
    return d;
  }
};

// The framework benchmarks' step before the run (BenchMain.h): the headless
// window layer, unless the caller chose one.
inline int Headless(int&, char**) {
  setenv("KESTRIN_HEADLESS", "1", 0);
  return -1;
}

}  // namespace kestrin_bench
