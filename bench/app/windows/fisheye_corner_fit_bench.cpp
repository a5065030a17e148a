// The cost of straightening a fisheye photograph's corners on the chart,
// per corner of an image: the grey and channel lists alone, and with the
// colours' lists of a raw photograph, whose ideal chart is filled from the
// mosaic's samples after each lens blur tried. The second less the first
// is what the colours' scales cost a corner.

#include <benchmark/benchmark.h>

#include <utility>

#include "bench/XmpToolkit.h"
#include "app/windows/FisheyeCornerFit.h"
#include "tests/app/windows/fisheye_fitted_set.h"
#include "xmp/XMP.hpp"

namespace fisheye_corner_fit_bench {

namespace {

// Five views of a bent fisheye's boards out to some 270 px off the axis of
// an 800 x 600 frame, in linear light and a lens blur of half a pixel, as
// an RGGB mosaic's planes filled as a raw reader fills them.
const fisheye_sets::FittedSet& Set() {
  static const fisheye_sets::FittedSet fitted = [] {
    chart_render::HoldOutSet set = fisheye_sets::EdgeColourSet();
    set.camera.output = chart_render::Params::Output::kLinear8;
    set.camera.optical_blur = 0.5;
    set.camera.channel_scale = {1.0008, 1.0, 0.9993};
    return fisheye_sets::FittedSet(std::move(set), true);
  }();
  return fitted;
}

// Arg 0: the grey and channel lists alone; 1: with the mosaic colours'.
void BM_FisheyeCornerFit(benchmark::State& state) {
  const fisheye_sets::FittedSet& fitted = Set();
  bool mosaic = fitted.ok;
  for (size_t i = 0; mosaic && i < fitted.Run().images.size(); ++i) mosaic = fitted.Run().images[i].mosaicChannels;
  if (!mosaic) {
    state.SkipWithError("the mosaic set was not found and fitted as a raw photograph's");
    return;
  }
  const bool colours = state.range(0) != 0;
  const FisheyeCameraCalibration first = fitted.Run();
  size_t corners = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FisheyeCameraCalibration run = first;
    state.ResumeTiming();
    for (size_t i = 0; i < run.images.size(); ++i) {
      const kst::FisheyeCornerRefit refit = kst::RefitFisheyeCorners(run, i, fitted.Photograph(i), true, 11, colours);
      benchmark::DoNotOptimize(refit.refined);
      corners += run.chart.corners.size();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(corners));
  state.SetLabel(colours ? "with the mosaic colours' lists" : "grey and channel lists");
}
BENCHMARK(BM_FisheyeCornerFit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace fisheye_corner_fit_bench

KESTRIN_BENCH_MAIN(kestrin_bench::WithXmpToolkit({}))
