// The Hasselblad reader and its calibration on one thread: a written
// 39-megapixel model-9 file (7216 x 5412, 16-bit words) with a calibration
// block of diffusion rows, a flat-field gain map and no seam record, read to
// its stage-1 image, and read on through stage 2, where the first list runs
// the diffusion filter, the gain maps, the seam stitcher (measuring its
// strip and applying its best model) and the trim.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/formats/NoisyMosaic.h"
#include "bench/raw/formats/RawReadPeer.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_thread.h"
#include "tests/support/HasselbladWriter.h"

namespace hasselblad_reader_bench {

namespace {

constexpr uint32 kWidth = 7216, kHeight = 5412;

const std::string& File() {
  static const std::string bytes = [] {
    kestrin_test::HasselbladRecipe r;
    r.width = kWidth;
    r.height = kHeight;
    r.model = 9;
    r.cropSize[0] = kWidth - 16;
    r.cropSize[1] = kHeight - 16;
    // A smooth scene with sensor-like noise, the left half 5 levels up.
    r.samples = kestrin_bench::NoisyMosaic(
        kWidth, kHeight, [](uint32_t x, uint32_t y) { return 300 + (x + y) % 1500 + (x < 3631 ? 5 : 0); });
    r.block.diffusionExponent = 14;
    r.block.northSouth[0] = r.block.northSouth[2] = 16;
    r.block.diffusion.reserve(size_t(kHeight) * 10);
    for (uint32 y = 0; y < kHeight; ++y)
      for (int16 v : {200, 200, 200, 200, 3, 3, 300, 300, 2, 2}) r.block.diffusion.push_back(v);
    r.block.stepH = 400;
    r.block.stepV = 400;
    r.block.gridCols = 19;
    r.block.gridRows = 15;
    for (uint32 i = 0; i < 19 * 15; ++i)
      for (uint16 v : {1000, 1010, 990, 1000}) r.block.gainSamples.push_back(uint16(v + i % 7));
    return kestrin_test::WriteHasselblad(r);
  }();
  return bytes;
}

std::unique_ptr<wz_negative> Read(wz_host& host) { return kestrin_bench::ReadToStage1(host, File()); }

void Run(benchmark::State& state, bool stage2) {
  wz_set_bench_thread_maximum(1);
  {
    wz_host host;
    if (!Read(host) || !Read(host)->Stage1Image()) state.SkipWithError("the written file gave no raw image");
  }
  for (auto _ : state) {
    wz_host host;
    std::unique_ptr<wz_negative> negative = Read(host);
    if (stage2) negative->BuildStage2Image(host);
    benchmark::DoNotOptimize(stage2 ? negative->Stage2Image() : negative->Stage1Image());
  }
  wz_set_bench_thread_maximum(0);
  const double megapixels = double(kWidth) * kHeight / 1e6;
  state.counters["MP"] = megapixels;
  state.counters["MP/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_HasselbladStage1(benchmark::State& state) { Run(state, false); }
void BM_HasselbladStage2(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_HasselbladStage1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_HasselbladStage2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

}  // namespace hasselblad_reader_bench

KESTRIN_BENCH_MAIN()
