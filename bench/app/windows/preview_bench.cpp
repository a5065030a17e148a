// The image preview and the thumbnail strip on a 24-megapixel (6000 x 4000)
// 16-bit CFA DNG, in a headless window with the application's draw thread,
// beside `dcraw -h -w` (a half-size development with the camera's white
// balance) on the same file, timed in turns (wall time: the reads and
// draws run on their own threads, the peer as a process of its own):
//   BM_SelectToFirstPreview  from selecting the image to its first preview
//                            painted (the read at preview size and the draw);
//   BM_SelectToFullImage     the same, then the full read the half-second
//                            dwell starts (the headless clock is moved on,
//                            not waited for) and its draw;
//   BM_TwentyThumbnails      a strip of 20 such images from showing the group
//                            to every cell read and rendered, beside dcraw
//                            on the 20 files one after another;
//   BM_FirstPreviewFresh     the first preview of an 1800 x 1200 chart DNG
//                            (the chart photographs' generator) in a process
//                            of its own that has read no image before, as
//                            after the program's start: this program again,
//                            which prints the milliseconds from the
//                            selection to the preview painted (the counter
//                            "first_ms"), beside dcraw on the same file.
// The files are made at start by the tests' generators in a temporary folder.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "app/shell/ParentNode.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/windows/DrawThread.h"
#include "app/windows/ImagePreview.h"
#include "app/windows/Thumbnail.h"
#include "app/windows/ThumbnailItem.h"
#include "bench/PeerRatio.h"
#include "framework/core/process/CTimer.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "raw/pipe/wz_engine.h"
#include "raw/pipe/wz_scratch.h"
#include "tests/app/windows/HeadlessHost.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "xmp/TXMPMeta.hpp"

namespace preview_bench {

namespace {

namespace fs = std::filesystem;
using kestrin_test::RunProgram;

constexpr int kStripImages = 20;
constexpr int32_t kWidth = 6000, kHeight = 4000;

struct Setup {
  kestrin_test::TempFolder folder{"kestrin-preview-bench"};
  std::string large;
  std::vector<std::string> strip;
  bool made = false;
  std::unique_ptr<kst::DrawThread> draws;
  std::unique_ptr<kst::ParentNode> group, stripGroup;
  kst::ParentNode* image = nullptr;
  std::unique_ptr<kestrin_test::HeadlessHost> host;
  kst::ImagePreview* preview = nullptr;
  kst::Thumbnail* thumbnails = nullptr;

  Setup() {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
      setenv(name, (folder / "user").c_str(), 1);
    fs::create_directories(folder / "user");
    large = folder / "large.dng";
    made = RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/support/write_dng.py", "--cfa", large,
                       std::to_string(kWidth), std::to_string(kHeight)}) == 0;
    for (int i = 0; made && i < kStripImages; ++i) {
      strip.push_back(folder / ("strip" + std::to_string(i) + ".dng"));
      fs::create_hard_link(large, strip.back());
    }
    // The heap and the engine's kept tile memory as the program sets them.
    kst::SetCalibrationHeapThresholds();
    TXMPMeta<std::string>::Initialize();
    wz_engine_initialize(nullptr, true, false, 0);
    wz_scratch_keep_freed_tiles();
    KestrinHeadlessSetClock(1000);
    // A screen wide enough for the whole strip, so that every cell is drawn.
    const RECT screen{0, 0, 2800, 1000};
    KestrinHeadlessSetMonitors(&screen, nullptr, 1);
    draws = std::make_unique<kst::DrawThread>();
    group = std::make_unique<kst::ParentNode>(Tarvo::CString("group"), kst::ParentNode::kGroup, kst::ExifData());
    stripGroup = std::make_unique<kst::ParentNode>(Tarvo::CString("strip"), kst::ParentNode::kGroup, kst::ExifData());
    image = Add(*group, large, "large");
    for (size_t i = 0; i < strip.size(); ++i) Add(*stripGroup, strip[i], ("strip" + std::to_string(100 + i)).c_str());
    host = std::make_unique<kestrin_test::HeadlessHost>(Tarvo::CRectL{0, 0, 2640, 900});
    preview = new kst::ImagePreview(host.get(), Tarvo::CRectL{0, 0, 1200, 700});
    thumbnails = new kst::Thumbnail(host.get(), Tarvo::CRectL{0, 700, 2620, 860});
    preview->Initialize();
    thumbnails->Initialize();
    host->Show();
  }
  ~Setup() {
    host.reset();
    draws.reset();
    wz_engine_terminate();
    TXMPMeta<std::string>::Terminate();
  }
  static kst::ParentNode* Add(kst::ParentNode& parent, const std::string& path, const char* name) {
    kst::ExifData exif;
    exif.ImageWidth = kWidth;
    exif.ImageLength = kHeight;
    auto* node = new kst::ParentNode(Tarvo::CString(name), kst::ParentNode::kImage, exif);
    node->Path = Tarvo::CString(path.c_str());
    parent.AddChild(node);
    return node;
  }
  // Hands the preview's reads back, as the main window's timer does, until
  // `count` of them are finished.
  bool WaitForReads(int32_t count) {
    for (int i = 0; i < 600000; ++i) {
      preview->GetThread().HandBackFinishedTasks();
      if (preview->ReadsFinished() >= count) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }
  bool ShowPreview(bool full) {
    preview->ClearImage();
    const int32_t before = preview->ReadsFinished();
    preview->SetImage(image);
    if (!WaitForReads(before + 1)) return false;
    preview->DrawSelfNow();
    if (!full) return preview->GetState() == kst::kReadStateDone;
    KestrinHeadlessAdvanceClock(500);
    Tarvo::FireDueTimers(Tarvo::CTimeStamp::Now());
    if (!WaitForReads(before + 2)) return false;
    preview->DrawSelfNow();
    return preview->GetState() == kst::kReadStateDone;
  }
  bool ShowStrip() {
    thumbnails->Clear();
    thumbnails->ShowGroup(stripGroup.get(), nullptr);
    for (int i = 0; i < 600000; ++i) {
      thumbnails->GetThread().HandBackFinishedTasks();
      bool pending = false;
      for (int32_t c = 0; c < thumbnails->GetItemCount(); ++c)
        pending |= thumbnails->GetThumbnailItem(c)->GetState() == kst::ThumbnailItem::kReadQueued;
      if (!pending) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    thumbnails->DrawSelfNow();
    int rendered = 0;
    for (int32_t c = 0; c < thumbnails->GetItemCount(); ++c)
      rendered += thumbnails->GetThumbnailItem(c)->Pixmap() != nullptr;
    return rendered == kStripImages;
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void Dcraw(const std::string& path) { RunProgram({"dcraw", "-h", "-w", "-c", path}); }

void BM_SelectToFirstPreview(benchmark::State& state) {
  Setup& s = Shared();
  if (!s.made) return state.SkipWithError("the generator failed");
  bool shown = true;
  kestrin_bench::AlternateWithPeer(
      state, [&] { shown = s.ShowPreview(false) && shown; }, [&] { Dcraw(s.large); }, true);
  if (!shown) state.SkipWithError("the preview was not shown");
}
BENCHMARK(BM_SelectToFirstPreview)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SelectToFullImage(benchmark::State& state) {
  Setup& s = Shared();
  if (!s.made) return state.SkipWithError("the generator failed");
  bool shown = true;
  kestrin_bench::AlternateWithPeer(
      state, [&] { shown = s.ShowPreview(true) && shown; }, [&] { Dcraw(s.large); }, true);
  if (!shown) state.SkipWithError("the full image was not shown");
}
BENCHMARK(BM_SelectToFullImage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TwentyThumbnails(benchmark::State& state) {
  Setup& s = Shared();
  if (!s.made) return state.SkipWithError("the generator failed");
  bool shown = true;
  kestrin_bench::AlternateWithPeer(
      state, [&] { shown = s.ShowStrip() && shown; },
      [&] {
        for (const std::string& path : s.strip) Dcraw(path);
      },
      true);
  if (!shown) state.SkipWithError("a thumbnail was not rendered");
  state.counters["images"] = kStripImages;
}
BENCHMARK(BM_TwentyThumbnails)->Unit(benchmark::kMillisecond)->Iterations(1);

// The child's side of BM_FirstPreviewFresh: engine and window as the
// program starts them, then the file selected once; prints milliseconds.
int FirstPreview(const std::string& path) {
  kst::SetCalibrationHeapThresholds();
  TXMPMeta<std::string>::Initialize();
  wz_engine_initialize(nullptr, true, false, 0);
  wz_scratch_keep_freed_tiles();
  KestrinHeadlessSetClock(1000);
  int result = 1;
  {
    kst::DrawThread draws;
    kst::ParentNode group(Tarvo::CString("group"), kst::ParentNode::kGroup, kst::ExifData());
    kst::ExifData exif;
    exif.ImageWidth = 1800;
    exif.ImageLength = 1200;
    auto* node = new kst::ParentNode(Tarvo::CString("chart"), kst::ParentNode::kImage, exif);
    node->Path = Tarvo::CString(path.c_str());
    group.AddChild(node);
    kestrin_test::HeadlessHost host(Tarvo::CRectL{0, 0, 1300, 800});
    auto* preview = new kst::ImagePreview(&host, Tarvo::CRectL{0, 0, 1200, 700});
    preview->Initialize();
    host.Show();
    const auto start = std::chrono::steady_clock::now();
    preview->SetImage(node);
    for (int i = 0; i < 600000 && preview->ReadsFinished() < 1; ++i) {
      preview->GetThread().HandBackFinishedTasks();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    preview->DrawSelfNow();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (preview->GetState() == kst::kReadStateDone) {
      std::printf("%.3f\n", ms);
      result = 0;
    }
  }
  wz_engine_terminate();
  TXMPMeta<std::string>::Terminate();
  return result;
}

std::string gSelf;

void BM_FirstPreviewFresh(benchmark::State& state) {
  static kestrin_test::TempFolder folder{"kestrin-first-preview-bench"};
  const std::string chart = fs::path(folder / "charts") / "view1.dng";
  if (!fs::exists(chart) &&
      RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/app/kestrin/make_chart_dngs.py", "--size",
                  "1800x1200", "--views", "1", KESTRIN_CHART_RENDER, folder / "charts"}) != 0)
    return state.SkipWithError("the generator failed");
  double firstMs = 0;
  bool shown = true;
  kestrin_bench::AlternateWithPeer(
      state,
      [&] {
        const std::string out = kestrin_test::ProgramOutput({gSelf, "--first_preview=" + chart});
        const double ms = std::atof(out.c_str());
        shown = shown && ms > 0;
        firstMs += ms;
      },
      [&] { Dcraw(chart); }, true);
  if (!shown) state.SkipWithError("the preview was not shown");
  state.counters["first_ms"] = firstMs / double(state.iterations());
}
BENCHMARK(BM_FirstPreviewFresh)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

}  // namespace preview_bench

KESTRIN_BENCH_MAIN(.before = [](int& argc, char** argv) {
  using namespace preview_bench;
  setenv("KESTRIN_HEADLESS", "1", 1);
  gSelf = fs::canonical("/proc/self/exe").string();
  // The fresh process a fresh-preview benchmark starts.
  constexpr const char* kFirst = "--first_preview=";
  if (argc == 2 && std::strncmp(argv[1], kFirst, std::strlen(kFirst)) == 0)
    return FirstPreview(argv[1] + std::strlen(kFirst));
  return -1;
})
