// "Generate Profiles" from the click to the ".lcp" on disk, beside the
// calibration program on the same files: eight linear raw DNG chart
// photographs (1200 x 800, 11 x 7 squares, the camera's make and model and
// the lens in EXIF), made once at start by the tests' generator.
//  - ours: the calibration command on a profile node with one group of the
//    eight ticked images, squares 11 x 7 of 72 points and the default
//    models (geometric, chromatic, vignetting), the profile written into a
//    folder without a prompt;
//  - peer: the calibration program with the same settings, started with an
//    argument vector and timed to its exit.
// The two run in turns, wall time (both run on several threads), with each
// side's processor time beside it. One round of each before the timing
// checks that both wrote a profile and that the models agree; a failure or
// a disagreement is the benchmark's error.
//
//   generate_bench [--benchmark_...]

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/ParentNode.h"
#include "app/shell/read/ImageMetadata.h"
#include "app/windows/ZururCommand.h"
#include "bench/PeerRatio.h"
#include "tests/app/windows/MetadataReaders.h"
#include "tests/app/windows/ProfileModelValues.h"
#include "tests/app/windows/QuietSink.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

constexpr int kImages = 8;
constexpr int kSquaresX = 11, kSquaresY = 7, kSquarePoints = 72;

// The photographs, their metadata as the image import reads it, and the
// user's folders of the run's own.
struct Setup {
  kestrin_test::TempFolder folder{"kestrin-generate-bench"};
  std::unique_ptr<kst::MetadataReaders> readers;
  std::vector<std::string> files;
  std::vector<kst::ExifData> exif;
  std::string error;

  Setup() {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      setenv(name, (folder / "user").c_str(), 1);
    fs::create_directories(folder / "user");
    fs::create_directories(folder / "ours");
    fs::create_directories(folder / "peer");
    const std::string log = folder / "make.log";
    if (RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/app/kestrin/make_chart_dngs.py",
                    KESTRIN_CHART_RENDER, folder / "charts"},
                   log) != 0) {
      error = "the chart photographs could not be made: " + Slurp(log);
      return;
    }
    readers = std::make_unique<kst::MetadataReaders>();
    for (int i = 1; i <= kImages; ++i) {
      files.push_back(folder / ("charts/view" + std::to_string(i) + ".dng"));
      exif.emplace_back();
      kst::ReadImageMetadata(exif.back(), files.back());
      exif.back().FilePath = Tarvo::CString::FromUTF8(files.back());
    }
  }
};

std::unique_ptr<Setup> gSetup;

// Processor seconds of this process's threads, or of its children that
// ended.
double ProcessorSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// What Generate Profiles runs on the project's tree; the written file's
// path, or empty with the errors the user would see in `errors`.
std::string RunCommand(const Setup& setup, std::vector<std::string>& errors) {
  kst::ParentNode root("Base", kst::ParentNode::kGroup, kst::ExifData());
  const kst::ExifData& first = setup.exif.front();
  auto* profile =
      new kst::ParentNode(first.Make + Tarvo::CString(" ") + first.Model, kst::ParentNode::kGroup, kst::ExifData());
  root.Children.push_back(profile);
  profile->Parent = &root;
  auto* group = new kst::ParentNode("Focus Distance Group", kst::ParentNode::kGroup, first);
  group->Setting = kst::Setting(kst::Setting::BuiltInDefaults{});
  group->Setting.NumberInRow = kSquaresX;
  group->Setting.NumberInColumn = kSquaresY;
  group->Setting.PhysicalDimension = kSquarePoints;
  profile->Children.push_back(group);
  group->Parent = profile;
  for (size_t i = 0; i < setup.files.size(); ++i) kst::AddTickedImage(group, setup.files[i], setup.exif[i]);
  kst::ZururCommand command;
  kst::QuietSink sink;
  kst::RunCommandQuietly(command, root, setup.folder / "ours", sink);
  errors = sink.errors;
  const std::string written = command.LastWrittenFile();
  return fs::exists(written) ? written : std::string();
}

// The calibration program on the same files; its exit status.
int RunProgramOnFiles(const Setup& setup, const std::string& out) {
  std::vector<std::string> args{KESTRIN_CALIBRATE_CHARTS,
                                "--squares-x",
                                std::to_string(kSquaresX),
                                "--squares-y",
                                std::to_string(kSquaresY),
                                "--square-size",
                                std::to_string(kSquarePoints),
                                "--raw",
                                "--out",
                                out};
  args.insert(args.end(), setup.files.begin(), setup.files.end());
  return RunProgram(args, setup.folder / "peer.log");
}

void BM_GenerateBesideProgram(benchmark::State& state) {
  if (!gSetup) gSetup = std::make_unique<Setup>();
  const Setup& setup = *gSetup;
  if (!setup.error.empty()) {
    state.SkipWithError(setup.error.c_str());
    return;
  }
  const std::string peerFile = setup.folder / "peer/charts.lcp";
  std::string failure, written;
  // Processor time beside the wall time: a load on the machine stretches
  // it far less.
  double oursProcessor = 0, peerProcessor = 0;
  // Each round starts with no profile on disk, as a first run does.
  const auto ours = [&] {
    fs::remove_all(setup.folder / "ours");
    fs::create_directories(setup.folder / "ours");
    std::vector<std::string> errors;
    const double start = ProcessorSeconds(RUSAGE_SELF);
    written = RunCommand(setup, errors);
    oursProcessor += ProcessorSeconds(RUSAGE_SELF) - start;
    if (written.empty() && failure.empty())
      failure = "the command wrote no profile" + (errors.empty() ? std::string() : ": " + errors.front());
  };
  const auto peer = [&] {
    fs::remove(peerFile);
    const double start = ProcessorSeconds(RUSAGE_CHILDREN);
    const int status = RunProgramOnFiles(setup, peerFile);
    peerProcessor += ProcessorSeconds(RUSAGE_CHILDREN) - start;
    if ((status != 0 || !fs::exists(peerFile)) && failure.empty())
      failure = "the calibration program wrote no profile (exit " + std::to_string(status) +
                "): " + Slurp(setup.folder / "peer.log");
  };

  ours();
  peer();
  if (failure.empty()) {
    const std::vector<std::string> mine = kestrin_test::ProfileModelValues(Slurp(written));
    const std::vector<std::string> theirs = kestrin_test::ProfileModelValues(Slurp(peerFile));
    if (mine.empty() || mine != theirs) {
      failure = "the two profiles' models differ:";
      for (size_t i = 0; i < std::max(mine.size(), theirs.size()); ++i) {
        const std::string a = i < mine.size() ? mine[i] : "-", b = i < theirs.size() ? theirs[i] : "-";
        failure += (a == b ? "\n    " : "\n  ! ") + a + "  |  " + b;
      }
    }
  }
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  oursProcessor = peerProcessor = 0;
  kestrin_bench::AlternateWithPeer(state, ours, peer, true);
  if (!failure.empty()) state.SkipWithError(failure.c_str());
  const double rounds = double(state.iterations());
  state.counters["images"] = kImages;
  state.counters["ours_cpu_ms"] = oursProcessor * 1e3 / rounds;
  state.counters["peer_cpu_ms"] = peerProcessor * 1e3 / rounds;
}

BENCHMARK(BM_GenerateBesideProgram)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const int code = kestrin_bench::RunWithRatios(argc, argv, {});
  gSetup.reset();
  return code;
}
