// What the framework benchmarks share: a plain host window for panes and a
// main that runs on the headless window layer, so no display is needed.
#pragma once

#include <benchmark/benchmark.h>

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

inline int RunHeadlessBenchmarks(int argc, char** argv) {
  setenv("KESTRIN_HEADLESS", "1", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kestrin_bench
