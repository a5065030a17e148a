// "Generate Profiles" on one group of ten 24-megapixel chart views: the
// calibration command's detection, fits and profile write, beside OpenCV's
// chessboard search, sub-pixel refinement and calibrateCamera on the same
// images. Reports both wall times and their ratio (OpenCV / command).
//
//   command_bench [--benchmark_...]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchMain.h"
#include "app/shell/ParentNode.h"
#include "app/windows/CalibrationSink.h"
#include "app/windows/ZururCommand.h"
#include "bench/app/windows/ChartViews.h"
#include "tests/app/windows/QuietSink.h"
#include "xmp/XMP.hpp"

namespace command_bench {

namespace {

namespace fs = std::filesystem;
using chart_bench::Clock;
using chart_bench::Seconds;

// Inner corners are one fewer than squares each way, so the group's setting below adds one to get
// 13 and 10, while OpenCV's pattern size takes these as they are.
constexpr int kWidth = 6000, kHeight = 4000, kViews = 10;
constexpr int kColumns = 12, kRows = 9;  // inner corners of 13 x 10 squares

// The static renders the views on the first call only. The benchmark makes that call before its
// loop, so rendering falls in neither side's time.
const std::vector<cv::Mat>& Views() {
  static const std::vector<cv::Mat> views = [] {
    std::vector<cv::Mat> v;
    for (int i = 0; i < kViews; ++i)
      v.push_back(chart_bench::RenderFullResolutionView(size_t(i), kWidth, kHeight, kColumns, kRows, 4));
    return v;
  }();
  return views;
}

void BM_CommandBesideOpenCv(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / "kestrin-command-bench";
  // Clears what an interrupted earlier run may have left, as the folder's name is the same each
  // time.
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  // The nodes' settings read preferences: those of a home of the bench's own.
  setenv("HOME", (dir / "home").c_str(), 1);
  // Set as well as HOME, because an inherited XDG variable would otherwise take precedence over
  // it.
  setenv("XDG_CONFIG_HOME", (dir / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
  SXMPMeta::Initialize();
  const std::vector<cv::Mat>& views = Views();
  for (auto _ : state) {
    kst::ParentNode root("Base", kst::ParentNode::kGroup, kst::ExifData());
    kst::ExifData exif;
    exif.Make = "Maker";
    exif.Model = "Bench Cam";
    auto* group = new kst::ParentNode("Focus Distance Group", kst::ParentNode::kGroup, exif);
    group->Setting = kst::Setting(kst::Setting::BuiltInDefaults{});
    group->Setting.NumberInRow = kColumns + 1;
    group->Setting.NumberInColumn = kRows + 1;
    group->Setting.PhysicalDimension = 72;
    root.Children.push_back(group);
    // The tree is linked by hand in both directions: each node goes into its parent's Children and
    // gets its Parent set.
    group->Parent = &root;
    for (int i = 0; i < kViews; ++i) {
      auto* image =
          new kst::ParentNode(Tarvo::CString::FromUTF8("view" + std::to_string(i)), kst::ParentNode::kImage, exif);
      image->CheckState = kst::ParentNode::kTicked;
      // The index into the views, which the image loader below reads back from the node.
      image->RuntimeValue1 = i;
      group->Children.push_back(image);
      image->Parent = group;
    }
    kst::ZururCommand command;
    command.SetImageLoader([&](kst::ParentNode& node, cv::Mat& image) -> int32_t {
      // Assigning a cv::Mat shares its pixels, so the command's time holds neither decoding nor a
      // copy of the image.
      image = views[size_t(node.RuntimeValue1)];
      return 0;
    });
    kst::ZururCommand::RunInputs inputs;
    inputs.profileFolder = dir.string();
    inputs.promptForLocation = false;
    kst::QuietSink sink;
    // Only Run is timed; building the tree and printing the errors stay outside.
    const auto start = Clock::now();
    command.Run(sink, &root, inputs);
    const double ours = Seconds(start);
    for (const std::string& e : sink.errors) std::fprintf(stderr, "command: %s\n", e.c_str());

    // OpenCV on the same images.
    const auto opencvStart = Clock::now();
    std::vector<std::vector<cv::Point3f>> object;
    std::vector<std::vector<cv::Point2f>> corners;
    // Row by row with the column running fastest, the order in which findChessboardCorners returns
    // its corners: row 1, column 2 is entry 1 * 12 + 2 = 14, at (144, 72, 0).
    std::vector<cv::Point3f> board;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) board.emplace_back(float(c * 72), float(r * 72), 0.f);
    for (const cv::Mat& view : views) {
      cv::Mat grey;
      cv::cvtColor(view, grey, cv::COLOR_BGR2GRAY);
      std::vector<cv::Point2f> found;
      // A view without a board is left out of both lists, which keeps them paired by index; its
      // search still counts in OpenCV's time.
      if (!cv::findChessboardCorners(grey, cv::Size(kColumns, kRows), found)) continue;
      cv::cornerSubPix(grey, found, cv::Size(11, 11), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
      corners.push_back(found);
      object.push_back(board);
    }
    double rms = 0;
    // With fewer than three boards no fit is run and rms stays 0, so read that counter together
    // with opencv_found.
    if (object.size() >= 3) {
      cv::Mat K, dist;
      std::vector<cv::Mat> rvecs, tvecs;
      rms = cv::calibrateCamera(object, corners, cv::Size(kWidth, kHeight), K, dist, rvecs, tvecs);
    }
    const double opencv = Seconds(opencvStart);
    state.counters["command_s"] = ours;
    state.counters["opencv_s"] = opencv;
    // Above 1 the command is the faster: 10 s against 4 s gives 2.5.
    state.counters["opencv_per_command"] = opencv / ours;
    state.counters["opencv_found"] = double(object.size());
    state.counters["opencv_rms_px"] = rms;
    state.counters["profile_written"] = command.LastWrittenFile().empty() ? 0 : 1;
  }
  SXMPMeta::Terminate();
  fs::remove_all(dir);
}

// The reported time spans the whole iteration, both sides and the setup; the counters hold the
// separate times.
BENCHMARK(BM_CommandBesideOpenCv)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

}  // namespace command_bench

KESTRIN_BENCH_MAIN()
