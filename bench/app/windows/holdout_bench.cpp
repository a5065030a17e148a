// The hold-out-like rendered sets through the calibration with default
// settings, beside OpenCV's calibration of the same images on its own
// corners: per set one line of errors (focal, principal point, distortion
// field over the chart-covered pixels and over the frame, channel scales)
// and the time of the whole run. The vignetting fit's share of a run over the
// sample photographs is measured by sample_charts_bench.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "bench/XmpToolkit.h"
#include "tests/app/windows/holdout_run.h"
#include "xmp/XMP.hpp"

namespace holdout_bench {

namespace {

void BM_HoldOutSet(benchmark::State& state) {
  const chart_render::HoldOutSet set = chart_render::holdout_sets()[static_cast<size_t>(state.range(0))];
  const auto dir = std::filesystem::temp_directory_path() / ("kestrin-holdout-" + set.name);
  holdout::Outcome o;
  for (auto _ : state) o = holdout::Run(set, dir);
  std::filesystem::remove_all(dir);
  state.SetLabel(set.name);
  const chart_render::Params& c = set.camera;
  state.counters["field_chart_px"] = o.field.chart;
  state.counters["opencv_field_chart_px"] = o.reference.field.chart;
  state.counters["field_frame_px"] = o.field.frame;
  state.counters["opencv_field_frame_px"] = o.reference.field.frame;
  std::printf(
      "%-32s ours: model %s, focal %+.4f %%, centre %.3f px, field chart %.4f px, frame %.4f px, scales %+.1e "
      "%+.1e | OpenCV (%d boards): focal %+.4f %%, centre %.3f px, field chart %.4f px, frame %.4f px\n",
      set.name.c_str(), o.result.model.c_str(), 100 * (o.focal / c.focal - 1),
      std::hypot(o.cx - o.trueCx, o.cy - o.trueCy), o.field.chart, o.field.frame, o.red - c.channel_scale[2],
      o.blue - c.channel_scale[0], o.reference.found, 100 * (o.reference.focal / c.focal - 1),
      std::hypot(o.reference.cx - o.trueCx, o.reference.cy - o.trueCy), o.reference.field.chart,
      o.reference.field.frame);
}
BENCHMARK(BM_HoldOutSet)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace holdout_bench

KESTRIN_BENCH_MAIN(kestrin_bench::WithXmpToolkit({}))
