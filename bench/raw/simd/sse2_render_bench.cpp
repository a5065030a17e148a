// A develop of a synthetic 24-megapixel Bayer DNG (a chart scene written by
// tests/data/raw/bayer_scenes.py) with the reference raw kernels and with
// every SSE2 one installed, one render thread: with the default settings,
// and with settings that also run the geometry (keystone, rotation, manual
// distortion), the exposure and the local tone map. The SSE2 runs also
// report, as "differing" and "worst", how many 16-bit output samples differ
// from the reference develop and by how many codes at most, and as
// "ratio" their time over the reference develop's (below 1 is faster).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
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

// range(0): 1 for the busy settings.
void BM_DevelopReference(benchmark::State& state) {
  wz_set_bench_thread_maximum(1);
  for (auto _ : state) benchmark::DoNotOptimize(Develop(false, state.range(0) != 0));
  wz_set_bench_thread_maximum(0);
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
  const auto start = std::chrono::steady_clock::now();
  const std::vector<uint16> ref = Develop(false, busy);
  const double refSeconds = Seconds(start);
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

BENCHMARK(BM_DevelopReference)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DevelopSSE2)->ArgName("busy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

}  // namespace sse2_render_bench

KESTRIN_BENCH_MAIN()
