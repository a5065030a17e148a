// The hold-out-like rendered sets through the calibration with default
// settings, beside OpenCV's calibration of the same images on its own
// corners: per set one line of errors (focal, principal point, distortion
// field over the chart-covered pixels and over the frame, channel scales)
// and the time of the whole run. Then the vignetting fit's share of a run
// over the sample photographs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "tests/app/windows/holdout_run.h"
#include "xmp/XMP.hpp"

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

// The sample chart photographs with a new group's settings, on one thread
// and on all: the share of the run the vignetting fit takes (sampling and
// the robust solves), which should stay within a tenth.
void BM_SampleChartsVignetting(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  for (const auto& entry : fs::directory_iterator(fs::path(KESTRIN_TEST_DATA) / "charts"))
    if (entry.path().extension() == ".jpg") paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  kst::ChartCalibrationResult result;
  double runMs = 0;
  for (auto _ : state) {
    kst::ChartCalibrationOptions options;  // a new group's settings
    options.setting.NumberInRow = 10;
    options.setting.NumberInColumn = 7;
    options.setting.PhysicalDimension = 72;
    options.threads = static_cast<int>(state.range(0));
    kst::ChartCalibration calibration(options);
    const auto start = std::chrono::steady_clock::now();
    result = calibration.Run(paths.size(), [&](size_t i, cv::Mat& image) -> int32_t {
      image = cv::imread(paths[i], cv::IMREAD_COLOR);
      return image.empty() ? 7 : 0;
    });
    runMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["images"] = double(paths.size());
  state.counters["run_ms"] = runMs;
  state.counters["fit_ms"] = result.fitMs;
  state.counters["vignette_ms"] = result.vignetteMs;
  state.counters["vignette_share_pct"] = runMs > 0 ? 100 * result.vignetteMs / runMs : 0;
  state.SetLabel(result.vignetteStatus.empty() ? "vignette fitted" : result.vignetteStatus);
}
BENCHMARK(BM_SampleChartsVignetting)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SXMPMeta::Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SXMPMeta::Terminate();
  return 0;
}
