// The six-by-six layout's full-size demosaic of a 24-megapixel (6000 x 3996)
// mosaic of noise at 1 and 8 workers (wall time, megapixels a second), the
// pipe with its chroma cleaning and the demosaic stage alone in float.
#include <benchmark/benchmark.h>

#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_bayer_demosaic.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_six_by_six_demosaic.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_stage_tone.h"
#include "raw/pipe/wz_thread.h"

namespace {

constexpr int32 kW = 6000, kH = 3996;

const dng_simple_image& Mosaic() {
  static const std::unique_ptr<dng_simple_image> mosaic = [] {
    auto image = std::make_unique<dng_simple_image>(dng_int_rect(0, 0, kH, kW), 1, ttShort, gDefaultDNGAllocator);
    for (int32 r = 0; r < kH; ++r) {
      uint16* row = const_cast<dng_pixel_buffer&>(image->Buffer()).DirtyPixel_T<uint16>(r, 0, 0);
      for (int32 c = 0; c < kW; ++c) row[c] = uint16((uint32(r) * 2654435761u ^ uint32(c) * 40503u) >> 9);
    }
    return image;
  }();
  return *mosaic;
}

void BM_SixBySixDemosaic(benchmark::State& state) {
  const dng_simple_image& mosaic = Mosaic();
  const bool full = state.range(0) == 1;
  wz_set_bench_thread_maximum(uint32(state.range(1)));
  dng_simple_image out(mosaic.Bounds(), 3, ttShort, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) {
    if (full) {
      InterpolateFuji6x6(host, nullptr, mosaic, out, 0);
      continue;
    }
    wz_pipe pipe;
    wz_stage_cfa_get_image reader(mosaic, 0, 6, 6);
    pipe.AppendStage(&reader, false);
    AppendStage_LinearToLog2(pipe, 1, 1.0 / 4096.0);
    pipe.AppendStage(new wz_stage_fuji6x6(nullptr), true);
    AppendStage_Log2ToLinear(pipe, 3, 1.0 / 4096.0, true);
    wz_stage_put_image writer(&out, false);
    pipe.AppendStage(&writer, false);
    pipe.PrepareAndRun(host, out.Bounds(), wz_buffer_16, wz_buffer_none);
  }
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

BENCHMARK_MAIN();
