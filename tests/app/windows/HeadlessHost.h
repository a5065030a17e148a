// Test support: a document window to hold panes in, executing while it
// lives (on the headless backend unless a display is asked for).
#pragma once

#include "framework/windows/CWindow.h"

namespace kestrin_test {

class HeadlessHost : public Tarvo::CWindow {
 public:
  explicit HeadlessHost(const Tarvo::CRectL& frame) : CWindow(Describe(frame)) { BeginExecution(); }
  ~HeadlessHost() override { EndExecution(); }

 private:
  static Tarvo::CWindowDescription Describe(const Tarvo::CRectL& frame) {
    Tarvo::CWindowDescription d;
    d.kind = Tarvo::kWin_Document;
    d.features = Tarvo::kWin_CanTarget;
    d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, frame);
    return d;
  }
};

}  // namespace kestrin_test
