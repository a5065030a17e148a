// Image source and sink stages on a 24-megapixel (6000 x 4000), three-plane
// 16-bit image at 1 and 8 workers (wall time, megapixels per second):
// reading into the pipe and writing back as 16 bits, and writing with the
// ordered dither down to 8 bits, on 16-bit and on float tiles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"

namespace raw_stages_bench {

namespace {

constexpr int32 kW = kestrin_bench::kNoiseWidth, kH = kestrin_bench::kNoiseHeight;
constexpr uint32 kPlanes = kestrin_bench::kNoisePlanes;
const dng_int_rect kImage(0, 0, kH, kW);

const wz_image& Source() { return kestrin_bench::NoiseImage(); }

void RunCopy(benchmark::State& state, uint32 dstType, uint32 kind) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  const wz_image& src = Source();
  wz_image dst(kImage, kPlanes, dstType, gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) {
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    AppendStage_PutImage(pipe, dst);
    pipe.PrepareAndRun(host, kImage, kind);
  }
  wz_set_bench_thread_maximum(0);
  state.counters["MP/s"] =
      benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GetPut16(benchmark::State& state) { RunCopy(state, ttShort, wz_buffer_16); }
void BM_GetPutDither8(benchmark::State& state) { RunCopy(state, ttByte, wz_buffer_16); }
void BM_GetPutFloatTilesDither8(benchmark::State& state) { RunCopy(state, ttByte, wz_buffer_32); }

void Workers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_GetPut16)->Apply(Workers);
BENCHMARK(BM_GetPutDither8)->Apply(Workers);
BENCHMARK(BM_GetPutFloatTilesDither8)->Apply(Workers);

}  // namespace raw_stages_bench

KESTRIN_BENCH_MAIN()
