// Chart detection's processor time per image, as the calibration command
// spends it (the search and each colour's refinement, decoding left out),
// beside OpenCV's findChessboardCorners + cornerSubPix on the same pixels in
// a process of its own: this program started again as the peer, which
// installs nothing of ours (our process hands OpenCV the project's
// allocator, which slows it), with OpenCV's own threads as a user's program
// has them. The two sides run in turns, round after round (ours, OpenCV's,
// ours, ...), on renders of 1, 6, 24 and 45 MP and on the sample charts.
// Each set prints both sides' milliseconds per image, their ratio (ours
// over OpenCV's: at most 1 means ours costs no more) and how many boards
// each found.
//
//   --detection_sets=NAME,..  the sets to run (default: all; names as printed)
//   --detection_rounds=N      rounds in turns (default 3)
//   --detection_views=N       views of each rendered set (default 4)
//   --detection_dump=FILE     times nothing: writes every corner each set's
//                             images give, colour and grey, gamma 1 and 2.2,
//                             as the bits of its coordinates, so that two
//                             builds' files compare byte for byte
//
// As the peer: detection_cost_bench --opencv_peer COLUMNS ROWS IMAGE... prints
// one line per image: found flag and processor milliseconds.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchMain.h"
#include "app/shell/cache/OpenCVMemoryManager.h"
#include "app/windows/GridDetectionJob.h"
#include "bench/app/windows/ChartViews.h"
#include "calibration/profiles/CalibrationData.h"

namespace detection_cost_bench {

namespace {

using chart_bench::ProcessorSeconds;

// The calibration command's defaults: a screen dimension of 30 pixels, the
// threshold offset and the refinement window.
constexpr int kBlock = 31;
constexpr int kOffset = 10;
constexpr int kWindow = 11;

struct Set {
  std::string name;
  int columns = 0, rows = 0;  // inner corners
  std::vector<std::string> files;
};

struct Options {
  std::vector<std::string> sets;
  int rounds = 3;
  size_t views = 4;
  std::string dump;
};

Options& options() {
  static Options o;
  return o;
}

std::filesystem::path& folder() {
  static std::filesystem::path f;
  return f;
}

// Views of the full-resolution sets at `width` x `height`, written once as
// lossless files both sides read.
Set renderedSet(const std::string& name, int width, int height) {
  constexpr int kColumns = 12, kRows = 9;
  Set set{name, kColumns, kRows, {}};
  for (size_t v = 0; v < options().views; ++v) {
    const std::filesystem::path file = folder() / (name + "-" + std::to_string(v) + ".png");
    cv::imwrite(file.string(), chart_bench::RenderFullResolutionView(v, width, height, kColumns, kRows, 2),
                {cv::IMWRITE_PNG_COMPRESSION, 1});
    set.files.push_back(file.string());
  }
  return set;
}

Set sampleCharts() {
  Set set{"sample charts", 9, 6, {}};
  for (const auto& e : std::filesystem::directory_iterator(KESTRIN_TEST_DATA "/charts"))
    if (e.path().extension() == ".jpg") set.files.push_back(e.path().string());
  std::sort(set.files.begin(), set.files.end());
  return set;
}

struct Side {
  double seconds = 0;  // processor seconds over every image of every round
  int found = 0;       // boards found in the last round
};

// Our detection as the command runs it on each image, its images decoded
// first as the command's reading hands them over, and OpenCV's pool off as
// the command has it while it searches (on threads of its own).
void runOurs(const std::vector<cv::Mat>& images, const Set& set, Side& side) {
  const kst::OpenCVPoolOff ownThreads;
  side.found = 0;
  for (const cv::Mat& image : images) {
    CornerSet corners;
    const double start = ProcessorSeconds();
    const kst::ChartFind found =
        kst::FindChartCorners(image, set.columns, set.rows, 1, kBlock, kOffset, kWindow, false, corners);
    side.seconds += ProcessorSeconds() - start;
    side.found += found == kst::ChartFind::kWhole;
  }
}

// OpenCV's side: the peer process, its per-image lines read back.
bool runPeer(const Set& set, Side& side) {
  const std::filesystem::path out = folder() / "peer.txt";
  std::vector<std::string> args = {"/proc/self/exe", "--opencv_peer", std::to_string(set.columns),
                                   std::to_string(set.rows)};
  args.insert(args.end(), set.files.begin(), set.files.end());
  if (chart_bench::RunChild(args, out.string()).exit != 0) return false;
  std::ifstream in(out);
  int found = 0;
  double ms = 0;
  side.found = 0;
  size_t lines = 0;
  while (in >> found >> ms) {
    side.seconds += ms / 1000;
    side.found += found;
    ++lines;
  }
  return lines == set.files.size();
}

// Every corner list of every image of the set, found on the colour image
// and its grey conversion, as encoded and as linear levels.
void dump(const Set& set, const std::vector<cv::Mat>& images) {
  std::FILE* out = std::fopen(options().dump.c_str(), "a");
  if (out == nullptr) return;
  for (size_t i = 0; i < images.size(); ++i)
    for (const bool grey : {false, true})
      for (const bool linear : {false, true}) {
        cv::Mat image = images[i];
        if (grey) cv::cvtColor(images[i], image, cv::COLOR_BGR2GRAY);
        CornerSet corners;
        const kst::ChartFind found =
            kst::FindChartCorners(image, set.columns, set.rows, 1, kBlock, kOffset, kWindow, linear, corners);
        std::fprintf(out, "%s %s grey %d linear %d: found %d\n", set.name.c_str(),
                     std::filesystem::path(set.files[i]).filename().c_str(), int(grey), int(linear), int(found));
        for (int channel = CornerSet::kGrey; channel < CornerSet::kChannelCount; ++channel) {
          std::fprintf(out, " %d:", channel);
          for (const HomogeneousPoint& p : corners.Corners(channel)) std::fprintf(out, " %a,%a", p.x, p.y);
          std::fprintf(out, "\n");
        }
      }
  std::fclose(out);
}

void compare(benchmark::State& state, const Set& set) {
  std::vector<cv::Mat> images;
  for (const std::string& f : set.files) images.push_back(cv::imread(f, cv::IMREAD_COLOR));
  if (!options().dump.empty()) {
    for (auto _ : state) dump(set, images);
    return;
  }
  Side ours, theirs;
  const int rounds = options().rounds;
  for (auto _ : state) {
    // One untimed turn of each first.
    Side warm;
    runOurs(images, set, warm);
    if (!runPeer(set, warm)) {
      state.SkipWithError("the OpenCV peer failed");
      return;
    }
    for (int round = 0; round < rounds; ++round) {
      runOurs(images, set, ours);
      if (!runPeer(set, theirs)) {
        state.SkipWithError("the OpenCV peer failed");
        return;
      }
    }
  }
  const double n = double(rounds) * double(set.files.size());
  const double oursMs = 1000 * ours.seconds / n, theirsMs = 1000 * theirs.seconds / n;
  state.counters["detect_cpu_ms_per_image"] = oursMs;
  state.counters["opencv_detect_cpu_ms_per_image"] = theirsMs;
  state.counters["ratio"] = oursMs / theirsMs;
  std::printf(
      "%-14s %dx%d, %zu images, %d rounds in turns: ours %.1f ms an image (found %d), OpenCV %.1f ms (found %d), "
      "ratio %.2f\n",
      set.name.c_str(), images.empty() ? 0 : images[0].cols, images.empty() ? 0 : images[0].rows, set.files.size(),
      rounds, oursMs, ours.found, theirsMs, theirs.found, oursMs / theirsMs);
  std::fflush(stdout);
}

// The peer: OpenCV alone, each image read as grey (untimed), then found and
// refined as its samples do.
int peer(int argc, char** argv) {
  const cv::Size pattern(std::atoi(argv[2]), std::atoi(argv[3]));
  for (int i = 4; i < argc; ++i) {
    const cv::Mat grey = cv::imread(argv[i], cv::IMREAD_GRAYSCALE);
    if (grey.empty()) return 1;
    std::vector<cv::Point2f> corners;
    const double start = ProcessorSeconds();
    const bool whole = cv::findChessboardCorners(grey, pattern, corners);
    if (whole)
      cv::cornerSubPix(grey, corners, cv::Size(kWindow, kWindow), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
    std::printf("%d %.4f\n", whole ? 1 : 0, 1000 * (ProcessorSeconds() - start));
  }
  return 0;
}

bool wanted(const std::string& name) {
  const std::vector<std::string>& sets = options().sets;
  return sets.empty() || std::find(sets.begin(), sets.end(), name) != sets.end();
}

void registerAll() {
  const struct {
    const char* name;
    int width, height;
  } sizes[] = {{"1MP", 1224, 816}, {"6MP", 3000, 2000}, {"24MP", 6000, 4000}, {"45MP", 8208, 5472}};
  if (wanted("sample charts"))
    benchmark::RegisterBenchmark("BM_Detection/sample_charts",
                                 [](benchmark::State& s) {
                                   static const Set set = sampleCharts();
                                   compare(s, set);
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  for (const auto& size : sizes) {
    if (!wanted(size.name)) continue;
    const std::string name = size.name;
    const int width = size.width, height = size.height;
    benchmark::RegisterBenchmark(("BM_Detection/" + name).c_str(),
                                 [=](benchmark::State& s) {
                                   const Set set = renderedSet(name, width, height);
                                   compare(s, set);
                                   for (const std::string& f : set.files) std::filesystem::remove(f);
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

}  // namespace detection_cost_bench

KESTRIN_BENCH_MAIN(
        .before =
            [](int& argc, char** argv) {
              using namespace detection_cost_bench;
              if (argc >= 4 && std::strcmp(argv[1], "--opencv_peer") == 0) return peer(argc, argv);
              kestrin_bench::TakeFlags(
                  argc, argv, {"--detection_sets", "--detection_rounds", "--detection_dump", "--detection_views"},
                  [](std::string_view name, const std::string& value) {
                    if (value.empty()) return;
                    if (name == "--detection_sets") options().sets = split(value);
                    if (name == "--detection_rounds") options().rounds = std::max(1, std::atoi(value.c_str()));
                    if (name == "--detection_dump") options().dump = value;
                    if (name == "--detection_views") options().views = size_t(std::max(1, std::atoi(value.c_str())));
                  });
              // Ours runs as in the calibration command, with the project's allocator.
              kst::InstallOpenCVMemoryManager();
              folder() =
                  std::filesystem::temp_directory_path() / ("kestrin-detection-cost-" + std::to_string(getpid()));
              std::filesystem::create_directories(folder());
              registerAll();
              return -1;
            },
        .after = [] { std::filesystem::remove_all(detection_cost_bench::folder()); })
