// Clarity through the pipe on the 24-megapixel (6000 x 4000) three-plane
// 16-bit noise image at 1 and 8 workers (wall time, reading and writing the
// engine images included): clarity on luminance and output clarity on three
// channels, each against a clarity image of a sixteenth of the size that the
// stage enlarges tile by tile.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/raw/pipe/NoiseImage.h"
#include "bench/raw/pipe/NoisePeers.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_image.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_thread.h"
#include "raw/stages/wz_stage_local_contrast.h"

namespace raw_clarity_bench {

namespace {

const dng_int_rect kImage(0, 0, kestrin_bench::kNoiseHeight, kestrin_bench::kNoiseWidth);
const dng_int_rect kSmall(0, 0, kestrin_bench::kNoiseHeight / 16, kestrin_bench::kNoiseWidth / 16);

std::unique_ptr<dng_image> ClarityImage(uint32 planes) {
  auto image = std::make_unique<wz_image>(kSmall, planes, ttShort, gDefaultDNGAllocator);
  std::vector<uint16> samples(size_t(kSmall.Width()) * kSmall.Height() * planes);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16(20000 + (i * 37) % 25000);
  dng_pixel_buffer b;
  b.fArea = kSmall;
  b.fPlanes = planes;
  b.fColStep = 1;
  b.fRowStep = int32(kSmall.Width());
  b.fPlaneStep = int32(kSmall.Width() * kSmall.Height());
  b.fPixelType = ttShort;
  b.fPixelSize = 2;
  b.fData = samples.data();
  image->Put(b);
  return image;
}

void Run(benchmark::State& state, const std::function<void(dng_host&, wz_pipe&)>& append) {
  kestrin_bench::RunStagesOverNoise(state, append);
}

void BM_ClarityLuminance(benchmark::State& state) {
  Run(state, [](dng_host& host, wz_pipe& pipe) {
    AppendStage_LocalizedDetail(host, pipe, 0.4, 0x05070000, 0, ClarityImage(1), kImage);
  });
}

void BM_OutputClarity(benchmark::State& state) {
  Run(state,
      [](dng_host& host, wz_pipe& pipe) { AppendStage_LocalContrast(host, pipe, 0.4, ClarityImage(3), kImage); });
}

}  // namespace

BENCHMARK(BM_ClarityLuminance)->ArgName("workers")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputClarity)->ArgName("workers")->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace raw_clarity_bench

KESTRIN_BENCH_MAIN()
