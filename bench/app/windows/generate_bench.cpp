// "Generate Profiles" from the click to the ".lcp" on disk, beside the
// calibration program on the same files, for two sets made once at start by
// the tests' generator: ten linear raw DNG chart photographs and ten JPEGs
// of another camera (1800 x 1200, 11 x 7 squares, the camera's make and
// model and the lens in EXIF).
//  - ours: the profile-generator pane of a headless window, its Generate
//    Profiles button clicked on a new project with one group of the ten
//    ticked images (squares 11 x 7 of 72 points, the default models:
//    geometric, chromatic, vignetting), the window's loop run until the
//    button reads Generate Profiles again, the profile written into
//    the preferences' profile folder without a prompt and the decoded
//    images kept in the preferences' cache folder, until the run has ended;
//  - peer: the calibration program with the same settings, started with an
//    argument vector and timed to its exit.
// Both sides decode alike: with "warm" 0 every round starts from an empty
// cache folder (the preferences' one emptied for the window, and what the
// window keeps in memory for a next run dropped; none named for the
// program, which then decodes into a folder of its own), with "warm" 1
// each side keeps its decoded images in a cache folder of its own from
// round to round (the program's named with --cache-folder), and the window
// what it keeps in memory, as a second Generate Profiles on the same
// photographs finds them.
// The two run in turns, wall time (both run on several threads), with each
// side's processor time beside it. One round of each before the timing
// checks that both wrote a profile and that the models agree (and fills the
// warm folders); a failure or a disagreement is the benchmark's error.
//
//   generate_bench [--benchmark_...]

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "app/shell/Application.h"
#include "app/shell/BrowserWindowView.h"
#include "app/shell/ImageSetTree.h"
#include "app/shell/ParentNode.h"
#include "app/shell/WorkProject.h"
#include "app/shell/WorkProjectManager.h"
#include "app/shell/read/ImageMetadata.h"
#include "app/shell/read/ProjectImageReader.h"
#include "app/windows/ProfileGenerator.h"
#include "app/windows/ZururCommand.h"
#include "app/windows/ZururFacade.h"
#include "bench/PeerRatio.h"
#include "framework/controls/CButtonControls.h"
#include "framework/core/process/CPlatformDesktopHost.h"
#include "framework/core/process/CProcess.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "tests/app/windows/HeadlessHost.h"
#include "tests/app/windows/MetadataReaders.h"
#include "tests/app/windows/ProfileModelValues.h"
#include "tests/app/windows/QuietSink.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace generate_bench {

namespace {

namespace fs = std::filesystem;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

constexpr int kImages = 10;
constexpr int kSquaresX = 11, kSquaresY = 7, kSquarePoints = 72;
constexpr const char* kSize = "1800x1200";
// The generator's views whose whole chart is found at that size in both
// sets; a partial find would count differently in the two sides' vignette
// sample budgets.
constexpr int kViews[kImages] = {1, 2, 3, 4, 5, 7, 9, 10, 11, 12};

// Takes the calibration command's browser calls: the pane selects each
// image it shows.
class Browser : public kst::BrowserWindowView {
 public:
  void SelectNode(kst::ParentNode*) override {}
  bool HasCurrentImageSet() const override { return true; }
};

// One set of photographs with their metadata as the image import reads it.
struct PhotoSet {
  std::string name;
  int32_t type = kst::kImageTypeDNG;
  bool raw = true;
  std::vector<std::string> files;
  std::vector<kst::ExifData> exif;
};

// The photographs, the user's folders of the run's own and the window.
struct Setup {
  kestrin_test::TempFolder folder{"kestrin-generate-bench"};
  std::unique_ptr<kst::MetadataReaders> readers;
  PhotoSet sets[2];
  std::string error;
  Browser browser;
  std::unique_ptr<kst::Application> application;
  std::unique_ptr<kestrin_test::HeadlessHost> host;
  kst::ProfileGenerator* pane = nullptr;

  Setup() {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      setenv(name, (folder / "user").c_str(), 1);
    setenv("KESTRIN_HEADLESS", "1", 1);
    fs::create_directories(folder / "user");
    fs::create_directories(folder / "peer");
    sets[0].name = "dng";
    sets[1] = {"jpeg", kst::kImageTypeJPEG, false, {}, {}};
    for (PhotoSet& set : sets) {
      const std::string log = folder / "make.log";
      std::vector<std::string> args{kestrin_test::kSystemPython,
                                    KESTRIN_SOURCE_DIR "/tests/app/kestrin/make_chart_dngs.py"};
      if (!set.raw) args.push_back("--jpeg");
      std::string views;
      for (int v : kViews) views += (views.empty() ? "" : ",") + std::to_string(v);
      args.insert(args.end(), {"--size", kSize, "--views", views, KESTRIN_CHART_RENDER, folder / set.name});
      if (RunProgram(args, log) != 0) {
        error = "the chart photographs could not be made: " + Slurp(log);
        return;
      }
    }
    readers = std::make_unique<kst::MetadataReaders>();
    for (PhotoSet& set : sets)
      for (int v : kViews) {
        set.files.push_back(fs::path(folder / set.name) / ("view" + std::to_string(v) + (set.raw ? ".dng" : ".jpg")));
        set.exif.emplace_back();
        kst::ReadImageMetadata(set.exif.back(), set.files.back());
        set.exif.back().FilePath = Tarvo::CString::FromUTF8(set.files.back());
      }
    KestrinHeadlessReset();
    Tarvo::SetDesktopHost(&Tarvo::GetPlatformDesktopHost());
    application = std::make_unique<kst::Application>();
    kst::SetBrowserWindowView(&browser);
    host = std::make_unique<kestrin_test::HeadlessHost>(Tarvo::CRectL{0, 0, 1000, 140});
    const std::string layout = Slurp(KESTRIN_SOURCE_DIR "/tests/data/app/windows/GeneratorWindow.ulvo");
    if (Tarvo::LoadPaneLayout(Tarvo::CLayoutSource::Text(layout.c_str()), host.get()) == nullptr) {
      error = "the generator window's layout did not load";
      return;
    }
    pane =
        dynamic_cast<kst::ProfileGenerator*>(host->FindSubViewByID(Tarvo::CObjID("Project/GenerateProfilePane"), true));
    if (pane == nullptr || pane->GetGenerateButton() == nullptr) error = "the window has no Generate Profiles button";
    kst::WorkProjectManager& preferences = kst::WorkProjectManager::Get();
    preferences.PromptForProfileLocation = false;
  }
  ~Setup() {
    host.reset();
    kst::SetBrowserWindowView(nullptr);
    application.reset();
    Tarvo::SetDesktopHost(nullptr);
    KestrinHeadlessReset();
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

// A click on Generate Profiles for a new project of the set's photographs,
// writing into `folder`; the written file's path, or empty with the errors
// the user would see in `errors`.
std::string ClickGenerate(Setup& setup, const PhotoSet& set, const fs::path& folder, std::string& errors) {
  kst::WorkProjectManager::Get().SetProfileFolder(Tarvo::CString::FromUTF8(folder.string()));
  setup.application->SetProject(kst::WorkProjectManager::Get().NewProject());
  kst::ImageSetTree* tree = setup.application->GetImageSetTree();
  tree->ImageType = set.type;
  const kst::ExifData& first = set.exif.front();
  auto* profile =
      new kst::ParentNode(first.Make + Tarvo::CString(" ") + first.Model, kst::ParentNode::kGroup, kst::ExifData());
  tree->GetRoot()->AddChild(profile);
  profile->Setting.CameraName = first.Model;
  profile->Setting.LensName = first.Lens;
  auto* group = new kst::ParentNode("Focus Distance Group", kst::ParentNode::kGroup, first);
  group->Setting = kst::Setting(kst::Setting::BuiltInDefaults{});
  group->Setting.NumberInRow = kSquaresX;
  group->Setting.NumberInColumn = kSquaresY;
  group->Setting.PhysicalDimension = kSquarePoints;
  profile->AddChild(group);
  for (size_t i = 0; i < set.files.size(); ++i) kst::AddTickedImage(group, set.files[i], set.exif[i]);
  kst::ParentNode::SetTickState(profile, kst::ParentNode::kTicked, false);

  kst::ProfileGenerator& pane = *setup.pane;
  pane.SetCalibrationSteps(kst::ZururFacade::Steps());
  kst::ZururCommand::Instance().ForgetLastWrite();
  pane.GetGenerateButton()->Clicked();
  // The window's own loop, until the button reads Generate Profiles again:
  // it waits for its messages and wakes at its timers (the pane's poll
  // every 10 ms, the hand-back of finished work) or at the worker's word
  // that the run's task ended.
  Tarvo::CProcess& process = *Tarvo::CProcess::GetProcess();
  while (pane.IsGenerating()) process.Pump(0);
  for (const KestrinMessageBoxCall& box : KestrinHeadlessTakeMessageBoxes())
    errors += Tarvo::CString(box.text).ToUTF8String() + "\n";
  const std::string written = kst::ZururCommand::Instance().LastWrittenFile();
  return !written.empty() && fs::exists(written) ? written : std::string();
}

// The calibration program on the same files, its decoded images kept in
// `cacheFolder` when one is named; its exit status.
int RunProgramOnFiles(const Setup& setup, const PhotoSet& set, const std::string& out, const std::string& cacheFolder) {
  std::vector<std::string> args{KESTRIN_CALIBRATE_CHARTS,
                                "--squares-x",
                                std::to_string(kSquaresX),
                                "--squares-y",
                                std::to_string(kSquaresY),
                                "--square-size",
                                std::to_string(kSquarePoints),
                                "--out",
                                out};
  if (set.raw) args.push_back("--raw");
  if (!cacheFolder.empty()) args.insert(args.end(), {"--cache-folder", cacheFolder});
  args.insert(args.end(), set.files.begin(), set.files.end());
  return RunProgram(args, setup.folder / "peer.log");
}

void BM_GenerateBesideProgram(benchmark::State& state) {
  if (!gSetup) gSetup = std::make_unique<Setup>();
  Setup& setup = *gSetup;
  if (!setup.error.empty()) {
    state.SkipWithError(setup.error.c_str());
    return;
  }
  const PhotoSet& set = setup.sets[state.range(0)];
  const bool warm = state.range(1) != 0;
  state.SetLabel(set.name + (warm ? ", warm" : ", cold"));
  const fs::path ourFolder = setup.folder / ("ours-" + set.name);
  const std::string peerFile = fs::path(setup.folder / "peer") / (set.name + ".lcp");
  const fs::path ourCache = setup.folder / ("ours-cache-" + set.name),
                 peerCache = setup.folder / ("peer-cache-" + set.name);
  fs::remove_all(ourCache);
  fs::remove_all(peerCache);
  kst::WorkProjectManager::Get().CacheFolder = Tarvo::CString::FromUTF8(ourCache.string());
  std::string failure, written;
  // Processor time beside the wall time: a load on the machine stretches
  // it far less.
  double oursProcessor = 0, peerProcessor = 0;
  // Each round starts with no profile on disk and a new project, as a
  // first run does.
  const auto ours = [&] {
    fs::remove_all(ourFolder);
    fs::create_directories(ourFolder);
    // Cold is a first run of a newly started window: nothing kept from the
    // round before, on disk or in memory.
    if (!warm) {
      fs::remove_all(ourCache);
      kst::ZururCommand::Instance().ForgetKeptMeasures();
    }
    std::string errors;
    const double start = ProcessorSeconds(RUSAGE_SELF);
    written = ClickGenerate(setup, set, ourFolder, errors);
    oursProcessor += ProcessorSeconds(RUSAGE_SELF) - start;
    if (written.empty() && failure.empty()) failure = "Generate Profiles wrote no profile: " + errors;
  };
  const auto peer = [&] {
    fs::remove(peerFile);
    const double start = ProcessorSeconds(RUSAGE_CHILDREN);
    const int status = RunProgramOnFiles(setup, set, peerFile, warm ? peerCache.string() : std::string());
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

BENCHMARK(BM_GenerateBesideProgram)
    ->ArgNames({"set", "warm"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

}  // namespace generate_bench

KESTRIN_BENCH_MAIN(.after = [] { generate_bench::gSetup.reset(); })
