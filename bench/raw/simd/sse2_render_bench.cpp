// A develop of a synthetic 24-megapixel Bayer DNG (a chart scene written by
// tests/data/raw/bayer_scenes.py) with the reference raw kernels and with
// every SSE2 one installed, one render thread: with the default settings,
// and with settings that also run the geometry (keystone, rotation, manual
// distortion), the exposure and the local tone map. The SSE2 runs also
// report, as "differing" and "worst", how many 16-bit output samples differ
// from the reference develop and by how many codes at most, and as
// "ratio" their time over the reference develop's (below 1 is faster): the
// reference run of the same settings just before, or one of their own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <system_error>
#include <vector>

#include "bench/BenchMain.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_read_negative.h"
#include "raw/kernels/wz_raw_kernel_table.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/pipe/wz_thread.h"
#include "tests/raw/simd/BusyDevelopSettings.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/RunProgram.h"

namespace sse2_render_bench {

namespace {

constexpr int32 kWidth = 6000, kHeight = 4000;

// The written DNG and the generator's other files (about 230 MB), removed
// when the program ends.
struct SceneFolder {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kestrin-sse2-render-bench-" + std::to_string(getpid()));
  SceneFolder() {
    std::filesystem::create_directories(dir);
    kestrin_test::RunProgram({"/usr/bin/python3", KESTRIN_SOURCE_DIR "/tests/data/raw/bayer_scenes.py", dir.string(),
                              std::to_string(kWidth), std::to_string(kHeight), "RGGB", "chart"});
  }
  ~SceneFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
};

const std::string& File() {
  static const SceneFolder folder;
  static const std::string path = (folder.dir / "scene.dng").string();
  return path;
}

std::vector<uint16> Develop(bool sse2, bool busy = false) {
  wz_install_raw_kernels(sse2);
  wz_host host;
  dng_file_stream stream(File().c_str());
  std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
  wz_params settings;
  settings.fOutput.fBitDepth = 16;
  if (busy) kestrin_test::SetBusyDevelopSettings(settings);
  std::unique_ptr<dng_image> image = wz_render_to_new_image_at_crop_size(host, *negative, settings);
  wz_install_raw_kernels(false);
  if (!image) return {};
  return raw_stages_test::ReadImage<uint16>(*image);
}

double Seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The reference develop of the settings the last reference run had, and
// its wall time, so that the SSE2 run of the same settings after it compares
// with that one instead of developing it again.
struct ReferenceDevelop {
  int busy = -1;
  std::vector<uint16> samples;
  double seconds = 0.0;
};
ReferenceDevelop& LastReference() {
  static ReferenceDevelop last;
  return last;
}

// range(0): 1 for the busy settings.
void BM_DevelopReference(benchmark::State& state) {
  const int busy = int(state.range(0));
  ReferenceDevelop& last = LastReference();
  last = ReferenceDevelop();
  wz_set_bench_thread_maximum(1);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    last.samples = Develop(false, busy != 0);
    last.seconds = Seconds(start);
  }
  wz_set_bench_thread_maximum(0);
  last.busy = busy;
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_DevelopSSE2(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  wz_set_bench_thread_maximum(1);
  std::vector<uint16> sse;
  double sseSeconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    sse = Develop(true, busy);
    sseSeconds += Seconds(start);
  }
  ReferenceDevelop& last = LastReference();
  if (last.busy != int(state.range(0))) {
    const auto start = std::chrono::steady_clock::now();
    last.samples = Develop(false, busy);
    last.seconds = Seconds(start);
  }
  const std::vector<uint16> ref = std::move(last.samples);
  const double refSeconds = last.seconds;
  last = ReferenceDevelop();
  wz_set_bench_thread_maximum(0);
  size_t differing = 0;
  int32 worst = 0;
  for (size_t i = 0; i < std::min(ref.size(), sse.size()); ++i) {
    const int32 d = std::abs(int32(ref[i]) - int32(sse[i]));
    differing += d != 0;
    worst = std::max(worst, d);
  }
  if (ref.empty() || ref.size() != sse.size()) state.SkipWithError("the develops differ in size");
  state.counters["differing"] = double(differing);
  state.counters["worst"] = double(worst);
  state.counters["ratio"] = refSeconds > 0.0 ? sseSeconds / double(state.iterations()) / refSeconds : 0.0;
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// Each setting's reference run right before its SSE2 run, which compares
// with it.
BENCHMARK(BM_DevelopReference)->ArgName("busy")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DevelopSSE2)->ArgName("busy")->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DevelopReference)->ArgName("busy")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DevelopSSE2)->ArgName("busy")->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

}  // namespace sse2_render_bench

KESTRIN_BENCH_MAIN()
