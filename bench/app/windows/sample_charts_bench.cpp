// The main job on the sample chart photographs (tests/data/charts, 13 of
// 640 x 480, 9 x 6 inner corners) in one process, beside OpenCV's pipeline
// on the same files in the same run: findChessboardCorners, cornerSubPix
// and calibrateCamera, image after image as its samples do. The two run in
// turns, round after round (ours, OpenCV, ours, OpenCV), each of our rounds
// decoding into a fresh cache folder as a first run of the program does.
// Each run prints the calibration unit's wall time against OpenCV's (the
// ratio over all rounds, and the lowest and highest of a round; the unit
// also fits chromatic aberration and vignetting, and writes and reads back
// the profile) and its processor time against OpenCV's (which a machine
// busy with other work stretches far less: the unit's images run on every
// core, OpenCV's one after another), vignetting's share of the run, the
// steps' wall times, and decoding and detection per image (summed over
// threads, and decoding's processor time), and detection's processor time
// per image against that of OpenCV's findChessboardCorners + cornerSubPix.
//
// BM_MainJob times the main job as a user runs it (scripts/run): the
// calibration program, a process of its own with the default settings, on
// the same files, against OpenCV's pipeline in this process, in turns (ours,
// OpenCV's, ours, ...; one untimed turn of each first), and prints each
// turn's ratio and their median.
//
// BM_FullResolution (run only when a --benchmark_filter names it) does the
// same on 20 renders of 6000 x 4000 made by the chart renderer at run time
// into a temporary folder (JPEG, quality 95, as cameras give them), and adds
// the run's peak memory: the highest resident size while the unit runs over
// the resident size before it, once what earlier work left resident (the
// renders' blocks kept for reuse, freed heap pages) is given back, beside
// the memory bound the unit runs under; and the same of the anonymous pages
// alone (file pages mapped into the process, which no step of the unit
// maps any more, left out). With --fullres_folder=DIR the renders
// are kept in DIR and reused by later runs (made when DIR holds none), so
// that profiling and repeated timings skip the rendering.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/XmpToolkit.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/shell/cache/ImageFileSize.h"
#include "app/shell/cache/OpenCVMemoryManager.h"
#include "app/windows/ChartCalibration.h"
#include "app/windows/ParallelImages.h"
#include "bench/ResidentPeak.h"
#include "bench/app/windows/ChartViews.h"
#include "xmp/XMP.hpp"

namespace sample_charts_bench {

namespace {

using chart_bench::Clock;
using chart_bench::ProcessorSeconds;
using chart_bench::Seconds;
using chart_bench::ThreadProcessorSeconds;

struct Chart {
  int squaresX = 0, squaresY = 0, squareSize = 0;
};

struct UnitRun {
  kst::ChartCalibrationResult result;
  double wall = 0, processor = 0, decodeProcessor = 0;
  // Processor seconds of reading and detection, decoding left out (the
  // calibration program's detect_cpu_ms_per_image).
  double detectProcessor = 0;
  // Wall seconds of the steps: reading and detection, initialisation,
  // the fits, letting the cache go and writing the profile.
  double detectWall = 0, initialiseWall = 0, fitWall = 0, writeWall = 0;
};

// The calibration unit as the calibration program drives it: images
// decoded once into a cache file (written beside the search), the
// vignetting sampled from the rows of the cache files it needs, default
// settings, the profile written.
UnitRun RunUnit(const std::vector<std::string>& images, const Chart& chart, bool vignetting,
                const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder / "cache");
  std::filesystem::create_directories(folder / "cache");
  std::filesystem::remove(folder / "run.lcp");
  kst::ChartCalibrationOptions o;
  o.setting.NumberInRow = chart.squaresX;
  o.setting.NumberInColumn = chart.squaresY;
  o.setting.PhysicalDimension = chart.squareSize;
  o.setting.VignettingModel = vignetting;
  o.out = (folder / "run.lcp").string();
  UnitRun run;
  std::mutex lock;
  const double processorStart = ProcessorSeconds();
  const auto start = Clock::now();
  {
    // Let go (its files deleted) before the profile is written, as the
    // program does.
    std::optional<kst::CalibrationImageCache> cache(std::in_place, (folder / "cache").string(), 8);
    for (const std::string& path : images) cache->AddImage(path);
    const kst::CalibrationImageLoader load = [&](size_t i, cv::Mat& image) -> int32_t {
      const double cpu = ThreadProcessorSeconds();
      const int32_t code = cache->LoadCalibrationImage(i, image);
      std::lock_guard<std::mutex> guard(lock);
      run.decodeProcessor += ThreadProcessorSeconds() - cpu;
      return code;
    };
    kst::ImageHeader header;
    if (kst::ImageFileHeader(images.front(), header)) o.linear = header.bitsPerSample > 8;
    kst::ChartCalibration calibration(o);
    calibration.SetSplitLoad([&](size_t i, cv::Mat& image, std::function<int32_t()>& rest) -> int32_t {
      const double cpu = ThreadProcessorSeconds();
      std::function<int32_t()> write;
      const int32_t code = cache->GetCalibrationImage(i, image, write);
      if (write)
        rest = [&, write = std::move(write)] {
          const double begin = ThreadProcessorSeconds();
          const int32_t written = write();
          std::lock_guard<std::mutex> guard(lock);
          run.decodeProcessor += ThreadProcessorSeconds() - begin;
          return written;
        };
      std::lock_guard<std::mutex> guard(lock);
      run.decodeProcessor += ThreadProcessorSeconds() - cpu;
      return code;
    });
    calibration.SetImageViewer([&](size_t i, const std::function<void(const kst::ImageRows&)>& use) {
      return cache->ViewCachedImage(i, use);
    });
    calibration.SetImageSizeProbe(
        [&](size_t i, int& width, int& height) { return cache->ImageSize(i, width, height); });
    calibration.SetReadRate([&](size_t i) { return cache->ReadBytesPerPixel(i); });
    kst::ChartCalibrationResult& r = run.result;
    auto step = Clock::now();
    const double detectStart = ProcessorSeconds();
    {
      // As the calibration program does.
      const kst::OpenCVPoolOff ownThreads;
      calibration.DetectGrids(images.size(), load, r);
    }
    run.detectProcessor = ProcessorSeconds() - detectStart - run.decodeProcessor;
    run.detectWall = Seconds(step);
    step = Clock::now();
    const bool initialised = calibration.Initialise(r);
    run.initialiseWall = Seconds(step);
    step = Clock::now();
    const bool fitted = initialised && calibration.FitModels(load, r);
    run.fitWall = Seconds(step);
    step = Clock::now();
    cache.reset();
    if (fitted) calibration.WriteProfile(r);
    run.writeWall = Seconds(step);
  }
  run.wall = Seconds(start);
  run.processor = ProcessorSeconds() - processorStart;
  return run;
}

struct OpenCvRun {
  double wall = 0, processor = 0;
  // Processor seconds of findChessboardCorners and cornerSubPix alone.
  double detectProcessor = 0;
  size_t found = 0;
  double rms = NAN;
};

OpenCvRun RunOpenCv(const std::vector<std::string>& images, const Chart& chart) {
  const cv::Size pattern(chart.squaresX - 1, chart.squaresY - 1);
  std::vector<cv::Point3f> board;
  for (int r = 0; r < pattern.height; ++r)
    for (int c = 0; c < pattern.width; ++c) board.emplace_back(float(c), float(r), 0.f);
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> found;
  OpenCvRun run;
  const double processorStart = ProcessorSeconds();
  const auto start = Clock::now();
  cv::Size size;
  for (const std::string& path : images) {
    const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    size = grey.size();
    std::vector<cv::Point2f> corners;
    const double detectStart = ProcessorSeconds();
    const bool whole = !grey.empty() && cv::findChessboardCorners(grey, pattern, corners);
    if (whole)
      cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
    run.detectProcessor += ProcessorSeconds() - detectStart;
    if (!whole) continue;
    object.push_back(board);
    found.push_back(std::move(corners));
  }
  if (found.size() >= 3) {
    cv::Mat K, dist;
    std::vector<cv::Mat> rvecs, tvecs;
    run.rms = cv::calibrateCamera(object, found, size, K, dist, rvecs, tvecs);
  }
  run.wall = Seconds(start);
  run.processor = ProcessorSeconds() - processorStart;
  run.found = found.size();
  return run;
}

// Both pipelines on the same files in turns, reported as counters and one
// line; the steps and per-image figures are those of our last round.
void Compare(benchmark::State& state, const std::vector<std::string>& images, const Chart& chart, bool vignetting,
             const std::filesystem::path& folder, bool peak, int rounds) {
  UnitRun ours;
  OpenCvRun theirs;
  double oursWall = 0, theirsWall = 0, oursProcessor = 0, theirsProcessor = 0, peakBytes = 0, ownPeakBytes = 0;
  double oursDetect = 0, theirsDetect = 0;
  double lowest = INFINITY, highest = 0;
  for (auto _ : state)
    for (int round = 0; round < rounds; ++round) {
      const auto unit = [&] { ours = RunUnit(images, chart, vignetting, folder); };
      if (peak)
        peakBytes = std::max(peakBytes, kestrin_bench::PeakBytesOf(kst::ReleaseKeptOpenCVBlocks, [&] {
                               ownPeakBytes = std::max(
                                   ownPeakBytes,
                                   kestrin_bench::PeakBytesOf([] {}, unit, kestrin_bench::AnonymousResidentBytes));
                             }));
      else
        unit();
      theirs = RunOpenCv(images, chart);
      oursWall += ours.wall;
      theirsWall += theirs.wall;
      oursProcessor += ours.processor;
      theirsProcessor += theirs.processor;
      oursDetect += ours.detectProcessor;
      theirsDetect += theirs.detectProcessor;
      lowest = std::min(lowest, ours.wall / theirs.wall);
      highest = std::max(highest, ours.wall / theirs.wall);
    }
  const kst::ChartCalibrationResult& r = ours.result;
  const double n = double(images.size());
  const double ratio = oursWall / theirsWall;
  const double vignetteShare = r.vignetteMs / (1000 * ours.wall);
  const double bound = double(kst::ChartCalibrationOptions().imageMemory);
  state.counters["ratio"] = ratio;
  state.counters["processor_ratio"] = oursProcessor / theirsProcessor;
  state.counters["ours_s"] = oursWall / rounds;
  state.counters["opencv_s"] = theirsWall / rounds;
  state.counters["vignette_share"] = vignetteShare;
  state.counters["detect_ms_per_image"] = r.detectMs / n;
  state.counters["decode_ms_per_image"] = r.decodeMs / n;
  state.counters["detect_cpu_ms_per_image"] = 1000 * oursDetect / (rounds * n);
  state.counters["opencv_detect_cpu_ms_per_image"] = 1000 * theirsDetect / (rounds * n);
  if (peak) {
    state.counters["peak_MB"] = peakBytes / (1 << 20);
    state.counters["own_peak_MB"] = ownPeakBytes / (1 << 20);
    state.counters["bound_MB"] = bound / (1 << 20);
  }
  std::printf(
      "%zu images, %d threads%s, %d rounds in turns: ours %.2f s a round (processor %.2f s; last round: found %zu, "
      "status %d; steps: read and detect %.2f s, initialise %.2f s, fits %.2f s (geometric %.2f, chromatic %.2f, "
      "vignetting %.2f s = %.1f %% of the run), write %.2f s; per image: decode %.1f ms, detect %.1f ms of which "
      "refine %.1f ms, summed over threads; decode processor %.1f ms)",
      images.size(), kst::ImageThreadCount(0, images.size()), vignetting ? "" : ", no vignetting", rounds,
      oursWall / rounds, oursProcessor / rounds, r.found, r.status, ours.detectWall, ours.initialiseWall, ours.fitWall,
      r.geometricMs / 1000, r.chromaticMs / 1000, r.vignetteMs / 1000, 100 * vignetteShare, ours.writeWall,
      r.decodeMs / n, r.detectMs / n, r.refineMs / n, 1000 * ours.decodeProcessor / n);
  if (peak)
    std::printf(", peak memory %.0f MB, anonymous pages alone %.0f MB (bound %.0f MB)", peakBytes / (1 << 20),
                ownPeakBytes / (1 << 20), bound / (1 << 20));
  std::printf(
      " | OpenCV %.2f s a round (processor %.2f s; found %zu, rms %.3f px) | ratio %.2f (rounds %.2f to %.2f; "
      "processor %.2f) | detection's processor time per image, decoding left out: ours %.1f ms, OpenCV's "
      "findChessboardCorners + cornerSubPix %.1f ms (ratio %.2f)\n",
      theirsWall / rounds, theirsProcessor / rounds, theirs.found, theirs.rms, ratio, lowest, highest,
      oursProcessor / theirsProcessor, 1000 * oursDetect / (rounds * n), 1000 * theirsDetect / (rounds * n),
      oursDetect / theirsDetect);
  std::fflush(stdout);
}

// The sample chart photographs, in name order.
std::vector<std::string> SampleCharts() {
  std::vector<std::string> images;
  for (const auto& e : std::filesystem::directory_iterator(KESTRIN_TEST_DATA "/charts"))
    if (e.path().extension() == ".jpg") images.push_back(e.path().string());
  std::sort(images.begin(), images.end());
  return images;
}

std::filesystem::path RunFolder(const char* what) {
  return std::filesystem::temp_directory_path() / ("kestrin-" + std::string(what) + "-" + std::to_string(getpid()));
}

void BM_SampleCharts(benchmark::State& state) {
  const std::vector<std::string> images = SampleCharts();
  const std::filesystem::path folder = RunFolder("sample-charts");
  Compare(state, images, Chart{10, 7, 72}, state.range(0) != 0, folder, false, 3);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SampleCharts)->ArgName("vignetting")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// The calibration program with scripts/run's arguments.
chart_bench::ChildRun RunProgram(const std::vector<std::string>& images, const Chart& chart, const std::string& out) {
  std::vector<std::string> args = {KESTRIN_CALIBRATE_CHARTS,
                                   "--squares-x",
                                   std::to_string(chart.squaresX),
                                   "--squares-y",
                                   std::to_string(chart.squaresY),
                                   "--square-size",
                                   std::to_string(chart.squareSize),
                                   "--out",
                                   out};
  args.insert(args.end(), images.begin(), images.end());
  std::filesystem::remove(out);
  return chart_bench::RunChild(args);
}

void BM_MainJob(benchmark::State& state) {
  const std::vector<std::string> images = SampleCharts();
  const Chart chart{10, 7, 72};
  const std::filesystem::path folder = RunFolder("main-job");
  std::filesystem::create_directories(folder);
  const std::string out = (folder / "sample-charts.lcp").string();
  const int turns = int(state.range(0));
  std::vector<double> ratios, processorRatios;
  int exit = 0;
  for (auto _ : state) {
    RunProgram(images, chart, out);
    RunOpenCv(images, chart);
    ratios.clear();
    processorRatios.clear();
    for (int t = 0; t < turns; ++t) {
      const chart_bench::ChildRun ours = RunProgram(images, chart, out);
      const OpenCvRun theirs = RunOpenCv(images, chart);
      if (ours.exit != 0) exit = ours.exit;
      ratios.push_back(ours.wall / theirs.wall);
      processorRatios.push_back(ours.processor / theirs.processor);
      std::printf(
          "turn %d: program %.0f ms (processor %.0f ms, exit %d), OpenCV %.0f ms (processor %.0f ms, %zu found), "
          "ratio %.2f\n",
          t + 1, 1000 * ours.wall, 1000 * ours.processor, ours.exit, 1000 * theirs.wall, 1000 * theirs.processor,
          theirs.found, ratios.back());
    }
  }
  if (exit != 0) state.SkipWithError("the calibration program failed");
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? NAN : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
  };
  const double ratio = median(ratios);
  state.counters["ratio"] = ratio;
  state.counters["processor_ratio"] = median(processorRatios);
  if (!ratios.empty())
    std::printf("main job against OpenCV's pipeline, %d turns: ratio median %.2f (%.2f to %.2f), processor %.2f\n",
                turns, ratio, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), median(processorRatios));
  std::fflush(stdout);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MainJob)->ArgName("turns")->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

// Where --fullres_folder keeps the renders; empty: a temporary folder.
std::string gKeptFolder;

// Twenty 6000 x 4000 views of a 13 x 10 board, as JPEG files; views
// already in a kept folder are used as they are.
std::vector<std::string> MakeFullResolutionSet(const std::filesystem::path& folder, int columns, int rows) {
  constexpr int kImages = 20;
  std::filesystem::create_directories(folder);
  std::vector<std::string> paths(kImages);
  kst::ForEachImage(kImages, 0, [&](size_t v) {
    paths[v] = (folder / ("view" + std::to_string(v) + ".jpg")).string();
    std::error_code missing;
    const auto bytes = std::filesystem::file_size(paths[v], missing);
    if (!gKeptFolder.empty() && !missing && bytes > 0) return;
    cv::imwrite(paths[v], chart_bench::RenderFullResolutionView(v, 6000, 4000, columns, rows, 2),
                {cv::IMWRITE_JPEG_QUALITY, 95});
  });
  return paths;
}

void BM_FullResolution(benchmark::State& state) {
  constexpr int kColumns = 12, kRows = 9;
  const std::filesystem::path folder = RunFolder("fullres-set");
  const auto start = Clock::now();
  const std::filesystem::path views = gKeptFolder.empty() ? folder / "views" : std::filesystem::path(gKeptFolder);
  const std::vector<std::string> images = MakeFullResolutionSet(views, kColumns, kRows);
  std::printf("rendered %zu views of 6000 x 4000 in %.1f s\n", images.size(), Seconds(start));
  // What one image adds at its peak, read into a fresh cache and searched
  // alone: the figure the memory bound counts an image in work at.
  {
    std::filesystem::create_directories(folder / "alone");
    kst::CalibrationImageCache cache((folder / "alone").string(), 8);
    cache.AddImage(images.front());
    cv::Mat image;
    CornerSet set;
    const double peak = kestrin_bench::PeakBytesOf(kst::ReleaseKeptOpenCVBlocks, [&] {
      if (cache.LoadCalibrationImage(0, image) == 0) kst::DetectChartCorners(image, kColumns, kRows, 54, 31, 11, set);
      image.release();
    });
    state.counters["image_bytes_per_pixel"] = peak / (6000.0 * 4000.0);
    std::printf("one image read and searched alone: %.2f bytes a pixel at its peak\n", peak / (6000.0 * 4000.0));
  }
  Compare(state, images, Chart{kColumns + 1, kRows + 1, 54}, true, folder, true, 2);
  std::filesystem::remove_all(folder);
}

// Whether the command line's filter names the full-resolution run, which
// takes minutes and gigabytes of renders: it is left out otherwise.
bool FullResolutionWanted(int argc, char** argv) {
  constexpr const char* kFilter = "--benchmark_filter=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kFilter, std::strlen(kFilter)) == 0 && std::strstr(argv[i], "FullResolution") != nullptr)
      return true;
  return false;
}

}  // namespace

}  // namespace sample_charts_bench

KESTRIN_BENCH_MAIN(kestrin_bench::WithXmpToolkit({.before = [](int& argc, char** argv) {
  using namespace sample_charts_bench;
  // As the calibration program does.
  kst::SetCalibrationHeapThresholds();
  kst::InstallOpenCVMemoryManager();
  kestrin_bench::TakeFlags(argc, argv, {"--fullres_folder"},
                           [](std::string_view, const std::string& value) { gKeptFolder = value; });
  if (FullResolutionWanted(argc, argv))
    benchmark::RegisterBenchmark("BM_FullResolution", BM_FullResolution)->Iterations(1)->Unit(benchmark::kSecond);
  return -1;
}}))
