// The full-size demosaic (mode 0, twice the rows out) and the 1 x 2 and 2 x 4
// reductions of a 24-megapixel (6000 x 4000) two-by-four mosaic of noise at
// 1 and 8 workers (wall time, source megapixels a second).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/BenchMain.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_fuji_demosaic.h"
#include "raw/pipe/wz_thread.h"

namespace raw_two_by_four_bench {

namespace {

// Runs one of three demosaic routines on the shared noise mosaic, chosen by the first benchmark
// argument, with the second setting the worker limit. The mosaic, output image and host are
// prepared before the loop, so iterations time the interpolation alone and overwrite the same
// output. The limit is set back to 0 afterwards.
constexpr int32 kW = kestrin_bench::kNoiseWidth, kH = kestrin_bench::kNoiseHeight;

void BM_TwoByFourReduction(benchmark::State& state) {
  const dng_simple_image& mosaic = kestrin_bench::NoiseMosaic();
  const int64_t mode = state.range(0);
  const bool half = mode == 1;
  wz_set_bench_thread_maximum(uint32(state.range(1)));
  // The output must have the shape its routine produces: 8000 x 6000 rows by columns for mode 0,
  // 4000 x 3000 for mode 1, and 2000 x 1500 otherwise.
  const dng_int_rect bounds = mode == 0 ? dng_int_rect(0, 0, 2 * kH, kW)
                              : half    ? dng_int_rect(0, 0, kH, kW / 2)
                                        : dng_int_rect(0, 0, kH / 2, kW / 4);
  dng_simple_image out(bounds, 3, ttShort, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) {
    if (mode == 0) {
      InterpolateFuji(host, mosaic, out, 0);
    } else if (half) {
      InterpolateFastFuji1by2(host, mosaic, out, 0);
    } else {
      InterpolateFastFuji2by4(host, mosaic, out, 0);
    }
  }
  wz_set_bench_thread_maximum(0);
  // Counts 24 source megapixels in each mode, so rates compare input handled, not pixels written.
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TwoByFourReduction)
    ->Args({0, 1})
    ->Args({0, 8})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({2, 1})
    ->Args({2, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

}  // namespace raw_two_by_four_bench

KESTRIN_BENCH_MAIN()
