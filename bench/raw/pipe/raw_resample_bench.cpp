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

#include "bench/BenchMain.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "bench/raw/pipe/NoisePeers.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_resample.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/RunProgram.h"

namespace raw_resample_bench {

namespace {

constexpr int32 kDstW = 1224, kDstH = 816;
const dng_int_rect kDst(0, 0, kDstH, kDstW);

void BM_ResampleImagePyramid(benchmark::State& state) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = kestrin_bench::NoiseImage();
  wz_image dst(kDst, kestrin_bench::kNoisePlanes, ttShort, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) wz_resample_image(host, src, dst, true, true);
  wz_set_bench_thread_maximum(0);
  kestrin_bench::ReportNoiseRate(state);
}

void BM_ResampleLanczos(benchmark::State& state) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = kestrin_bench::NoiseImage();
  wz_image dst(kDst, kestrin_bench::kNoisePlanes, ttShort, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) wz_resample_image_with(host, src, dst, dng_resample_lanczos::Get());
  wz_set_bench_thread_maximum(0);
  kestrin_bench::ReportNoiseRate(state);
}

void BM_VipsResize(benchmark::State& state) {
  const std::filesystem::path& dir = kestrin_bench::NoisePeerFolder();
  setenv("VIPS_CONCURRENCY", std::to_string(state.range(0)).c_str(), 1);
  kestrin_bench::RunNoisePeer(state, {"/usr/bin/vips", "resize", (dir / "in.v").string(), (dir / "out.v").string(),
                                      "0.204", "--kernel", "lanczos3"});
}

void BM_ImageMagickLanczos(benchmark::State& state) {
  const std::filesystem::path& dir = kestrin_bench::NoisePeerFolder();
  kestrin_bench::RunNoisePeer(state, {"/usr/bin/convert-im6.q16", "-limit", "thread", std::to_string(state.range(0)),
                                      (dir / "in.mpc").string(), "-filter", "Lanczos", "-define", "filter:lobes=4",
                                      "-resize", std::to_string(kDstW) + "x" + std::to_string(kDstH) + "!", "null:"});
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

}  // namespace raw_resample_bench

KESTRIN_BENCH_MAIN()
