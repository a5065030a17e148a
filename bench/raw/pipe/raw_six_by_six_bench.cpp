// The six-by-six layout's full-size demosaic of a 24-megapixel (6000 x 4000)
// mosaic of noise at 1 and 8 workers (wall time, megapixels a second), the
// pipe with its chroma cleaning and the demosaic stage alone in float.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchMain.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_six_by_six_demosaic.h"
#include "raw/pipe/wz_thread.h"

namespace raw_six_by_six_bench {

namespace {

constexpr int32 kW = kestrin_bench::kNoiseWidth, kH = kestrin_bench::kNoiseHeight;

void BM_SixBySixDemosaic(benchmark::State& state) {
  const dng_simple_image& mosaic = kestrin_bench::NoiseMosaic();
  const bool full = state.range(0) == 1;
  wz_set_bench_thread_maximum(uint32(state.range(1)));
  dng_simple_image out(mosaic.Bounds(), 3, ttShort, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) InterpolateFuji6x6(host, nullptr, mosaic, out, 0, full);
  wz_set_bench_thread_maximum(0);
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SixBySixDemosaic)
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({2, 1})
    ->Args({2, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

}  // namespace raw_six_by_six_bench

KESTRIN_BENCH_MAIN()
