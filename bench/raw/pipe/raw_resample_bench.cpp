// Reducing the 24-megapixel (6000 x 4000) three-plane 16-bit noise image to
// one megapixel (1224 x 816) at 1 and 8 workers (wall time): the host's
// image resampling with its box pyramid, and the four-lobe Lanczos kernel
// over the whole image; beside vips resize and ImageMagick on the same
// pixels, each from its own memory-mapped format (vips' native file,
// ImageMagick's pixel cache) so that decoding stays out of their times, with
// their thread counts set to the workers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/raw/pipe/NoiseImage.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_resample.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/RunProgram.h"

namespace {

constexpr int32 kDstW = 1224, kDstH = 816;
const dng_int_rect kDst(0, 0, kDstH, kDstW);

void Report(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(
      double(kestrin_bench::kNoiseWidth) * kestrin_bench::kNoiseHeight * 1e-6 * double(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_ResampleImagePyramid(benchmark::State& state) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = kestrin_bench::NoiseImage();
  wz_image dst(kDst, kestrin_bench::kNoisePlanes, ttShort, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) wz_resample_image(host, src, dst, true, true);
  wz_set_bench_thread_maximum(0);
  Report(state);
}

void BM_ResampleLanczos(benchmark::State& state) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = kestrin_bench::NoiseImage();
  wz_image dst(kDst, kestrin_bench::kNoisePlanes, ttShort, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) wz_resample_image_with(host, src, dst, dng_resample_lanczos::Get());
  wz_set_bench_thread_maximum(0);
  Report(state);
}

// The noise image as a 16-bit PPM and the peers' own formats of it, once.
const std::filesystem::path& PeerFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrin-resample-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / "in.ppm", std::ios::binary);
    out << "P6\n" << kestrin_bench::kNoiseWidth << " " << kestrin_bench::kNoiseHeight << "\n65535\n";
    for (uint16_t v : kestrin_bench::NoiseSamples()) out.put(char(v >> 8)).put(char(v & 0xFF));
    out.close();
    kestrin_test::RunProgram({"/usr/bin/vips", "copy", (dir / "in.ppm").string(), (dir / "in.v").string()});
    kestrin_test::RunProgram({"/usr/bin/convert-im6.q16", (dir / "in.ppm").string(), (dir / "in.mpc").string()});
    std::atexit([] { std::filesystem::remove_all(PeerFolder()); });
    return dir;
  }();
  return folder;
}

void RunPeer(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (kestrin_test::RunProgram(args) != 0) {
      state.SkipWithError("peer failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  Report(state);
}

void BM_VipsResize(benchmark::State& state) {
  const std::filesystem::path& dir = PeerFolder();
  setenv("VIPS_CONCURRENCY", std::to_string(state.range(0)).c_str(), 1);
  RunPeer(state, {"/usr/bin/vips", "resize", (dir / "in.v").string(), (dir / "out.v").string(), "0.204", "--kernel",
                  "lanczos3"});
}

void BM_ImageMagickLanczos(benchmark::State& state) {
  const std::filesystem::path& dir = PeerFolder();
  RunPeer(state, {"/usr/bin/convert-im6.q16", "-limit", "thread", std::to_string(state.range(0)),
                  (dir / "in.mpc").string(), "-filter", "Lanczos", "-define", "filter:lobes=4", "-resize",
                  std::to_string(kDstW) + "x" + std::to_string(kDstH) + "!", "null:"});
}

void Workers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

void PeerWorkers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(8)->ArgName("threads")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

}  // namespace

BENCHMARK(BM_ResampleImagePyramid)->Apply(Workers);
BENCHMARK(BM_ResampleLanczos)->Apply(Workers);
BENCHMARK(BM_VipsResize)->Apply(PeerWorkers);
BENCHMARK(BM_ImageMagickLanczos)->Apply(PeerWorkers);
BENCHMARK_MAIN();
