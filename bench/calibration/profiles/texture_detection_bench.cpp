// The grid detector on photographs without a chart that are hard on a
// search (fine textures over gradients, the raw fixtures' test frame, walls
// of tiles and bricks, strewn quadrangles, foliage) from 320 x 240 to 24 MP,
// against OpenCV's findChessboardCorners on the same images at 320 x 240 and
// 640 x 480 (where it takes up to 11 s on the raw frame gradient, far more
// above). Processor time on one thread (OpenCV's threads are set to one).
// The table at the end gives each scene's time at every size and the growth
// from the smallest size to the largest run against the growth of the
// pixels: at most 1 means the time grows no faster than the pixels. Below
// it, each scene's time at 24 MP over a chart photograph's of that size,
// found and each colour refined as the calibration command does (goal: at
// most 2, a photograph of the wrong thing in a set costing about what one
// of the chart costs): a detector's first run over the chart's first, where
// both meet their planes and stores fresh, and its later runs over the
// chart's later ones, as a set's later photographs meet them. Each run's
// "faults" counter gives the pages it faulted in.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchMain.h"
#include "bench/app/windows/ChartViews.h"
#include "calibration/profiles/cvcalibinit2/grid_detector.h"
#include "tools/chart_render/TexturedScenes.h"

namespace texture_detection_bench {

namespace {

struct Size {
  int width, height;
  const char* name;
};
constexpr Size kSizes[] = {{320, 240, "320x240"},
                           {640, 480, "640x480"},
                           {1280, 960, "1280x960"},
                           {2560, 1920, "2560x1920"},
                           {6000, 4000, "24MP"}};

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Pages the process has faulted in so far: a cold detection's fresh planes
// and stores cost it as much as some of its passes.
double minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_minflt);
}

struct DetectorDeleter {
  void operator()(grid_detector* d) const { grid_detector_destroy(d); }
};

// Seconds a detection, keyed by side, scene and size.
std::map<std::string, std::map<std::string, std::map<std::string, double>>>& table() {
  static std::map<std::string, std::map<std::string, std::map<std::string, double>>> t;
  return t;
}

// A run's first detection and the mean of its later ones (0: none).
struct FirstAndLater {
  double first = 0, later = 0;
};

// Our detections at 24 MP, by scene ("chart" the chart photograph).
std::map<std::string, FirstAndLater>& largest() {
  static std::map<std::string, FirstAndLater> t;
  return t;
}

void keep(FirstAndLater& kept, const std::vector<double>& times) {
  kept.first = times.empty() ? 0 : times[0];
  kept.later = 0;
  for (size_t i = 1; i < times.size(); ++i) kept.later += times[i] / double(times.size() - 1);
}

// The calibration command's window for photographs of 24 MP, at every size:
// the scenes keep their size in pixels, so the growth compares like with like.
constexpr int32_t kBlock = 31;

void run(benchmark::State& state, bool ours, chart_render::Scene scene, const std::string& scene_name,
         const Size& size) {
  const cv::Mat image = chart_render::textured_scene(scene, size.width, size.height);
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  std::unique_ptr<grid_detector, DetectorDeleter> d(grid_detector_create());
  int found = 0;
  double seconds = 0, faults = 0;
  std::vector<double> times;
  for (auto _ : state) {
    const double start = cpuSeconds(), faulted = minorFaults();
    if (ours) {
      grid_detector_detect(d.get(), image, 9, 6, 1, kBlock, 10, 11);
      grid_detector_info info{};
      grid_detector_get_info(d.get(), &info);
      found += info.found;
    } else {
      std::vector<cv::Point2f> corners;
      found += cv::findChessboardCorners(grey, cv::Size(9, 6), corners,
                                         cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE);
    }
    const double used = cpuSeconds() - start;
    faults += minorFaults() - faulted;
    seconds += used;
    times.push_back(used);
    state.SetIterationTime(used);
  }
  const bool atLargest = std::string(size.name) == kSizes[std::size(kSizes) - 1].name;
  if (ours && atLargest) keep(largest()[scene_name], times);
  // The largest size's growth is taken from its first run, as the smaller
  // sizes' runs were always taken.
  const double each = ours && atLargest ? times[0] : seconds / double(state.iterations());
  state.counters["faults"] = faults / double(state.iterations());
  state.counters["cpu_s"] = each;
  state.counters["cpu_ms_per_MP"] = 1e3 * each / (1e-6 * size.width * size.height);
  state.counters["found"] = found;
  table()[ours ? "ours" : "OpenCV"][scene_name][size.name] = each;
}

// A 24 MP photograph of a chart of the scenes' pattern, found and its
// corners refined on each colour, as the calibration command takes it
// (values encoded for display).
void runChart(benchmark::State& state) {
  const Size& size = kSizes[std::size(kSizes) - 1];
  const cv::Mat image = chart_bench::RenderFullResolutionView(0, size.width, size.height, 9, 6, 2);
  std::unique_ptr<grid_detector, DetectorDeleter> d(grid_detector_create());
  grid_detector_set_gamma(d.get(), 2.2);
  int found = 0;
  double seconds = 0, faults = 0;
  std::vector<double> times;
  for (auto _ : state) {
    const double start = cpuSeconds(), faulted = minorFaults();
    grid_detector_detect(d.get(), image, 9, 6, 1, kBlock, 10, 11);
    grid_detector_info info{};
    grid_detector_get_info(d.get(), &info);
    uint32_t n = 0;
    grid_detector_corner_count(d.get(), &n);
    std::vector<grid_detector_point> corners(n), refined(n);
    for (uint32_t i = 0; i < n; ++i) grid_detector_corner_by_index(d.get(), i, &corners[i]);
    if (info.found)
      for (int32_t plane = 0; plane < 3; ++plane)
        grid_detector_refine_points(d.get(), plane, 11, corners.data(), n, refined.data());
    found += info.found;
    const double used = cpuSeconds() - start;
    faults += minorFaults() - faulted;
    seconds += used;
    times.push_back(used);
    state.SetIterationTime(used);
  }
  state.counters["faults"] = faults / double(state.iterations());
  keep(largest()["chart"], times);
  state.counters["cpu_s"] = seconds / double(state.iterations());
  state.counters["found"] = found;
}

void registerAll() {
  benchmark::RegisterBenchmark("BM_Ours/chart/24MP", runChart)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  for (const chart_render::SceneInfo& s : chart_render::textured_scenes())
    for (const Size& size : kSizes)
      for (bool ours : {true, false}) {
        if (!ours && size.width > 640) continue;
        std::string name = std::string(ours ? "BM_Ours/" : "BM_OpenCv/") + s.name + "/" + size.name;
        for (char& c : name)
          if (c == ' ') c = '_';
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) { run(st, ours, s.scene, s.name, size); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(!ours || (size.width > 2000 && &size != &kSizes[std::size(kSizes) - 1]) ? 1 : 3);
      }
}

// Each scene's time at every size, its growth, and at the largest size its
// time over a chart photograph's.
void PrintTable() {
  std::printf("\n%-7s %-20s", "side", "scene");
  for (const Size& s : kSizes) std::printf(" %12s", (std::string(s.name) + " s").c_str());
  std::printf(" %16s\n", "growth / pixels");
  const Size& smallest = kSizes[0];
  for (const auto& [side, scenes] : table())
    for (const auto& [scene, times] : scenes) {
      std::printf("%-7s %-20s", side.c_str(), scene.c_str());
      for (const Size& s : kSizes) {
        const auto at = times.find(s.name);
        if (at == times.end())
          std::printf(" %12s", "-");
        else
          std::printf(" %12.3f", at->second);
      }
      // From the smallest size to the largest one run.
      const auto small = times.find(smallest.name);
      for (auto s = std::rbegin(kSizes); s != std::rend(kSizes); ++s) {
        const auto large = times.find(s->name);
        if (large == times.end()) continue;
        if (small != times.end() && large != small && small->second > 0)
          std::printf(" %16.2f", large->second / small->second /
                                     (double(s->width) * s->height / (double(smallest.width) * smallest.height)));
        break;
      }
      std::printf("\n");
    }
  const auto chart = largest().find("chart");
  if (chart != largest().end() && chart->second.first > 0) {
    std::printf("\n");
    const char* name = kSizes[std::size(kSizes) - 1].name;
    for (const auto& [scene, times] : largest()) {
      if (scene == "chart") continue;
      std::printf("ratio %s at %s over a chart photograph = %.2f\n", scene.c_str(), name,
                  times.first / chart->second.first);
      if (times.later > 0 && chart->second.later > 0)
        std::printf("later runs' ratio %s at %s over a chart photograph's = %.2f\n", scene.c_str(), name,
                    times.later / chart->second.later);
    }
  }
}

}  // namespace

}  // namespace texture_detection_bench

KESTRIN_BENCH_MAIN(
        .before =
            [](int&, char**) {
              cv::setNumThreads(1);
              texture_detection_bench::registerAll();
              return -1;
            },
        .after = texture_detection_bench::PrintTable)
