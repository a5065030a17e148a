// Image source and sink stages on a 24-megapixel (6000 x 4000), three-plane
// 16-bit image at 1 and 8 workers (wall time, megapixels per second):
// reading into the pipe and writing back as 16 bits, and writing with the
// ordered dither down to 8 bits, on 16-bit and on float tiles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"

namespace {

constexpr int32 kW = 6000, kH = 4000;
constexpr uint32 kPlanes = 3;
const dng_int_rect kImage(0, 0, kH, kW);

const wz_image& Source() {
  static const std::unique_ptr<wz_image> image = [] {
    auto im = std::make_unique<wz_image>(kImage, kPlanes, ttShort, gDefaultDNGAllocator);
    std::vector<uint16_t> v(size_t(kW) * kH * kPlanes);
    uint32_t s = 12345;
    for (uint16_t& x : v) {
      s = s * 1664525u + 1013904223u;
      x = uint16_t(s >> 16);
    }
    dng_pixel_buffer b;
    b.fArea = kImage;
    b.fPlanes = kPlanes;
    b.fColStep = int32(kPlanes);
    b.fRowStep = int32(kW * kPlanes);
    b.fPlaneStep = 1;
    b.fPixelType = ttShort;
    b.fPixelSize = 2;
    b.fData = v.data();
    im->Put(b);
    return im;
  }();
  return *image;
}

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
BENCHMARK_MAIN();
