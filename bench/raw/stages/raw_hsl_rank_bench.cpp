// The HSL tuner on a 24-megapixel float render at 1 and 8 workers, and the
// median and rank stages on one 24-megapixel 16-bit plane at one worker
// beside OpenCV's 3 x 3 medianBlur on the same samples with one thread.
// Both repeat the image's edges; the stages' figures include reading and
// writing the images through the pipe.
#include <benchmark/benchmark.h>

#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchMain.h"
#include "bench/RandomSamples.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_params.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"
#include "raw/stages/wz_stage_hsl_tuner.h"
#include "raw/stages/wz_stage_rank.h"

namespace raw_hsl_rank_bench {

namespace {

// The stage benchmarks share Run, which times a whole pipe from source image through the appended
// stage to a destination image; they differ in source, buffer type and the stage their callback
// appends. The HSL tuner works on the noise image, the rank and median stages on a single random
// plane. OpenCV's median wraps the samples that plane was filled from, so its figures compare on
// equal input.
const dng_int_rect kImage(0, 0, kestrin_bench::kNoiseHeight, kestrin_bench::kNoiseWidth);

const std::vector<uint16_t>& PlaneSamples() {
  static const std::vector<uint16_t> samples =
      kestrin_bench::RandomSamples16(size_t(kestrin_bench::kNoiseWidth) * kestrin_bench::kNoiseHeight, 133);
  return samples;
}

const wz_image& PlaneImage() {
  static const std::unique_ptr<wz_image> image = [] {
    auto im = std::make_unique<wz_image>(kImage, 1, ttShort, gDefaultDNGAllocator);
    dng_pixel_buffer b;
    b.fArea = kImage;
    b.fPlanes = 1;
    b.fColStep = 1;
    b.fRowStep = kestrin_bench::kNoiseWidth;
    // With a single plane there is no second one to step to, so the value has no effect on which
    // samples are read.
    b.fPlaneStep = 1;
    b.fPixelType = ttShort;
    b.fPixelSize = 2;
    b.fData = const_cast<uint16_t*>(PlaneSamples().data());
    im->Put(b);
    return im;
  }();
  return *image;
}

// The first benchmark argument must be the worker count, as it is read here for every caller. The
// destination takes its planes and pixel type from the source, whatever buffer type the pipe runs
// in. The pipe is built anew in each iteration, so assembling it is part of the measured time. The
// callback runs only inside this call, so callers can let it refer to their locals.
void Run(benchmark::State& state, const wz_image& src, uint32 kind, const std::function<void(wz_pipe&)>& append) {
  wz_set_bench_thread_maximum(uint32(state.range(0)));
  wz_image dst(kImage, src.Planes(), src.PixelType(), gDefaultDNGAllocator);
  wz_host host;
  for (auto _ : state) {
    wz_pipe pipe;
    AppendStage_GetImage(pipe, src);
    append(pipe);
    AppendStage_PutImage(pipe, dst);
    pipe.PrepareAndRun(host, kImage, kind);
  }
  // The limit is process-wide state, so it is put back to 0 rather than left at this run's count
  // for the next benchmark.
  wz_set_bench_thread_maximum(0);
  state.counters["MP/s"] = benchmark::Counter(
      real64(kImage.Width()) * kImage.Height() * 1e-6 * real64(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_HSLTunerStage(benchmark::State& state) {
  wz_params params;
  params.fAdjust.Set(wz_adjust_param_index_of("Vibrance"), 40);
  // Each group of eight settings is addressed as an offset from its red entry, so the entries must
  // be consecutive. Hue runs from -40 to 30, saturation from 0 to 35 and luminance from 30 down to
  // -19. Luminance never hits 0, so no colour is left wholly unadjusted.
  for (int32 i = 0; i < 8; ++i) {
    params.fAdjust.Set(wz_HueAdjustmentRed + i, 10 * (i - 4));
    params.fAdjust.Set(wz_SaturationAdjustmentRed + i, 5 * i);
    params.fAdjust.Set(wz_LuminanceAdjustmentRed + i, 30 - 7 * i);
  }
  Run(state, kestrin_bench::NoiseImage(), wz_buffer_32, [&](wz_pipe& pipe) { AppendStage_HSLTuner(pipe, params); });
}

void BM_RankStage3x3(benchmark::State& state) {
  const real64 amount = 4.0;  // strength 1024: the 3 x 3 median
  Run(state, PlaneImage(), wz_buffer_16, [&](wz_pipe& pipe) { AppendStage_Rank(pipe, 1, &amount); });
}

void BM_MedianStage(benchmark::State& state) {
  // The second argument is the radius; Run has already claimed the first for the workers.
  const uint32 radius = uint32(state.range(1));
  const real64 threshold = 1.0;
  Run(state, PlaneImage(), wz_buffer_16, [&](wz_pipe& pipe) { AppendStage_Median(pipe, 1, &radius, &threshold); });
}

void BM_OpenCVMedianBlur3x3(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat in(kestrin_bench::kNoiseHeight, kestrin_bench::kNoiseWidth, CV_16UC1,
                   const_cast<uint16_t*>(PlaneSamples().data()));
  cv::Mat out;
  for (auto _ : state) {
    // The 3 is the full aperture, not a radius. For 16-bit samples medianBlur accepts only 3 or 5,
    // so the stage's radius 3 run has no partner here.
    cv::medianBlur(in, out, 3);
    benchmark::DoNotOptimize(out.data);
  }
  state.counters["MP/s"] = benchmark::Counter(
      real64(kImage.Width()) * kImage.Height() * 1e-6 * real64(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Wall time is needed because CPU time is taken from the main thread alone and would miss work
// done on the other workers.
BENCHMARK(BM_HSLTunerStage)->ArgName("workers")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankStage3x3)->ArgName("workers")->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianStage)
    ->ArgNames({"workers", "radius"})
    ->Args({1, 1})
    ->Args({1, 3})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVMedianBlur3x3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace raw_hsl_rank_bench

KESTRIN_BENCH_MAIN()
