// The thumbnail strip of a project's raw files at the program's first start
// (nothing in the negative disk cache) against its second (every raw file
// served from the cache): each start is a process of its own that starts
// the engines as the program does, shows the strip of eight 16-bit CFA DNGs
// (about 6 megapixels each, each of its own content) and prints the
// milliseconds from showing the group to every cell rendered and how many
// reads the cache served. Counters "first_ms", "second_ms" and "served"
// (of the second start). Then reads plain, storing and served at 1.6 and
// 24 megapixels (BM_ReadPlainStoringAndServed). The files are made at start by the tests'
// generator in a temporary folder that is also the user's home, so the
// cache folder is the benchmark's own.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchMain.h"
#include "app/shell/ParentNode.h"
#include "app/windows/DrawThread.h"
#include "app/windows/ImageReadTask.h"
#include "app/windows/Thumbnail.h"
#include "app/windows/ThumbnailItem.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "raw/input/wz_negative.h"
#include "raw/pipe/wz_engine.h"
#include "raw/pipe/wz_negative_cache.h"
#include "tests/app/windows/HeadlessHost.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "xmp/TXMPMeta.hpp"

namespace negative_cache_bench {

namespace {

namespace fs = std::filesystem;

constexpr int kImages = 8;

// The child's side: the engines as the program starts them, the strip of
// the project's files shown once; prints "milliseconds served".
int ShowProject(const std::string& folder) {
  TXMPMeta<std::string>::Initialize();
  wz_engine_initialize(nullptr, true, true, 0);
  KestrinHeadlessSetClock(1000);
  int result = 1;
  {
    kst::DrawThread draws;
    kst::ParentNode group(Tarvo::CString("project"), kst::ParentNode::kGroup, kst::ExifData());
    kst::ExifData exif;
    exif.ImageWidth = 3000;
    exif.ImageLength = 2000;
    for (int i = 0; i < kImages; ++i) {
      auto* node =
          new kst::ParentNode(Tarvo::CString(("raw" + std::to_string(i)).c_str()), kst::ParentNode::kImage, exif);
      node->Path = Tarvo::CString((fs::path(folder) / ("raw" + std::to_string(i) + ".dng")).c_str());
      group.AddChild(node);
    }
    const RECT screen{0, 0, 2800, 1000};
    KestrinHeadlessSetMonitors(&screen, nullptr, 1);
    kestrin_test::HeadlessHost host(Tarvo::CRectL{0, 0, 2640, 300});
    auto* strip = new kst::Thumbnail(&host, Tarvo::CRectL{0, 0, 2620, 160});
    strip->Initialize();
    host.Show();
    const auto start = std::chrono::steady_clock::now();
    strip->ShowGroup(&group, nullptr);
    for (int i = 0; i < 600000; ++i) {
      strip->GetThread().HandBackFinishedTasks();
      bool pending = false;
      for (int32_t c = 0; c < strip->GetItemCount(); ++c)
        pending |= strip->GetThumbnailItem(c)->GetState() == kst::ThumbnailItem::kReadQueued;
      if (!pending) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    strip->DrawSelfNow();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    int rendered = 0;
    for (int32_t c = 0; c < strip->GetItemCount(); ++c) rendered += strip->GetThumbnailItem(c)->Pixmap() != nullptr;
    if (rendered != kImages) std::fprintf(stderr, "%d of %d cells rendered\n", rendered, kImages);
    if (rendered == kImages) {
      std::printf("%.3f %llu\n", ms, static_cast<unsigned long long>(wz_negative_cache_served_reads()));
      result = 0;
    }
  }
  wz_engine_terminate();
  TXMPMeta<std::string>::Terminate();
  return result;
}

std::string gSelf;

void BM_ProjectStripFirstAndSecondStart(benchmark::State& state) {
  static kestrin_test::TempFolder folder{"kestrin-negative-cache-bench"};
  static bool made = [] {
    for (int i = 0; i < kImages; ++i) {
      const std::string path = folder / ("raw" + std::to_string(i) + ".dng");
      if (kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/support/write_dng.py",
                                    "--cfa", path, std::to_string(3000 + 2 * i), "2000"}) != 0)
        return false;
    }
    return true;
  }();
  if (!made) return state.SkipWithError("the generator failed");
  const fs::path home = folder / "user";
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) setenv(name, home.c_str(), 1);
  double first = 0, second = 0;
  unsigned long long served = 0;
  bool shown = true;
  const auto start = [&](double& ms, unsigned long long* count) {
    std::istringstream out(kestrin_test::ProgramOutput({gSelf, "--show_project=" + folder.Path().string()}));
    double taken = 0;
    unsigned long long reads = 0;
    shown = (out >> taken >> reads) && taken > 0 && shown;
    ms += taken;
    if (count) *count += reads;
  };
  for (auto _ : state) {
    fs::remove_all(home);
    fs::create_directories(home);
    start(first, nullptr);
    start(second, &served);
  }
  if (!shown) state.SkipWithError("the strip was not shown");
  const double n = double(state.iterations());
  state.counters["first_ms"] = first / n;
  state.counters["second_ms"] = second / n;
  state.counters["served"] = double(served) / n;
}
BENCHMARK(BM_ProjectStripFirstAndSecondStart)->Unit(benchmark::kMillisecond)->Iterations(3);

// A read of a CFA DNG of 1.6 or 24 megapixels as the preview makes it, whole
// (its dwell) or at preview size, in this process after one read to warm
// it: with no cache running ("plain_ms"), with the cache empty and writing
// in the background as the engine's does, when the read also stores the
// negative ("first_ms"), and served from the cache ("second_ms"), once the
// store is written ("write_ms" after the first read's return). Ratios
// "first_x" and "second_x" are of the plain read; "cache_mb" and "raw_mb"
// are the cache file's and the raw file's sizes.
void BM_ReadPlainStoringAndServed(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  const bool full = state.range(2) != 0;
  kestrin_test::TempFolder folder{"kestrin-negative-cache-read-bench"};
  const std::string path = folder / "large.dng";
  if (kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/support/write_dng.py", "--cfa",
                                path, std::to_string(width), std::to_string(height)}) != 0)
    return state.SkipWithError("the generator failed");
  // The cache takes its folder from the user's defaults: the benchmark's
  // own user.
  const fs::path home = folder / "user";
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) setenv(name, home.c_str(), 1);
  TXMPMeta<std::string>::Initialize();
  wz_engine_initialize(nullptr, true, false, 0);
  const auto read = [&] {
    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<wz_negative> negative = kst::ReadImageFile(
        nullptr, nullptr, path, full ? 0 : kst::PreviewReadTask::kPreferredSize, !full, kst::kImageReadStreamBuffer);
    benchmark::DoNotOptimize(negative->Stage3Image());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  read();
  double plain = 0, first = 0, written = 0, second = 0, cacheBytes = 0;
  bool served = true;
  for (auto _ : state) {
    plain += read();
    wz_negative_cache cache("", 4.0, true);
    for (const auto& entry : fs::directory_iterator(cache.FolderPath())) fs::remove(entry.path());
    wz_install_negative_cache(&cache);
    first += read();
    const auto start = std::chrono::steady_clock::now();
    cache.Flush();
    written += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (const auto& entry : fs::directory_iterator(cache.FolderPath()))
      if (entry.path().filename().string().rfind("Cache", 0) == 0) cacheBytes += double(entry.file_size());
    const uint64 before = wz_negative_cache_served_reads();
    second += read();
    served = served && wz_negative_cache_served_reads() == before + 1;
    wz_install_negative_cache(nullptr);
  }
  wz_engine_terminate();
  TXMPMeta<std::string>::Terminate();
  if (!served) state.SkipWithError("the second read was not served from the cache");
  const double n = double(state.iterations());
  state.counters["plain_ms"] = plain / n;
  state.counters["first_ms"] = first / n;
  state.counters["write_ms"] = written / n;
  state.counters["second_ms"] = second / n;
  state.counters["first_x"] = first / plain;
  state.counters["second_x"] = second / plain;
  state.counters["cache_mb"] = cacheBytes / n / 1e6;
  state.counters["raw_mb"] = double(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_ReadPlainStoringAndServed)
    ->ArgNames({"w", "h", "full"})
    ->Args({1600, 1200, 1})
    ->Args({1600, 1200, 0})
    ->Args({6000, 4000, 1})
    ->Args({6000, 4000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

}  // namespace negative_cache_bench

KESTRIN_BENCH_MAIN(.before = [](int& argc, char** argv) {
  using namespace negative_cache_bench;
  setenv("KESTRIN_HEADLESS", "1", 1);
  gSelf = fs::canonical("/proc/self/exe").string();
  constexpr const char* kShow = "--show_project=";
  if (argc == 2 && std::strncmp(argv[1], kShow, std::strlen(kShow)) == 0)
    return ShowProject(argv[1] + std::strlen(kShow));
  return -1;
})
