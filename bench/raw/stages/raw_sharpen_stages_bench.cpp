// The sharpening stages through the pipe on a 24-megapixel 16-bit image of
// noise at 1 and 8 workers: capture (luminance) sharpening with and without
// its edge mask, RGB sharpening and output sharpening. Reading and writing
// the images is part of every run.
#include <benchmark/benchmark.h>

#include <functional>

#include "bench/BenchMain.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "bench/raw/pipe/NoisePeers.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"
#include "raw/stages/wz_stage_sharpen.h"

namespace raw_sharpen_stages_bench {

namespace {

// Measures sharpening stages inside a complete pipe instead of as bare kernels. Each benchmark
// prepares its settings or recipe once, then passes Run a lambda that appends the one stage under
// test, and the shared noise runner does the rest. The worker count is not read here: it travels
// in state as range(0), while the two benchmarks with a mask take its strength from range(1).
wz_params Settings(int32 masking) {
  wz_params p;
  p.fAdjust.fProcessVersion = wz_process_version(0x06070000u);
  p.fAdjust.Set(wz_Sharpness, 40);
  p.fAdjust.Set(wz_adjust_param_index_of("SharpenRadius"), 10);
  p.fAdjust.Set(wz_adjust_param_index_of("SharpenDetail"), 25);
  p.fAdjust.Set(wz_adjust_param_index_of("SharpenEdgeMasking"), masking);
  return p;
}

void Run(benchmark::State& state, const std::function<void(dng_host&, wz_pipe&)>& append) {
  // The lambdas refer to params or recipe in the calling benchmark, and those locals live until
  // this call returns.
  kestrin_bench::RunStagesOverNoise(state, append);
}

void BM_Sharpen2Stage(benchmark::State& state) {
  const wz_params params = Settings(int32(state.range(1)));
  Run(state, [&](dng_host& host, wz_pipe& pipe) { AppendStage_Sharpen2(host, pipe, 3, params, 1.0); });
}

void BM_Sharpen3Stage(benchmark::State& state) {
  const wz_params params = Settings(int32(state.range(1)));
  Run(state, [&](dng_host& host, wz_pipe& pipe) { AppendStage_Sharpen3(host, pipe, params, 1.0, 1.0, true, 1.0); });
}

void BM_OutputSharpenStage(benchmark::State& state) {
  // Only these five fields are set; the others keep what the recipe's own construction gives them.
  wz_output_sharpen_recipe recipe;
  recipe.fAmount1 = 1.0;
  recipe.fThreshold = 1;
  recipe.fBlend = 0.8;
  recipe.fSigma2 = 1.5;
  recipe.fAmount2 = 0.5;
  Run(state, [&](dng_host& host, wz_pipe& pipe) { AppendStage_OutputSharpen(host, pipe, recipe); });
}

void WorkersAndMask(benchmark::internal::Benchmark* b) {
  // The order of the names must match the order of the values, because the code reads masking as
  // range(1). {8, 30} means 8 workers with masking 30, and masking 0 is the case without a mask.
  b->ArgNames({"workers", "masking"})->Args({1, 0})->Args({8, 0})->Args({1, 30})->Args({8, 30});
  // Wall time is used because CPU time of the main thread would not count work done on other
  // threads.
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_Sharpen2Stage)->Apply(WorkersAndMask);
BENCHMARK(BM_Sharpen3Stage)->Apply(WorkersAndMask);
// Takes the worker count alone, since this benchmark never reads range(1).
BENCHMARK(BM_OutputSharpenStage)->ArgName("workers")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace raw_sharpen_stages_bench

KESTRIN_BENCH_MAIN()
