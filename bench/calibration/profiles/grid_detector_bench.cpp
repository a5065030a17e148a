// Grid detector against OpenCV's two chessboard detectors on synthetic chart
// renders with known corners, at 640 x 480 and at 24 MP: detection rate, time
// per image and corner error. The renders are made once at start-up, outside
// every timed region. Each benchmark reports counters; a table of all of them
// is printed at the end.
//
// Detection parameters: our detector gets the threshold block of the square
// size the chart shows (as the calibration command passes it), offset 10 and
// the default refinement window; the classic detector gets adaptive
// thresholding with normalisation and cornerSubPix with an 11 x 11 window.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchMain.h"
#include "calibration/profiles/cvcalibinit2/grid_detector.h"
#include "tools/chart_render/ChartRender.h"

namespace grid_detector_bench {

namespace {

struct Sample {
  cv::Mat image;
  std::vector<cv::Point2d> truth;  // green channel; these renders have no chromatic aberration
};

struct ChartSet {
  std::string name;
  int columns = 0, rows = 0;
  int block = 21;    // threshold block our detector is given
  double gamma = 1;  // the renders' encoding, as our detector is told
  std::vector<Sample> samples;
};

// Poses, lenses and degradations shared by both sizes; the 24 MP set scales
// the focal length with the width.
struct View {
  cv::Vec3d rvec, tvec;
  double k1, k2, vignette, blur, noise;
};
const View kViews[] = {
    {{0.05, -0.08, 0.02}, {0.2, 0.1, 1.0}, 0, 0, 0, 0.7, 0},
    {{0.35, -0.40, 0.15}, {-0.3, 0.2, 1.05}, 0, 0, 0.1, 0.8, 1},
    {{-0.20, 0.25, -0.10}, {0.0, 0.3, 0.85}, -0.15, 0.03, 0.3, 0.9, 2},
    {{-0.45, -0.20, 0.10}, {0.4, -0.2, 1.1}, -0.05, 0, 0.2, 1.2, 3},
    {{0.25, 0.30, -0.30}, {0.1, 0.0, 0.95}, 0.05, 0, 0.1, 1.0, 2},
    {{0.10, 0.55, 0.05}, {-0.2, 0.1, 1.0}, -0.1, 0.01, 0.25, 1.5, 4},
};

ChartSet makeSet(const std::string& name, int width, int height, int columns, int rows, size_t count,
                 bool encoded = false) {
  ChartSet set;
  set.name = name;
  if (encoded) set.gamma = 2.2;
  set.columns = columns;
  set.rows = rows;
  const double focal = 1.1 * width;
  // Distance (in squares) at which the board fills about 80 % of the width.
  const double distance = focal * (columns + 3) / (0.8 * width);
  set.block = static_cast<int>(focal / distance) | 1;  // about one square
  for (size_t i = 0; i < count && i < std::size(kViews); ++i) {
    const View& v = kViews[i];
    chart_render::Params p;
    p.width = width;
    p.height = height;
    p.columns = columns;
    p.rows = rows;
    p.focal = focal;
    p.k1 = v.k1;
    p.k2 = v.k2;
    p.rvec = v.rvec;
    p.tvec = cv::Vec3d(v.tvec[0], v.tvec[1], v.tvec[2] * distance);
    p.vignette = v.vignette;
    p.blur = v.blur * (width > 1000 ? 2 : 1);
    p.noise = v.noise;
    p.seed = static_cast<unsigned>(i + 1);
    p.supersample = width > 1000 ? 4 : 8;
    if (encoded) p.output = chart_render::Params::Output::kGamma8;
    chart_render::Render r = chart_render::render(p);
    Sample s;
    s.image = r.image;
    for (const auto& t : r.truth) s.truth.push_back(t[1]);
    set.samples.push_back(std::move(s));
  }
  return set;
}

const ChartSet& smallSet() {
  static const ChartSet set = makeSet("640x480", 640, 480, 9, 6, 6);
  return set;
}

const ChartSet& largeSet() {
  static const ChartSet set = makeSet("24MP", 6000, 4000, 17, 11, 3);
  return set;
}

// The same views encoded for display, as most photographs are: our detector
// refines them in light (bytes read through a table of light levels), the
// others take them as they are.
const ChartSet& smallEncodedSet() {
  static const ChartSet set = makeSet("640x480 gamma", 640, 480, 9, 6, 6, true);
  return set;
}

const ChartSet& largeEncodedSet() {
  static const ChartSet set = makeSet("24MP gamma", 6000, 4000, 17, 11, 3, true);
  return set;
}

// A 24 MP view whose board runs out of the frame, in light and encoded for
// display: no whole chart, so the detection is a refusal, and its time should
// stay of the order of a found board's.
ChartSet outOfFrameSet(const std::string& name, chart_render::Params::Output output, double gamma) {
  ChartSet set;
  set.name = name;
  set.columns = 16;
  set.rows = 11;
  set.block = 31;
  set.gamma = gamma;
  chart_render::Params p;
  p.width = 6000;
  p.height = 4000;
  p.columns = set.columns;
  p.rows = set.rows;
  p.focal = 5800;
  p.cx = 3084;
  p.cy = 1936;
  p.k1 = 0.06;
  p.k2 = 0.015;
  p.falloff = {-0.38, 0.12, -0.02};
  p.rvec = cv::Vec3d(-0.1, -0.1, 0.8);
  p.tvec = cv::Vec3d(2, -1, 33);
  p.noise = 1.2;
  p.supersample = 2;
  p.seed = 619;
  p.output = output;
  Sample s;
  s.image = chart_render::render(p).image;
  set.samples.push_back(std::move(s));
  return set;
}

const ChartSet& outOfFrameLinearSet() {
  static const ChartSet set = outOfFrameSet("24MP cut off", chart_render::Params::Output::kLinear8, 1);
  return set;
}

const ChartSet& outOfFrameEncodedSet() {
  static const ChartSet set = outOfFrameSet("24MP cut off gamma", chart_render::Params::Output::kGamma8, 2.2);
  return set;
}

// One detection: true and the corners when the whole pattern was found.
using Detect = bool (*)(const cv::Mat& image, const ChartSet& set, std::vector<cv::Point2f>& corners);

bool detectOurs(const cv::Mat& image, const ChartSet& set, std::vector<cv::Point2f>& corners) {
  grid_detector* d = grid_detector_create();
  grid_detector_set_gamma(d, set.gamma);
  grid_detector_detect(d, image, set.columns, set.rows, 1, set.block, 10, 11);
  grid_detector_info info{};
  grid_detector_get_info(d, &info);
  corners.assign(static_cast<size_t>(set.columns) * set.rows, cv::Point2f());
  if (info.found)
    for (uint32_t i = 0; i < corners.size(); ++i) grid_detector_corner_by_index(d, i, &corners[i]);
  grid_detector_destroy(d);
  return info.found == 1;
}

bool detectClassic(const cv::Mat& image, const ChartSet& set, std::vector<cv::Point2f>& corners) {
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  if (!cv::findChessboardCorners(grey, cv::Size(set.columns, set.rows), corners,
                                 cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
    return false;
  cv::cornerSubPix(grey, corners, cv::Size(11, 11), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01));
  return true;
}

bool detectSectorBased(const cv::Mat& image, const ChartSet& set, std::vector<cv::Point2f>& corners) {
  cv::Mat grey;
  cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
  return cv::findChessboardCornersSB(grey, cv::Size(set.columns, set.rows), corners);
}

struct Score {
  int found = 0, images = 0;
  double rms = 0;  // over every corner of every found image, px
  double mean_x = 0, mean_y = 0;
  double ms_per_image = 0;
};

// Detection rate and corner error; each corner is matched to its nearest true
// corner, since the detectors order their corners differently.
Score score(Detect detect, const ChartSet& set) {
  Score s;
  double sum2 = 0;
  size_t n = 0;
  std::vector<cv::Point2f> corners;
  for (const Sample& sample : set.samples) {
    ++s.images;
    if (!detect(sample.image, set, corners)) continue;
    ++s.found;
    for (const cv::Point2f& c : corners) {
      double best = 1e300;
      cv::Point2d diff;
      for (const cv::Point2d& t : sample.truth) {
        const cv::Point2d d = cv::Point2d(c) - t;
        if (d.dot(d) < best) best = d.dot(d), diff = d;
      }
      sum2 += best;
      s.mean_x += diff.x;
      s.mean_y += diff.y;
      ++n;
    }
  }
  if (n > 0) {
    s.rms = std::sqrt(sum2 / static_cast<double>(n));
    s.mean_x /= static_cast<double>(n);
    s.mean_y /= static_cast<double>(n);
  }
  return s;
}

std::map<std::string, Score>& table() {
  static std::map<std::string, Score> t;
  return t;
}

void run(benchmark::State& state, Detect detect, const ChartSet& (*set_of)(), const char* label) {
  const ChartSet& set = set_of();
  Score s = score(detect, set);
  std::vector<cv::Point2f> corners;
  double seconds = 0;
  int64_t images = 0;
  for (auto _ : state) {
    for (const Sample& sample : set.samples) {
      const auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(detect(sample.image, set, corners));
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      ++images;
    }
  }
  s.ms_per_image = images ? 1000 * seconds / static_cast<double>(images) : 0;
  state.counters["detected"] = static_cast<double>(s.found) / s.images;
  state.counters["rms_px"] = s.rms;
  state.counters["ms_per_image"] = s.ms_per_image;
  table()[std::string(label) + " @ " + set.name] = s;
}

void BM_Ours_640(benchmark::State& s) { run(s, detectOurs, smallSet, "grid_detector"); }
void BM_Classic_640(benchmark::State& s) { run(s, detectClassic, smallSet, "findChessboardCorners+cornerSubPix"); }
void BM_SB_640(benchmark::State& s) { run(s, detectSectorBased, smallSet, "findChessboardCornersSB"); }
void BM_Ours_24MP(benchmark::State& s) { run(s, detectOurs, largeSet, "grid_detector"); }
void BM_Classic_24MP(benchmark::State& s) { run(s, detectClassic, largeSet, "findChessboardCorners+cornerSubPix"); }
void BM_SB_24MP(benchmark::State& s) { run(s, detectSectorBased, largeSet, "findChessboardCornersSB"); }

void BM_Ours_640_Gamma(benchmark::State& s) { run(s, detectOurs, smallEncodedSet, "grid_detector"); }
void BM_Classic_640_Gamma(benchmark::State& s) {
  run(s, detectClassic, smallEncodedSet, "findChessboardCorners+cornerSubPix");
}
void BM_Ours_24MP_Gamma(benchmark::State& s) { run(s, detectOurs, largeEncodedSet, "grid_detector"); }
void BM_Classic_24MP_Gamma(benchmark::State& s) {
  run(s, detectClassic, largeEncodedSet, "findChessboardCorners+cornerSubPix");
}

void BM_Ours_24MP_Refused(benchmark::State& s) { run(s, detectOurs, outOfFrameLinearSet, "grid_detector"); }
void BM_Ours_24MP_Gamma_Refused(benchmark::State& s) { run(s, detectOurs, outOfFrameEncodedSet, "grid_detector"); }

BENCHMARK(BM_Ours_640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classic_640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SB_640)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_24MP)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Classic_24MP)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SB_24MP)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ours_640_Gamma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classic_640_Gamma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_24MP_Gamma)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Classic_24MP_Gamma)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ours_24MP_Refused)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ours_24MP_Gamma_Refused)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each detector's detections and accuracy over the sets it ran on.
void PrintTable() {
  std::printf("\n%-38s %-13s %9s %9s %9s %9s %12s\n", "detector", "images", "detected", "rms px", "mean dx", "mean dy",
              "ms / image");
  for (const auto& [name, s] : table()) {
    const size_t at = name.find(" @ ");
    std::printf("%-38s %-13s %5d/%-3d %9.4f %9.4f %9.4f %12.1f\n", name.substr(0, at).c_str(),
                name.substr(at + 3).c_str(), s.found, s.images, s.rms, s.mean_x, s.mean_y, s.ms_per_image);
  }
}

}  // namespace

}  // namespace grid_detector_bench

KESTRIN_BENCH_MAIN(
        .before =
            [](int&, char**) {
              // KESTRIN_BENCH_THREADS=1 keeps every detector on the calling thread, as
              // instruction counts under a profiler need.
              if (const char* threads = std::getenv("KESTRIN_BENCH_THREADS")) cv::setNumThreads(std::atoi(threads));
              return -1;
            },
        .after = grid_detector_bench::PrintTable)
