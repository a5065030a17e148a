// The calibration at full resolution: a set of 6000 x 4000 chart
// photographs (TIFF, 13 x 10 squares) is generated into a temporary folder,
// then
//  - one in-process run prints where the time goes: decoding, grid
//    detection, channel refinement, geometric and chromatic fits,
//    vignetting samples with their fit, and OpenCV's comparison pipeline
//    (findChessboardCorners, cornerSubPix, calibrateCamera) on 2 cores;
//  - the calibration program runs with its default thread count and with
//    16 threads for each image count, with vignetting and without, printing
//    wall time, what it wrote to the file system (its cache folder's
//    files, the profile) and the resident peak of the whole process (the
//    child's maxrss, as /usr/bin/time -v reports it, mapped pages
//    included) against the bound of its memory option plus the program's
//    fixed cost, and the
//    JSON line's peak_MB against that maxrss (within 5 %); a run that
//    passes either says "OVER" or "OFF", and the benchmark fails.
// Flags (before Google Benchmark's own):
//   --fullres_images=N      images of the in-process run (default 20)
//   --fullres_counts=A,B,.. image counts of the program runs (default 5,20,40)
//   --fullres_size=WxH      image size (default 6000x4000)
//   --fullres_opencv=0      skip OpenCV's comparison
//   --fullres_profile=0     skip the in-process profile
//   --fullres_views=DIR     keep the views in DIR, and reuse those found there
// Views repeat after eight distinct ones; the renders are drawn at a
// quarter of the size and enlarged, which keeps generation quick.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/XmpToolkit.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/shell/cache/OpenCVMemoryManager.h"
#include "app/windows/ChartCalibration.h"
#include "app/windows/ParallelImages.h"
#include "bench/app/windows/ChartViews.h"
#include "xmp/XMP.hpp"

namespace fullres_bench {

namespace {

using chart_bench::Clock;
using chart_bench::ProcessorSeconds;
using chart_bench::Seconds;
using chart_bench::ThreadProcessorSeconds;

struct Flags {
  int images = 20;
  std::vector<int> counts{5, 20, 40};
  int width = 6000, height = 4000;
  bool opencv = true;
  bool profile = true;
  std::string views;
};
Flags gFlags;

constexpr int kViews = 8;
constexpr int kColumns = 12, kRows = 9;  // inner corners of 13 x 10 squares

std::filesystem::path SetFolder() {
  static const std::filesystem::path dir =
      !gFlags.views.empty() ? std::filesystem::path(gFlags.views)
                            : std::filesystem::temp_directory_path() / ("kestrin-fullres-" + std::to_string(getpid()));
  return dir;
}

// Writes the distinct views once; image i of a set is view i mod 8.
std::vector<std::string> MakeViews() {
  std::filesystem::create_directories(SetFolder());
  std::vector<std::string> paths(kViews);
  const auto start = Clock::now();
  kst::ForEachImage(kViews, 0, [&](size_t v) {
    paths[v] = (SetFolder() / ("view" + std::to_string(v) + ".tif")).string();
    if (!gFlags.views.empty() && std::filesystem::exists(paths[v])) return;
    cv::imwrite(paths[v], chart_bench::RenderFullResolutionView(v, gFlags.width, gFlags.height, kColumns, kRows, 4));
  });
  std::printf("generated %d views of %dx%d in %.1f s\n", kViews, gFlags.width, gFlags.height, Seconds(start));
  return paths;
}

std::vector<std::string> SetOf(const std::vector<std::string>& views, int count) {
  std::vector<std::string> set;
  for (int i = 0; i < count; ++i) set.push_back(views[size_t(i) % views.size()]);
  return set;
}

kst::ChartCalibrationOptions Options(int threads) {
  kst::ChartCalibrationOptions o;
  o.setting.NumberInRow = kColumns + 1;
  o.setting.NumberInColumn = kRows + 1;
  o.setting.PhysicalDimension = 54;
  o.threads = threads;
  return o;
}

void SetCores(int cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c = 0; c < cores; ++c) CPU_SET(c, &set);
  sched_setaffinity(0, sizeof set, &set);
}

int AllCores() { return int(sysconf(_SC_NPROCESSORS_ONLN)); }

// The in-process profile of one run over `count` images: wall time of each
// step, and processor time (which other work on the machine stretches far
// less), the loader's measured on its own thread.
void Profile(const std::vector<std::string>& views, int count) {
  const std::vector<std::string> set = SetOf(views, count);
  std::mutex lock;
  double decodeMs = 0, decodeCpu = 0;
  const std::filesystem::path cacheFolder = SetFolder() / "cache";
  std::filesystem::create_directories(cacheFolder);
  // The road of the program: decoded once into the image cache, read back
  // from there by the vignetting step.
  kst::CalibrationImageCache cache(cacheFolder.string(), 1e6);
  for (const std::string& path : set) cache.AddImage(path);
  const kst::CalibrationImageLoader load = [&](size_t i, cv::Mat& image) -> int32_t {
    const auto start = Clock::now();
    const double cpuStart = ThreadProcessorSeconds();
    const int32_t code = cache.LoadCalibrationImage(i, image);
    const double cpu = ThreadProcessorSeconds() - cpuStart;
    std::lock_guard<std::mutex> guard(lock);
    decodeMs += 1000 * Seconds(start);
    decodeCpu += cpu;
    return code;
  };
  kst::ChartCalibration calibration(Options(0));
  calibration.SetImageSizeProbe([&](size_t i, int& width, int& height) { return cache.ImageSize(i, width, height); });
  kst::ChartCalibrationResult r;
  auto start = Clock::now();
  double cpu = ProcessorSeconds();
  {
    // As the calibration program does.
    const kst::OpenCVPoolOff ownThreads;
    calibration.DetectGrids(set.size(), load, r);
  }
  const double detectWall = Seconds(start), detectCpu = ProcessorSeconds() - cpu;
  start = Clock::now();
  const bool initialised = calibration.Initialise(r);
  const double initWall = Seconds(start);
  const double decodeBefore = decodeMs, decodeCpuBefore = decodeCpu;
  start = Clock::now();
  cpu = ProcessorSeconds();
  if (initialised) calibration.FitModels(load, r);
  const double fitWall = Seconds(start), fitCpu = ProcessorSeconds() - cpu;
  const double n = double(set.size());
  std::printf(
      "profile, %d images, %d threads: found %zu, model %s\n"
      "  read + detect wall %.2f s: decode and cache %.0f ms/image, detection %.0f ms/image (grey %.0f, channel "
      "refinement "
      "%.0f)\n"
      "  initialise %.2f s; fits wall %.2f s: geometric %.2f s, chromatic %.2f s, vignetting %.2f s (of it "
      "reading the cache %.0f ms/image, summed over threads)\n",
      count, kst::ImageThreadCount(0, set.size()), r.found, r.model.c_str(), detectWall, decodeBefore / n,
      r.detectMs / n, (r.detectMs - r.refineMs) / n, r.refineMs / n, initWall, fitWall, r.geometricMs / 1000,
      r.chromaticMs / 1000, r.vignetteMs / 1000, (decodeMs - decodeBefore) / n);
  // The geometric and chromatic fits run on one thread: their processor
  // time is their wall time, and the rest of the fits' is vignetting's.
  const double vignetteCpu = fitCpu - (r.geometricMs + r.chromaticMs) / 1000;
  std::printf(
      "  processor time %.1f s: decode and cache %.0f ms/image, detection %.0f ms/image, fits %.2f s "
      "(vignetting %.2f s, of it reading the cache %.0f ms/image)\n",
      detectCpu + fitCpu, 1000 * decodeCpuBefore / n, 1000 * (detectCpu - decodeCpuBefore) / n, fitCpu, vignetteCpu,
      1000 * (decodeCpu - decodeCpuBefore) / n);
  for (const std::string& m : r.messages) std::printf("  message: %s\n", m.c_str());
}

// OpenCV's pipeline on the same files, on 2 cores.
void OpenCvPipeline(const std::vector<std::string>& views, int count) {
  SetCores(2);
  cv::setNumThreads(2);
  const std::vector<std::string> set = SetOf(views, count);
  double decode = 0, detect = 0;
  std::vector<std::vector<cv::Point3f>> object;
  std::vector<std::vector<cv::Point2f>> image;
  std::vector<cv::Point3f> board;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) board.emplace_back(float(c), float(r), 0.f);
  const auto start = Clock::now();
  const double cpuStart = ProcessorSeconds();
  cv::Size size;
  for (const std::string& path : set) {
    auto t = Clock::now();
    const cv::Mat grey = cv::imread(path, cv::IMREAD_GRAYSCALE);
    decode += Seconds(t);
    size = grey.size();
    t = Clock::now();
    std::vector<cv::Point2f> corners;
    if (cv::findChessboardCorners(grey, cv::Size(kColumns, kRows), corners)) {
      cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
      object.push_back(board);
      image.push_back(corners);
    }
    detect += Seconds(t);
  }
  auto t = Clock::now();
  double rms = NAN;
  if (image.size() >= 3) {
    cv::Mat K, dist;
    std::vector<cv::Mat> rvecs, tvecs;
    rms = cv::calibrateCamera(object, image, size, K, dist, rvecs, tvecs);
  }
  const double fit = Seconds(t);
  std::printf(
      "OpenCV, %d images, 2 cores: wall %.2f s, processor %.1f s: decode %.0f ms/image, detection %.0f ms/image, "
      "calibrateCamera %.2f s (%zu found, rms %.3f px)\n",
      count, Seconds(start), ProcessorSeconds() - cpuStart, 1000 * decode / count, 1000 * detect / count, fit,
      image.size(), rms);
  cv::setNumThreads(-1);
  SetCores(AllCores());
}

// The calibration program over `count` images on `threads` threads (0: its
// default, one per processor it may run on), with or without vignetting: wall
// seconds and the resident peak of the child, against the bound its memory
// option promises (the default 400 MB for the images held at once, plus
// 150 MB for the rest of the program), and the peak its JSON line reports
// against the one the kernel kept. False when either does not hold.
bool ProgramRun(const std::vector<std::string>& views, int count, int threads, bool vignetting) {
  std::vector<std::string> args = {
      KESTRIN_CALIBRATE_CHARTS, "--squares-x", std::to_string(kColumns + 1), "--squares-y", std::to_string(kRows + 1),
      "--square-size",          "54"};
  if (threads > 0) args.insert(args.end(), {"--threads", std::to_string(threads)});
  if (!vignetting) args.push_back("--no-vignetting");
  for (const std::string& p : SetOf(views, count)) args.push_back(p);
  const std::string output = (SetFolder() / "program.json").string();
  const chart_bench::ChildRun run = chart_bench::RunChild(args, output);
  const double cpu = run.processor, peak = run.peakMB;
  double reported = NAN;
  if (std::FILE* f = std::fopen(output.c_str(), "r")) {
    char line[8192];
    while (std::fgets(line, sizeof line, f))
      if (const char* at = std::strstr(line, "\"peak_MB\": ")) reported = std::strtod(at + 11, nullptr);
    std::fclose(f);
  }
  constexpr double kBoundMB = 400 + 150;
  const bool within = peak <= kBoundMB, agrees = std::fabs(reported - peak) <= 0.05 * peak;
  const std::string who = threads > 0 ? std::to_string(threads) + " threads" : "default threads";
  std::printf(
      "program, %d images, %s%s: wall %.2f s, processor %.1f s, resident peak %.0f MB (%s %.0f MB), peak_MB %.0f "
      "(%s), written %.0f MB, exit %d\n",
      count, who.c_str(), vignetting ? "" : ", no vignetting", run.wall, cpu, peak, within ? "within" : "OVER",
      kBoundMB, reported, agrees ? "within 5 %" : "OFF by more than 5 %", run.writtenMB, run.exit);
  std::fflush(stdout);
  return within && agrees && run.exit == 0;
}

void BM_FullResolution(benchmark::State& state) {
  std::vector<std::string> views;
  for (auto _ : state) {
    views = MakeViews();
    if (gFlags.profile) Profile(views, gFlags.images);
    if (gFlags.opencv) OpenCvPipeline(views, gFlags.images);
    bool held = true;
    for (int count : gFlags.counts)
      for (int threads : {0, 16})
        for (bool vignetting : {true, false}) held = ProgramRun(views, count, threads, vignetting) && held;
    if (!held) state.SkipWithError("the memory bound or peak_MB did not hold");
  }
  if (gFlags.views.empty()) std::filesystem::remove_all(SetFolder());
}
BENCHMARK(BM_FullResolution)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

}  // namespace fullres_bench

KESTRIN_BENCH_MAIN(kestrin_bench::WithXmpToolkit({.before = [](int& argc, char** argv) {
  using namespace fullres_bench;
  kestrin_bench::TakeFlags(argc, argv,
                           {"--fullres_images", "--fullres_counts", "--fullres_size", "--fullres_views",
                            "--fullres_profile", "--fullres_opencv"},
                           [](std::string_view name, const std::string& v) {
                             if (name == "--fullres_images") {
                               gFlags.images = std::max(3, std::atoi(v.c_str()));
                             } else if (name == "--fullres_counts") {
                               gFlags.counts.clear();
                               for (size_t p = 0; p < v.size();) {
                                 const size_t e = v.find(',', p);
                                 const int n = std::atoi(v.substr(p, e - p).c_str());
                                 if (n > 0) gFlags.counts.push_back(n);
                                 p = e == std::string::npos ? v.size() : e + 1;
                               }
                             } else if (name == "--fullres_size") {
                               std::sscanf(v.c_str(), "%dx%d", &gFlags.width, &gFlags.height);
                             } else if (name == "--fullres_views") {
                               gFlags.views = v;
                             } else if (name == "--fullres_profile") {
                               gFlags.profile = v != "0";
                             } else if (name == "--fullres_opencv") {
                               gFlags.opencv = v != "0";
                             }
                           });
  // As the calibration program does.
  kst::SetCalibrationHeapThresholds();
  kst::InstallOpenCVMemoryManager();
  return -1;
}}))
