// The automatic lateral-CA measurement on the 24-megapixel (6000 x 4000)
// three-plane 16-bit noise image at 1 and 8 workers: two median passes, the
// log encoding and the per-tile means, then the shift study (two pipe runs
// over the whole image), wall time. And the warp's per-point mapping of one
// plane over the same size, on one thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "bench/raw/pipe/NoisePeers.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_thread.h"
#include "raw/stages/wz_auto_lateral_ca_warp.h"

namespace raw_auto_ca_bench {

namespace {

const dng_int_rect kImage(0, 0, kestrin_bench::kNoiseHeight, kestrin_bench::kNoiseWidth);

void BM_AutoLateralCAMeasure(benchmark::State& state) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = kestrin_bench::NoiseImage();
  wz_host host;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NewAutoLateralCAWarp(src, host, kImage, 1.5, 1.0, 0.0));
  }
  wz_set_bench_thread_maximum(0);
  kestrin_bench::ReportNoiseRate(state);
}

void BM_AutoLateralCAMapBuffer(benchmark::State& state) {
  wz_host host;
  const std::unique_ptr<wz_auto_lateral_ca_warp> warp =
      NewAutoLateralCAWarp(kestrin_bench::NoiseImage(), host, kImage, 1.5, 1.0, 0.0);
  warp->Initialize(host, kImage, kImage, kImage, kImage, kImage, kImage, false);
  const uint32 cols = uint32(kImage.Width());
  std::vector<float> v(cols), h(cols);
  for (auto _ : state) {
    for (int32 r = 0; r < kImage.b; ++r) {
      for (uint32 c = 0; c < cols; ++c) {
        v[c] = float(r);
        h[c] = float(c);
      }
      warp->MapBuffer(v.data(), h.data(), 1, cols, int32(cols), 0);
    }
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kImage.Width()) * kImage.Height());
}

}  // namespace

BENCHMARK(BM_AutoLateralCAMeasure)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("workers")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_AutoLateralCAMapBuffer)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace raw_auto_ca_bench

KESTRIN_BENCH_MAIN()
